#ifndef VELMARQ_MEDIA_MEDIA_DISCOVERY_H_
#define VELMARQ_MEDIA_MEDIA_DISCOVERY_H_

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velmarq/env/env.h"

namespace velmarq {

// The extensions of the photo and video files the system handles, lower case with the dot. The
// first eighteen are still images and camera raw formats, the last ten video formats.
inline constexpr std::array<std::string_view, 28> supportedMediaExtensions = {
    ".jpg", ".jpeg", ".heic", ".heif", ".png", ".tif",  ".tiff", ".gif", ".bmp", ".webp",
    ".cr2", ".cr3",  ".nef",  ".arw",  ".dng", ".orf",  ".rw2",  ".raf", ".mov", ".mp4",
    ".mpg", ".mpeg", ".m4v",  ".avi",  ".mts", ".m2ts", ".3gp",  ".mkv"};

// Folder names the discovery walk never enters, compared exactly (letter case included).
inline constexpr std::array<std::string_view, 4> skippedFolderNames = {"@eaDir", "#recycle",
                                                                       "#snapshot", "node_modules"};

// The extension of the last component of a POSIX path, trailing "/" ignored: from the last "."
// of the component to its end, the dot included. Empty when the component has no ".", when its
// only or last "." is its first character (".hidden"), and for "..". "photo." gives ".".
std::string pathExtension(std::string_view path);

// Whether the lower-cased extension of the path is one of supportedMediaExtensions. Looks only at
// the text.
bool isSupportedMediaPath(std::string_view path);

class FileSystemException;

// Told about a folder of the walk whose listing failed; `isRoot` when it is the root itself. It
// may throw to end the walk with that exception.
using ListingFailureHandler =
    std::function<void(const std::string& folder, const FileSystemException& error, bool isRoot)>;

// Whether a listing failed only because the folder vanished or is no folder (any more, a link
// included): the failures that a walk passes over in silence. Any other failure (no permission to
// read it, an I/O error) means that files may have been missed, and the user must learn of it.
bool isSilentListingFailure(const FileSystemException& error);

// Adds "<folder>: <message>" to `errors` unless the failure isSilentListingFailure: a folder that
// vanished is passed over in silence, while any other failure (a folder this user may not read
// included) means that files were missed, and the user must learn of it.
void nameListingFailure(const std::string& folder, const FileSystemException& error,
                        std::vector<std::string>& errors);

// Walks the tree below `root` depth first and calls `visit` with the path of every regular file
// whose path isSupportedMediaPath, until `visit` returns false (then no further folder is
// listed).
//
// Order: a folder's files come in the order the system lists them, before anything of its
// subfolders; the subfolders are then walked one after another, starting with the one listed
// last, each with its whole subtree. Each folder's listing is read completely before any of its
// entries is used; a folder whose listing fails (vanished, access denied, not a folder) is left
// out with all its entries, and `onListingFailure` (when given) is told. Symbolic links found
// inside the root are never followed: linked files are not visited and linked folders not entered;
// the root itself is opened through its path, so a root that is a link to a folder is walked.
// Folders whose name begins with "." or is one of skippedFolderNames are not entered. Entries that
// are neither folders, regular files nor links (pipes, sockets, devices) are left out.
//
// An entry's path is the folder's path, a "/" unless it already ends with one, and the name.
// Exceptions thrown by `visit` or `onListingFailure` propagate; listing failures never do.
// `visit` receives its own copy of each path, to keep or drop.
void forEachSupportedMediaFile(Env& env, const std::string& root,
                               const std::function<bool(std::string path)>& visit,
                               const ListingFailureHandler& onListingFailure = nullptr);

// Every path forEachSupportedMediaFile visits, in walk order.
std::vector<std::string> supportedMediaFiles(
    Env& env, const std::string& root, const ListingFailureHandler& onListingFailure = nullptr);

}  // namespace velmarq

#endif  // VELMARQ_MEDIA_MEDIA_DISCOVERY_H_
