#include "velmarq/env/env.h"

namespace velmarq {

std::string readFileToString(Env& env, const std::string& path) {
  const std::unique_ptr<ReadableFile> file = env.openForReading(path);
  std::string content;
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

}  // namespace velmarq
