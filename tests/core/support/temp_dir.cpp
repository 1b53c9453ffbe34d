/*
 * Makes a folder with a unique name under the system's temporary folder through mkdtemp, hands out
 * paths inside it, and removes it with everything in it on destruction. Before removing, it gives
 * the owner back full rights on the folder and every subfolder, so that remove_all can open
 * folders a test made unreadable. FolderInTempDir builds its root inside its own TempDir.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "support/media_fixtures.h"

namespace velmarq::test {

namespace fs = std::filesystem;

namespace {

// Gives the owner full access to every folder below `root`, so that tests which take rights
// away cannot keep their folder from being removed.
void restoreFolderAccess(const fs::path& root) {
  std::error_code error;
  // The root first, because the iterator cannot open it if its rights were taken away.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The is_symlink check leaves the rights of folders reached through a link unchanged.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
      // Cleared so that one folder whose rights cannot change does not end the loop.
      error.clear();
    }
  }
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "velmarq-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  path_ = buffer.data();
}

TempDir::~TempDir() {
  restoreFolderAccess(path_);
  std::error_code error;
  // The error_code overload keeps the destructor from throwing.
  fs::remove_all(path_, error);
}

std::string TempDir::file(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

// `dir` is declared before `root`, so it exists when root is built from it.
FolderInTempDir::FolderInTempDir(std::string_view name) : root(dir.file(name)) {
  fs::create_directories(root);
}

std::string FolderInTempDir::file(std::string_view relative) const {
  return root + "/" + std::string(relative);
}

void FolderInTempDir::write(std::string_view relative, std::string_view content) const {
  writeFile(file(relative), content);
}

bool pathExists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link that leads nowhere still counts.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace velmarq::test
