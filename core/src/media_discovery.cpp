/*
 * Walks a folder tree directly through POSIX calls and hands each supported photo or video path to
 * a visitor. Each folder is opened by descriptor and read with readdir into a reused list. Each
 * entry is typed from d_type or, when that is unknown, from fstatat on the open folder. The root
 * may be a link to a folder, but every later folder is opened with O_NOFOLLOW. Any folder whose
 * opening or listing fails is skipped silently.
 */
#include "velmarq/media_discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "velmarq/posix_path.h"

namespace velmarq {

namespace {

enum class EntryKind { kFolder, kFile, kLink, kOther };

struct FolderEntry {
  std::string name;
  EntryKind kind;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

EntryKind kindFromMode(mode_t mode) {
  if (S_ISDIR(mode))
    return EntryKind::kFolder;
  if (S_ISREG(mode))
    return EntryKind::kFile;
  if (S_ISLNK(mode))
    return EntryKind::kLink;
  return EntryKind::kOther;
}

// Opens a folder for listing. Folders met inside the walk are opened with O_NOFOLLOW, so a folder
// swapped for a link between its parent's listing and its own is not followed.
DirHandle openFolder(const std::string& path, bool followLink) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!followLink)
    flags |= O_NOFOLLOW;
  const int fd = open(path.c_str(), flags);
  if (fd < 0)
    return nullptr;
  DIR* dir = fdopendir(fd);
  // Until fdopendir succeeds, no DIR owns the descriptor, so it must be closed here; after that,
  // closedir closes it.
  if (dir == nullptr) {
    close(fd);
    return nullptr;
  }
  return DirHandle(dir);
}

// Reads the complete listing of one folder into `entries`. Returns false, with `entries` empty,
// when the folder cannot be opened or the listing fails part-way.
bool listFolder(const std::string& path, bool followLink, std::vector<FolderEntry>& entries) {
  entries.clear();
  DirHandle dir = openFolder(path, followLink);
  if (!dir)
    return false;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno, cleared first, tells
    // them apart.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        entries.clear();
        return false;
      }
      return true;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    EntryKind kind;
    switch (entry->d_type) {
      case DT_DIR:
        kind = EntryKind::kFolder;
        break;
      case DT_REG:
        kind = EntryKind::kFile;
        break;
      case DT_LNK:
        kind = EntryKind::kLink;
        break;
      // Some file systems give no type in d_type. AT_SYMLINK_NOFOLLOW classifies a link as a link
      // rather than as its target, and a failed fstatat drops the whole listing.
      case DT_UNKNOWN: {
        struct stat status;
        if (fstatat(dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
          entries.clear();
          return false;
        }
        kind = kindFromMode(status.st_mode);
        break;
      }
      // Sockets, pipes, devices and any other type are ignored.
      default:
        kind = EntryKind::kOther;
        break;
    }
    entries.push_back(FolderEntry{std::string(name), kind});
  }
}

bool isSkippedFolderName(std::string_view name) {
  if (!name.empty() && name.front() == '.')
    return true;
  return std::find(skippedFolderNames.begin(), skippedFolderNames.end(), name) !=
         skippedFolderNames.end();
}

}  // namespace

std::string pathExtension(std::string_view path) {
  const std::string component = posix_path::basename(path);
  if (component == "..")
    return {};
  const size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return {};
  return component.substr(dot);
}

bool isSupportedMediaPath(std::string_view path) {
  std::string extension = pathExtension(path);
  // Only ASCII letters are lowered, so ".JPG" becomes ".jpg" while every other byte stays as it
  // is.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(supportedMediaExtensions.begin(), supportedMediaExtensions.end(), extension) !=
         supportedMediaExtensions.end();
}

void forEachSupportedMediaFile(const std::string& root,
                               const std::function<bool(const std::string& path)>& visit) {
  std::vector<std::string> stack{root};
  // Reused across folders; listFolder clears it before each listing.
  std::vector<FolderEntry> entries;
  bool isRoot = true;
  while (!stack.empty()) {
    const std::string folder = std::move(stack.back());
    stack.pop_back();
    // Only the root may be reached through a link.
    const bool listed = listFolder(folder, /*followLink=*/isRoot, entries);
    isRoot = false;
    if (!listed)
      continue;
    for (const FolderEntry& entry : entries) {
      switch (entry.kind) {
        case EntryKind::kFolder:
          if (!isSkippedFolderName(entry.name))
            stack.push_back(posix_path::join(folder, entry.name));
          break;
        case EntryKind::kFile:
          // Only the entry name is checked, since the extension comes from the last path component
          // alone.
          if (isSupportedMediaPath(entry.name)) {
            if (!visit(posix_path::join(folder, entry.name)))
              return;
          }
          break;
        // Links are neither followed nor visited, whatever they point to.
        case EntryKind::kLink:
        case EntryKind::kOther:
          break;
      }
    }
  }
}

std::vector<std::string> supportedMediaFiles(const std::string& root) {
  std::vector<std::string> files;
  // Returning true never stops the walk, so every supported file is collected.
  forEachSupportedMediaFile(root, [&files](const std::string& path) {
    files.push_back(path);
    return true;
  });
  return files;
}

}  // namespace velmarq
