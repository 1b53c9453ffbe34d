// Measures, in one run, the costs that decide how the core feels on a large library, each beside
// a reference measured in the same run on the same files:
//
//   - a source scan of many small files and of fewer large files, against `sha256sum` and an
//     OpenSSL SHA-256 loop on eight threads over the same files;
//   - the same scans with a cold page cache, on the disk that holds --cold-dir, against
//     `xargs -P8 cat`, `cat` on one thread and the OpenSSL loop on eight threads, the page cache
//     dropped before every run (only when run as root; otherwise the part says it is skipped);
//   - the re-check of an indexed target whose index is valid, against `find -printf '%s %T@'`;
//   - reading an index cache of one million entries;
//   - planning one million files;
//   - executing a plan of small files, and a target check that organises as many undated files,
//     each with the flushes of files and folders it asks the storage device for.
//
// Usage: library_benchmark [--dir FOLDER] [--cold-dir FOLDER] [--small COUNT] [--cold-small COUNT]
//                          [--large COUNT] [--large-mb MEGABYTES] [--entries COUNT]
//                          [--moves COUNT] [--only PARTS]
//   --dir       the folder in which the temporary trees are built (default: the system's
//               temporary folder); everything built is removed at the end. The goals of the warm
//               scans are set for a tmpfs (--dir /dev/shm).
//   --cold-dir  the folder for the trees of the cold-cache part (default: /var/tmp), on the disk
//               to measure
//   --cold-small  small files of the cold-cache part (default 20000)
//   --small     small files (20 KB each, default 100000); they also form the indexed target
//   --large     large files (default 3000), --large-mb their total size (default 1024)
//   --entries   index entries and planned files (default 1000000)
//   --moves     files moved by the execution and by the organising (default 2000)
//   --only      a comma-separated list of the parts to run: small, large, cold, recheck, index,
//               plan, move (default: all)

#include <fcntl.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "velmarq/library/target_cache.h"
#include "velmarq/media/content_hash.h"
#include "velmarq/move/target_run.h"
#include "velmarq/plan/target_planner.h"
#include "velmarq/worker/media_scanner.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string parent = std::filesystem::temp_directory_path().string();
  std::string coldParent = "/var/tmp";
  int64_t smallCount = 100000;
  int64_t coldSmallCount = 20000;
  int64_t largeCount = 3000;
  int64_t largeMegabytes = 1024;
  int64_t entries = 1000000;
  int64_t moves = 2000;
  std::string only = "small,large,cold,recheck,index,plan,move";

  bool runs(const std::string& part) const {
    return ("," + only + ",").find("," + part + ",") != std::string::npos;
  }
};

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--dir")
      options.parent = value;
    else if (name == "--cold-dir")
      options.coldParent = value;
    else if (name == "--cold-small")
      options.coldSmallCount = std::stoll(value);
    else if (name == "--small")
      options.smallCount = std::stoll(value);
    else if (name == "--large")
      options.largeCount = std::stoll(value);
    else if (name == "--large-mb")
      options.largeMegabytes = std::stoll(value);
    else if (name == "--entries")
      options.entries = std::stoll(value);
    else if (name == "--moves")
      options.moves = std::stoll(value);
    else if (name == "--only")
      options.only = value;
    else
      throw std::invalid_argument("unknown option " + name);
  }
  if (options.smallCount <= 0 || options.coldSmallCount <= 0 || options.largeCount <= 0 ||
      options.largeMegabytes <= 0 || options.entries <= 0) {
    throw std::invalid_argument("counts and sizes must be positive");
  }
  return options;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string makeFolder(const std::string& parent) {
  std::string pattern = parent + "/velmarq-library-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a folder in " + parent);
  return pattern;
}

// The start of a JPEG whose EXIF block holds DateTimeOriginal "2021:07:14 09:30:05", so that
// the capture-date reader does the work it does on a camera's photo; a start-of-scan marker
// follows, after which the file's random bytes stand for the image data.
std::string jpegHead() {
  const unsigned char tiff[] = {
      'I', 'I', 42,   0,    8, 0, 0,  0,                     // header, IFD0 at 8
      1,   0,   0x69, 0x87, 4, 0, 1,  0, 0, 0, 26, 0, 0, 0,  // one entry: Exif IFD at 26
      0,   0,   0,    0,                                     // no next IFD
      1,   0,   0x03, 0x90, 2, 0, 20, 0, 0, 0, 44, 0, 0, 0,  // DateTimeOriginal, 20 bytes at 44
      0,   0,   0,    0};
  std::string head("\xFF\xD8\xFF\xE1", 4);
  const std::string date("2021:07:14 09:30:05\0", 20);
  const size_t length = 2 + 6 + sizeof tiff + date.size();
  head += static_cast<char>(length >> 8);
  head += static_cast<char>(length & 0xFF);
  head += std::string("Exif\0\0", 6);
  head.append(reinterpret_cast<const char*>(tiff), sizeof tiff);
  head += date;
  head += std::string("\xFF\xDA\x00\x02", 4);
  return head;
}

// Writes `count` JPEG files of `fileBytes` each (distinct random content) in folders of 1000
// files, and answers their paths.
std::vector<std::string> buildTree(const std::string& root, int64_t count, int64_t fileBytes,
                                   uint64_t seed) {
  const std::string head = jpegHead();
  std::mt19937_64 random(seed);
  std::vector<char> content(static_cast<size_t>(std::max<int64_t>(fileBytes, head.size())));
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    const std::string folder = root + "/folder" + std::to_string(i / 1000);
    if (i % 1000 == 0)
      std::filesystem::create_directories(folder);
    std::memcpy(content.data(), head.data(), head.size());
    for (size_t at = head.size(); at + 8 <= content.size(); at += 8) {
      const uint64_t word = random();
      std::memcpy(content.data() + at, &word, 8);
    }
    paths.push_back(folder + "/IMG_" + std::to_string(i) + ".jpg");
    std::ofstream out(paths.back(), std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
      throw std::runtime_error("cannot write the benchmark tree");
  }
  return paths;
}

double runShell(const std::string& command) {
  const Clock::time_point start = Clock::now();
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("failed: " + command);
  return secondsSince(start);
}

// SHA-256 of every file on `threads` threads, each with one buffer and one context: what a
// scan's hashing could cost at best.
double opensslLoop(const std::vector<std::string>& paths, int threads) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::vector<char> buffer(size_t{1} << 20);
      EVP_MD_CTX* context = EVP_MD_CTX_new();
      for (size_t i = next++; i < paths.size(); i = next++) {
        FILE* file = std::fopen(paths[i].c_str(), "rb");
        if (file == nullptr) {
          failed = true;
          continue;
        }
        EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
        while (const size_t count = std::fread(buffer.data(), 1, buffer.size(), file))
          EVP_DigestUpdate(context, buffer.data(), count);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        std::fclose(file);
      }
      EVP_MD_CTX_free(context);
    });
  }
  for (std::thread& thread : pool)
    thread.join();
  if (failed)
    throw std::runtime_error("the OpenSSL loop could not open a file");
  return secondsSince(start);
}

struct ScanFigures {
  double seconds = 0;
  size_t files = 0;
  int64_t reports = 0;
};

// `readers` 0 lets the scanner choose.
ScanFigures timeScan(const std::string& root, size_t readers) {
  velmarq::MediaScanner scanner;
  scanner.setReaderThreads(readers);
  ScanFigures figures;
  const Clock::time_point start = Clock::now();
  const velmarq::ScanResult result = scanner.scan(
      {velmarq::PhotoSource{root}}, [&](const velmarq::OperationProgress&) { ++figures.reports; });
  figures.seconds = secondsSince(start);
  figures.files = result.files.size();
  if (!result.errors.empty())
    throw std::runtime_error("the scan reported errors: " + result.errors.front());
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// `goal`: the least speed of the scan as a fraction of the OpenSSL loop's.
void compareScan(const char* title, const std::string& root, const std::vector<std::string>& paths,
                 double goal) {
  const std::string shaCommand =
      "find '" + root + "' -type f -print0 | xargs -0 sha256sum > /dev/null";
  runShell(shaCommand);  // warms the page cache
  const double shaSeconds = runShell(shaCommand);
  // Interleaved runs, the median of each: the machine's other work disturbs single runs.
  std::vector<double> loopRuns;
  std::vector<double> automaticRuns;
  std::vector<double> eightRuns;
  ScanFigures eight;
  constexpr int kRuns = 3;
  for (int run = 0; run < kRuns; ++run) {
    loopRuns.push_back(opensslLoop(paths, 8));
    automaticRuns.push_back(timeScan(root, 0).seconds);
    eight = timeScan(root, 8);
    eightRuns.push_back(eight.seconds);
  }
  const double loopSeconds = median(loopRuns);
  const double automaticSeconds = median(automaticRuns);
  const double eightSeconds = median(eightRuns);
  const double count = static_cast<double>(paths.size());
  std::printf("%s: %zu files scanned, %lld reports\n", title, eight.files,
              static_cast<long long>(eight.reports));
  std::printf(
      "  scan, readers chosen    %9.0f files/s  (%.2f s)  scan/loop      %.2f  (goal >= %.1f)\n",
      count / automaticSeconds, automaticSeconds, loopSeconds / automaticSeconds, goal);
  std::printf("  scan, 8 readers         %9.0f files/s  (%.2f s)  scan/loop      %.2f\n",
              count / eightSeconds, eightSeconds, loopSeconds / eightSeconds);
  std::printf("  sha256sum               %9.0f files/s  (%.2f s)  scan/sha256sum %.2f\n",
              count / shaSeconds, shaSeconds, shaSeconds / eightSeconds);
  std::printf("  OpenSSL loop, 8 threads %9.0f files/s  (%.2f s)\n", count / loopSeconds,
              loopSeconds);
}

// Empties the page cache, so that the next run reads from the disk. False when this process may
// not (it is not root, or the system refuses).
bool dropPageCache() {
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool dropped = ::write(fd, "3", 1) == 1;
  ::close(fd);
  return dropped;
}

// A scan of `root` with a cold page cache beside a scan with one reader (what a disk that calls
// itself rotational used to get), `xargs -P8 cat`, `cat` on one thread and the OpenSSL loop on
// eight threads over the same files; each run starts from an empty page cache,
// the runs of the four are interleaved, and the median of each is shown. `goal` is the least
// speed of the scan as a fraction of `goalReference`'s ("xargs" or "the faster cat").
void compareColdScan(const char* title, const std::string& root,
                     const std::vector<std::string>& paths, double goal, bool againstFasterCat) {
  const std::string list = "find '" + root + "' -type f -print0 | xargs -0 ";
  const std::string parallelCat = list + "-P8 -n 64 cat > /dev/null";
  const std::string singleCat = list + "cat > /dev/null";
  std::vector<double> scanRuns;
  std::vector<double> oneReaderRuns;
  std::vector<double> parallelCatRuns;
  std::vector<double> singleCatRuns;
  std::vector<double> loopRuns;
  constexpr int kRuns = 5;  // a cold disk varies more from run to run than the page cache
  for (int run = 0; run < kRuns; ++run) {
    dropPageCache();
    scanRuns.push_back(timeScan(root, 0).seconds);
    dropPageCache();
    oneReaderRuns.push_back(timeScan(root, 1).seconds);
    dropPageCache();
    parallelCatRuns.push_back(runShell(parallelCat));
    dropPageCache();
    singleCatRuns.push_back(runShell(singleCat));
    dropPageCache();
    loopRuns.push_back(opensslLoop(paths, 8));
  }
  const double scanSeconds = median(scanRuns);
  const double oneReaderSeconds = median(oneReaderRuns);
  const double parallelCatSeconds = median(parallelCatRuns);
  const double singleCatSeconds = median(singleCatRuns);
  const double loopSeconds = median(loopRuns);
  const double count = static_cast<double>(paths.size());
  const double reference =
      againstFasterCat ? std::min(parallelCatSeconds, singleCatSeconds) : parallelCatSeconds;
  std::printf("%s, cold page cache, medians of %d interleaved runs\n", title, kRuns);
  std::printf("  scan, readers chosen    %9.0f files/s  (%.2f s)  scan/%s %.2f  (goal >= %.1f)\n",
              count / scanSeconds, scanSeconds, againstFasterCat ? "faster cat  " : "xargs -P8 cat",
              reference / scanSeconds, goal);
  std::printf("  scan, one reader        %9.0f files/s  (%.2f s)  scan/this     %.2f\n",
              count / oneReaderSeconds, oneReaderSeconds, oneReaderSeconds / scanSeconds);
  std::printf("  xargs -P8 cat           %9.0f files/s  (%.2f s)  scan/this     %.2f\n",
              count / parallelCatSeconds, parallelCatSeconds, parallelCatSeconds / scanSeconds);
  std::printf("  cat, one thread         %9.0f files/s  (%.2f s)  scan/this     %.2f\n",
              count / singleCatSeconds, singleCatSeconds, singleCatSeconds / scanSeconds);
  std::printf("  OpenSSL loop, 8 threads %9.0f files/s  (%.2f s)  scan/this     %.2f\n",
              count / loopSeconds, loopSeconds, loopSeconds / scanSeconds);
}

// The cold-cache part: its own trees in `parent`, on the disk to measure.
void compareColdScans(const Options& options) {
  if (::geteuid() != 0 || !dropPageCache()) {
    std::printf("Cold page cache: skipped (dropping the page cache needs root)\n");
    return;
  }
  const std::string folder = makeFolder(options.coldParent);
  try {
    const std::string smallRoot = folder + "/small";
    const std::vector<std::string> small =
        buildTree(smallRoot, options.coldSmallCount, 20 * 1024, 3);
    std::printf("Cold page cache, trees in %s\n", folder.c_str());
    compareColdScan("Small files (20 KB)", smallRoot, small, 0.8, false);
    std::filesystem::remove_all(smallRoot);
    const std::string largeRoot = folder + "/large";
    const std::vector<std::string> large =
        buildTree(largeRoot, options.largeCount,
                  options.largeMegabytes * 1024 * 1024 / options.largeCount, 4);
    compareColdScan("Large files", largeRoot, large, 0.9, true);
  } catch (...) {
    std::filesystem::remove_all(folder);
    throw;
  }
  std::filesystem::remove_all(folder);
}

// `readers` 0 lets the scanner choose.
double timeRecheck(const std::string& root, const std::string& cachePath, size_t readers,
                   int64_t& reports) {
  velmarq::MediaScanner scanner;
  scanner.setReaderThreads(readers);
  const Clock::time_point start = Clock::now();
  scanner.hashExistingTarget(root, cachePath,
                             [&](const velmarq::OperationProgress&) { ++reports; });
  return secondsSince(start);
}

void compareRecheck(const std::string& root, const std::string& cachePath) {
  velmarq::MediaScanner().hashExistingTarget(root, cachePath, nullptr);  // builds the index
  const std::string findCommand = "find '" + root + "' -printf '%s %T@\\n' > /dev/null";
  runShell(findCommand);
  // Interleaved runs, the median of each: the machine's other work disturbs single runs.
  std::vector<double> automaticRuns;
  std::vector<double> eightRuns;
  std::vector<double> findRuns;
  int64_t reports = 0;
  constexpr int kRuns = 7;
  for (int run = 0; run < kRuns; ++run) {
    automaticRuns.push_back(timeRecheck(root, cachePath, 0, reports));
    eightRuns.push_back(timeRecheck(root, cachePath, 8, reports));
    findRuns.push_back(runShell(findCommand));
  }
  const double automaticSeconds = median(automaticRuns);
  const double eightSeconds = median(eightRuns);
  const double findSeconds = median(findRuns);
  std::printf("Re-check of an indexed target (index valid), %lld reports\n",
              static_cast<long long>(reports / (2 * kRuns)));
  std::printf("  readers chosen          %.3f s  re-check/find  %.2f\n", automaticSeconds,
              automaticSeconds / findSeconds);
  std::printf("  8 readers               %.3f s  re-check/find  %.2f\n", eightSeconds,
              eightSeconds / findSeconds);
  std::printf("  find -printf            %.3f s\n", findSeconds);
}

std::string hexOf(uint64_t a, uint64_t b) {
  char text[65];
  std::snprintf(text, sizeof text, "%016llx%016llx%016llx%016llx",
                static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
                static_cast<unsigned long long>(a ^ b), static_cast<unsigned long long>(a + b));
  return text;
}

// The bytes the allocator has handed out and not yet taken back.
size_t heapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

void measureIndex(const std::string& folder, int64_t entries) {
  velmarq::TargetCache cache;
  cache.lastUpdated = velmarq::defaultEnv().now();
  std::mt19937_64 random(7);
  for (int64_t i = 0; i < entries; ++i) {
    const std::string path = "/Volumes/Photos/2021/2021-07/2021-07-" + std::to_string(1 + i % 28) +
                             "/IMG_" + std::to_string(i) + ".jpg";
    cache.files.set(path, velmarq::CachedTargetFile{static_cast<int64_t>(random() % 10000000),
                                                    1626255005000 + i, hexOf(random(), random())});
  }
  const std::string cachePath = folder + "/index.json";
  const Clock::time_point writeStart = Clock::now();
  velmarq::writeTargetCache(velmarq::defaultEnv(), cachePath, cache);
  const double writeSeconds = secondsSince(writeStart);
  const size_t entryCount = cache.files.size();
  cache = velmarq::TargetCache();
  const size_t heapBefore = heapInUse();
  const Clock::time_point readStart = Clock::now();
  const std::optional<velmarq::TargetCache> read =
      velmarq::readTargetCache(velmarq::defaultEnv(), cachePath);
  const double readSeconds = secondsSince(readStart);
  const size_t heapAfter = heapInUse();
  if (!read || read->files.size() != entryCount)
    throw std::runtime_error("the index did not read back whole");
  std::printf("Index cache of %lld entries (%.0f MB)\n", static_cast<long long>(entries),
              static_cast<double>(std::filesystem::file_size(cachePath)) / 1e6);
  std::printf("  write                   %.3f s\n", writeSeconds);
  std::printf("  read                    %.3f s  (%.0f MB held in memory)\n", readSeconds,
              static_cast<double>(heapAfter - heapBefore) / 1e6);
  std::filesystem::remove(cachePath);
}

void measurePlan(const std::string& folder, int64_t count) {
  const std::string sourcePath = folder + "/source";
  std::vector<velmarq::MediaFile> files;
  files.reserve(static_cast<size_t>(count));
  std::mt19937_64 random(11);
  for (int64_t i = 0; i < count; ++i) {
    // One content in ten occurs twice, so the plan holds duplicates too.
    const uint64_t content = (i % 10 == 0 && i > 0) ? static_cast<uint64_t>(i - 1) : i;
    files.push_back(
        velmarq::MediaFile{sourcePath + "/album" + std::to_string(random() % 500) + "/IMG_" +
                               std::to_string(i) + ".jpg",
                           sourcePath, 1000 + i, hexOf(content, content * 7919),
                           velmarq::DateTime::local(2015 + i % 8, 1 + i % 12, 1 + i % 28)});
  }
  const velmarq::TargetPlanner planner;
  const Clock::time_point start = Clock::now();
  const std::vector<velmarq::MoveAction> moves =
      planner.createPlan(velmarq::TargetDateFolderFormat::yearMonthDay, {}, files,
                         {velmarq::PhotoSource{sourcePath}}, folder + "/target");
  const double seconds = secondsSince(start);
  if (moves.size() != files.size())
    throw std::runtime_error("the plan does not hold every file");
  std::printf("Plan of %lld files\n", static_cast<long long>(count));
  std::printf("  createPlan              %.3f s\n", seconds);
}

// Counts the flushes asked of the storage device.
class FlushCountingEnv : public velmarq::EnvWrapper {
 public:
  FlushCountingEnv() : EnvWrapper(velmarq::defaultEnv()) {}

  std::unique_ptr<velmarq::WritableFile> openForWriting(const std::string& path,
                                                        velmarq::WriteMode mode,
                                                        uint32_t permissions) override {
    return std::make_unique<CountingFile>(*this, target().openForWriting(path, mode, permissions));
  }
  void syncDirectory(const std::string& path) override {
    ++folderFlushes;
    target().syncDirectory(path);
  }

  int64_t fileFlushes = 0;
  int64_t folderFlushes = 0;

 private:
  class CountingFile : public velmarq::WritableFile {
   public:
    CountingFile(FlushCountingEnv& env, std::unique_ptr<velmarq::WritableFile> file)
        : env_(env), file_(std::move(file)) {}
    void append(std::string_view data) override { file_->append(data); }
    void setPermissions(uint32_t permissions) override { file_->setPermissions(permissions); }
    void setTimes(const velmarq::FileTime& access, const velmarq::FileTime& modified) override {
      file_->setTimes(access, modified);
    }
    void sync() override {
      ++env_.fileFlushes;
      file_->sync();
    }
    void close() override { file_->close(); }

   private:
    FlushCountingEnv& env_;
    std::unique_ptr<velmarq::WritableFile> file_;
  };
};

// The flushes a file, beside their goal: `fileGoal` file flushes a file, `folderGoal` folder
// flushes a file and one for each of `folders` folders touched.
void printFlushes(const FlushCountingEnv& env, int64_t count, int64_t folders, double seconds,
                  int fileGoal, int folderGoal) {
  std::printf("  %-23s %.3f s  (%.2f ms a file)\n", "time", seconds,
              seconds * 1000 / static_cast<double>(count));
  std::printf("  %-23s %.2f a file  (goal: at most %d)\n", "file flushes",
              static_cast<double>(env.fileFlushes) / static_cast<double>(count), fileGoal);
  std::printf("  %-23s %.2f a file  (goal: at most %d + %.2f, one per folder touched)\n",
              "folder flushes", static_cast<double>(env.folderFlushes) / static_cast<double>(count),
              folderGoal, static_cast<double>(folders) / static_cast<double>(count));
}

// Moves `count` small files from 20 folders into as many date folders, as the local service runs
// an execution (journal and index update included); then a target check organises as many
// undated files out of "_unknown".
void measureMoves(const std::string& folder, int64_t count) {
  constexpr int64_t kFolders = 20;
  const std::string sourcePath = folder + "/moves/source";
  const std::string targetPath = folder + "/moves/target";
  const std::string cachePath = folder + "/moves/cache/index.json";
  std::vector<velmarq::MoveAction> moves;
  for (int64_t i = 0; i < count; ++i) {
    const std::string content = "photo " + std::to_string(i) + std::string(20 * 1024, 'x');
    const std::string day = std::to_string(10 + i % kFolders);
    const std::string source =
        sourcePath + "/album" + std::to_string(i % kFolders) + "/IMG_" + std::to_string(i) + ".jpg";
    std::filesystem::create_directories(std::filesystem::path(source).parent_path());
    std::ofstream(source, std::ios::binary) << content;
    moves.push_back(velmarq::MoveAction{
        source, targetPath + "/2021/2021-07/2021-07-" + day + "/IMG_" + std::to_string(i) + ".jpg",
        velmarq::sha256Text(content), false, static_cast<int64_t>(content.size())});
    const std::string undated = targetPath + "/_unknown/a" + std::to_string(i % kFolders) +
                                "/IMG-202203" + day + "-WA" + std::to_string(1000 + i) + ".jpg";
    std::filesystem::create_directories(std::filesystem::path(undated).parent_path());
    std::ofstream(undated, std::ios::binary) << content << "u";
  }
  velmarq::writeTargetCache(velmarq::defaultEnv(), cachePath, velmarq::TargetCache{});
  ::sync();

  FlushCountingEnv executing;
  Clock::time_point start = Clock::now();
  velmarq::executePlan(executing, moves, nullptr, {velmarq::PhotoSource{sourcePath}}, targetPath,
                       cachePath);
  std::printf("Execution of %lld moves out of %lld folders\n", static_cast<long long>(count),
              static_cast<long long>(kFolders));
  // A move flushes its copy and two journal records, and the folder it enters.
  printFlushes(executing, count, 2 * kFolders, secondsSince(start), 3, 1);

  FlushCountingEnv organising;
  start = Clock::now();
  const velmarq::ScanResult result =
      velmarq::MediaScanner(organising).scanTargetDuplicates(targetPath, cachePath, nullptr);
  if (result.organizedTargetFiles != count)
    throw std::runtime_error("the check did not organise every undated file");
  std::printf("Target check organising %lld undated files out of %lld folders\n",
              static_cast<long long>(count), static_cast<long long>(kFolders));
  // A move flushes its journal record, and the folders it leaves and enters.
  printFlushes(organising, count, 2 * kFolders, secondsSince(start), 1, 2);
  std::filesystem::remove_all(folder + "/moves");
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  try {
    const Options options = parseOptions(argc, argv);
    folder = makeFolder(options.parent);
    std::printf("Building the trees in %s ...\n", folder.c_str());
    std::fflush(stdout);
    const std::string smallRoot = folder + "/small";
    const std::string largeRoot = folder + "/large";
    std::vector<std::string> small;
    if (options.runs("small") || options.runs("recheck"))
      small = buildTree(smallRoot, options.smallCount, 20 * 1024, 1);
    std::vector<std::string> large;
    if (options.runs("large")) {
      large = buildTree(largeRoot, options.largeCount,
                        options.largeMegabytes * 1024 * 1024 / options.largeCount, 2);
    }
    ::sync();

    if (options.runs("small"))
      compareScan("Small files (20 KB)", smallRoot, small, 0.7);
    // Each tree is removed once the parts that read it are done: its gigabytes in the page cache
    // would otherwise be reclaimed while later parts run, and the system time of that reclaim
    // (seen to take the plan from 3.3 s to over 6 s) counted as theirs.
    if (options.runs("large"))
      compareScan("Large files", largeRoot, large, 0.9);
    std::filesystem::remove_all(largeRoot);
    if (options.runs("cold"))
      compareColdScans(options);
    if (options.runs("recheck"))
      compareRecheck(smallRoot, folder + "/cache/small.json");
    std::filesystem::remove_all(smallRoot);
    if (options.runs("index"))
      measureIndex(folder, options.entries);
    if (options.runs("plan"))
      measurePlan(folder, options.entries);
    if (options.runs("move"))
      measureMoves(folder, options.moves);
    std::filesystem::remove_all(folder);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "library_benchmark: %s\n", error.what());
    if (!folder.empty())
      std::filesystem::remove_all(folder);
    return 1;
  }
}
