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

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_TEMP_DIR_H_
