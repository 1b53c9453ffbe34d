#ifndef VELMARQ_TESTS_SUPPORT_TEMP_DIR_H_
#define VELMARQ_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace velmarq::test {

// A fresh folder of its own under the system's temporary folder, removed with everything in it
// when the object goes away. Safe under parallel test runs: each one has a unique name.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // The folder's absolute path, without a trailing "/".
  const std::string& path() const { return path_; }

  // path() + "/" + relative. Creates nothing.
  std::string file(std::string_view relative) const;

 private:
  std::string path_;
};

// A folder `name` made inside a TempDir of its own, with files named and written relative to it.
// `dir` stays free for what a test keeps beside the folder (a cache file, a folder outside it).
struct FolderInTempDir {
  explicit FolderInTempDir(std::string_view name);

  // root + "/" + relative. Creates nothing.
  std::string file(std::string_view relative) const;

  // Writes `content` to file(relative), replacing the file and creating the missing parent
  // folders. Throws std::runtime_error on failure.
  void write(std::string_view relative, std::string_view content) const;

  TempDir dir;
  std::string root;
};

// Whether anything stands at `path`: a file, a folder or a link, also a link that leads nowhere.
bool pathExists(const std::string& path);

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_TEMP_DIR_H_
