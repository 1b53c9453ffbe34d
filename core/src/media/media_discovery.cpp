/*
 * Walks a folder tree through the environment and hands each supported photo or video path to a
 * visitor. Folders wait on a stack, so the walk is depth first, and each folder is listed whole
 * before its files are visited. The root is listed following a link and each later folder refusing
 * one. A folder that cannot be listed is skipped after its failure reaches the optional handler.
 */
#include "velmarq/media/media_discovery.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "velmarq/base/errors.h"
#include "velmarq/text/posix_path.h"
#include "velmarq/text/unicode_text.h"

namespace velmarq {

namespace {

// The complete listing of one folder, or none when it cannot be listed.
std::optional<std::vector<DirectoryEntry>> listFolder(Env& env, const std::string& path,
                                                      FolderLink folderLink,
                                                      const ListingFailureHandler& onFailure) {
  try {
    return env.listDirectory(path, folderLink);
  } catch (const FileSystemException& error) {
    if (onFailure)
      onFailure(path, error, folderLink == FolderLink::follow);
    return std::nullopt;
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
  // A component of ".." would otherwise yield "." because rfind finds index 1. A leading dot, as
  // in ".profile", marks a hidden name, not an extension. For example, "a/IMG.JPG" yields ".JPG".
  if (component == "..")
    return {};
  const size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return {};
  return component.substr(dot);
}

bool isSupportedMediaPath(std::string_view path) {
  const std::string extension = toLowerAscii(pathExtension(path));
  return std::find(supportedMediaExtensions.begin(), supportedMediaExtensions.end(), extension) !=
         supportedMediaExtensions.end();
}

bool isSilentListingFailure(const FileSystemException& error) {
  // An error without an OS code counts as 0 and so is reported.
  const int code = error.osErrorCode().value_or(0);
  return code == ENOENT || code == ENOTDIR || code == ELOOP;
}

void forEachSupportedMediaFile(Env& env, const std::string& root,
                               const std::function<bool(std::string path)>& visit,
                               const ListingFailureHandler& onListingFailure) {
  std::vector<std::string> stack{root};
  // The root is opened through its path; a folder met inside the walk is refused when it was
  // swapped for a link after its parent was listed.
  FolderLink folderLink = FolderLink::follow;
  while (!stack.empty()) {
    // The subfolder pushed last is listed next.
    const std::string folder = std::move(stack.back());
    stack.pop_back();
    std::optional<std::vector<DirectoryEntry>> entries =
        listFolder(env, folder, folderLink, onListingFailure);
    folderLink = FolderLink::refuse;
    if (!entries)
      continue;
    for (DirectoryEntry& entry : *entries) {
      switch (entry.kind) {
        case FileKind::directory:
          if (!isSkippedFolderName(posix_path::basename(entry.path)))
            stack.push_back(entry.path);
          break;
        case FileKind::file:
          // A false return from the visitor ends the whole walk, and folders still on the stack
          // are never listed.
          if (isSupportedMediaPath(entry.path) && !visit(std::move(entry.path)))
            return;
          break;
        // Links and any other kind of entry are neither entered nor visited.
        default:
          break;
      }
    }
  }
}

void nameListingFailure(const std::string& folder, const FileSystemException& error,
                        std::vector<std::string>& errors) {
  // Failures with ENOENT, ENOTDIR or ELOOP add nothing; any other adds "folder: message".
  if (!isSilentListingFailure(error))
    errors.push_back(folder + ": " + error.message());
}

std::vector<std::string> supportedMediaFiles(Env& env, const std::string& root,
                                             const ListingFailureHandler& onListingFailure) {
  std::vector<std::string> files;
  forEachSupportedMediaFile(
      env, root,
      [&files](std::string path) {
        files.push_back(std::move(path));
        return true;
      },
      onListingFailure);
  return files;
}

}  // namespace velmarq
