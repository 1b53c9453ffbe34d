/*
 * Helpers built on any Env: a status query that treats a vanished file as absent, whole-file
 * reads, truncating writes that are synced before close, and directory creation that makes each
 * new folder's entry durable by syncing the folder that holds it.
 */
#include "velmarq/env/env.h"

#include "velmarq/base/errors.h"
#include "velmarq/text/posix_path.h"

namespace velmarq {

FileStatus statusUnlessVanished(Env& env, const std::string& path) {
  try {
    return env.status(path);
  } catch (const FileSystemException& error) {
    // Only errors that hasVanished accepts become an empty FileStatus; any other filesystem error
    // is rethrown unchanged.
    if (hasVanished(error))
      return FileStatus{};
    throw;
  }
}

std::string readFileToString(Env& env, const std::string& path) {
  const std::unique_ptr<ReadableFile> file = env.openForReading(path);
  std::string content;
  // The reservation is only a hint from the size at open; the loop still reads until read returns
  // 0.
  content.reserve(static_cast<size_t>(file->status().sizeBytes));
  char buffer[64 * 1024];
  while (const size_t count = file->read(buffer, sizeof buffer))
    content.append(buffer, count);
  return content;
}

void writeStringToFileSynced(Env& env, const std::string& path, std::string_view content) {
  writeStringsToFileSynced(env, path, {content});
}

void writeStringsToFileSynced(Env& env, const std::string& path,
                              const std::vector<std::string_view>& parts) {
  const std::unique_ptr<WritableFile> file = env.openForWriting(path, WriteMode::truncate);
  for (const std::string_view part : parts)
    file->append(part);
  file->sync();
  file->close();
}

void createDirectoriesSynced(Env& env, const std::string& path) {
  std::vector<std::string> missing;  // deepest first
  // Walks up to the first existing ancestor, collecting the missing folders. For "/a/b/c" with
  // only "/a" present, it collects "/a/b/c" and then "/a/b". A path that is its own dirname ends
  // the walk.
  for (std::string folder = path; !env.status(folder).exists();) {
    missing.push_back(folder);
    const std::string parent = posix_path::dirname(folder);
    if (parent == folder)
      break;
    folder = parent;
  }
  env.createDirectories(path);
  // Syncs parents from the shallowest down. In the example it syncs "/a", then "/a/b", so each new
  // entry is recorded in a folder that is itself already durable.
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    env.syncDirectory(posix_path::dirname(*folder));
}

}  // namespace velmarq
