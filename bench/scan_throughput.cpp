// Measures the throughput of a source scan (discovery, status, SHA-256 and capture date of every
// file) against `sha256sum` over the same files, in the same run.
//
// Usage: scan_throughput [--dir FOLDER] [--size-mb MEGABYTES] [--files COUNT]
//   --dir      the folder in which the temporary tree is built (default: the system's temporary
//              folder); the tree is removed at the end
//   --size-mb  the total size of the generated files (default 1024)
//   --files    the number of files (default 3000)

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmarq/worker/media_scanner.h"

namespace {

struct Options {
  std::string parent = std::filesystem::temp_directory_path().string();
  int64_t sizeMegabytes = 1024;
  int64_t fileCount = 3000;
};

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--dir") {
      options.parent = value;
    } else if (name == "--size-mb") {
      options.sizeMegabytes = std::stoll(value);
    } else if (name == "--files") {
      options.fileCount = std::stoll(value);
    } else {
      throw std::invalid_argument("unknown option " + name);
    }
  }
  if (options.sizeMegabytes <= 0 || options.fileCount <= 0) {
    throw std::invalid_argument("size and file count must be positive");
  }
  return options;
}

std::string makeTreeFolder(const std::string& parent) {
  std::string pattern = parent + "/velmarq-scan-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a folder in " + parent);
  }
  return pattern;
}

// Writes `count` files of pseudo-random content in 40 subfolders, `totalBytes` in all. The
// extensions cycle through a few photo and video formats so that the capture-date reading
// exercises both its paths.
void buildTree(const std::string& root, int64_t count, int64_t totalBytes) {
  const char* extensions[] = {".jpg", ".png", ".heic", ".mov", ".mp4", ".cr2"};
  const int64_t fileBytes = (totalBytes + count - 1) / count;
  std::mt19937_64 random(42);
  std::vector<uint64_t> buffer(static_cast<size_t>((fileBytes + 7) / 8));
  for (int64_t i = 0; i < count; ++i) {
    const std::string folder = root + "/folder" + std::to_string(i % 40);
    std::filesystem::create_directories(folder);
    for (uint64_t& word : buffer) word = random();
    std::ofstream out(folder + "/file" + std::to_string(i) + extensions[i % 6], std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer.data()), fileBytes);
    if (!out) throw std::runtime_error("cannot write the benchmark tree");
  }
}

double seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  try {
    const Options options = parseOptions(argc, argv);
    root = makeTreeFolder(options.parent);
    const int64_t totalBytes = options.sizeMegabytes * 1024 * 1024;
    std::printf("Building %lld files, %lld MB in %s ...\n",
                static_cast<long long>(options.fileCount),
                static_cast<long long>(options.sizeMegabytes), root.c_str());
    buildTree(root, options.fileCount, totalBytes);
    ::sync();

    velmarq::MediaScanner scanner;
    const auto scanStart = std::chrono::steady_clock::now();
    const velmarq::ScanResult result = scanner.scan({velmarq::PhotoSource{root}}, nullptr);
    const double scanSeconds = seconds(std::chrono::steady_clock::now() - scanStart);
    int64_t scannedBytes = 0;
    for (const velmarq::MediaFile& file : result.files) scannedBytes += file.sizeBytes;

    const std::string command =
        "find '" + root + "' -type f -print0 | xargs -0 sha256sum > /dev/null";
    const auto shaStart = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double shaSeconds = seconds(std::chrono::steady_clock::now() - shaStart);
    if (status != 0) throw std::runtime_error("sha256sum failed");

    const double megabytes = static_cast<double>(scannedBytes) / (1024.0 * 1024.0);
    const double scanRate = megabytes / scanSeconds;
    const double shaRate = megabytes / shaSeconds;
    std::printf("files scanned:            %zu (errors %zu)\n", result.files.size(),
                result.errors.size());
    std::printf("MediaScanner::scan:       %8.1f MB/s  (%.2f s)\n", scanRate, scanSeconds);
    std::printf("find | xargs sha256sum:   %8.1f MB/s  (%.2f s)\n", shaRate, shaSeconds);
    std::printf("scan / sha256sum ratio:   %8.2f\n", scanRate / shaRate);
    std::filesystem::remove_all(root);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "scan_throughput: %s\n", error.what());
    if (!root.empty()) std::filesystem::remove_all(root);
    return 1;
  }
}
