#ifndef VELMARQ_TEXT_POSIX_PATH_H_
#define VELMARQ_TEXT_POSIX_PATH_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmarq {

// POSIX path rules as pure text functions: "/" is the only separator, nothing touches the file
// system, letter case counts. Paths are UTF-8 texts and are never decoded.
namespace posix_path {

bool isAbsolute(std::string_view path);

// Puts one "/" between the parts, leaves out empty parts and starts over at a part that begins
// with "/". Nothing is normalised: join("/T/", "a") is "/T/a", join("a", "/b") is "/b".
std::string join(std::string_view first, std::string_view second);
std::string join(const std::vector<std::string_view>& parts);

// Removes "." segments, empty segments and trailing slashes, and resolves ".." against the
// segment before it. A relative path keeps leading ".." segments; ".." at the root is dropped.
// The empty path and a path that resolves to nothing give ".".
std::string normalize(std::string_view path);

// The path without its last segment (trailing slashes ignored): "/a/b" gives "/a", "/a" gives "/",
// "a" gives ".", "/" gives "/".
std::string dirname(std::string_view path);

// The last segment (trailing slashes ignored): "/a/b.jpg" gives "b.jpg", "/" gives "/".
std::string basename(std::string_view path);

// The segments of a path, without empty ones; an absolute path starts with the segment "/".
std::vector<std::string> split(std::string_view path);

// `path` relative to the folder `from`, both normalised first; "." when they are the same.
// None when it cannot be told from the texts alone: one is absolute and the other is not, or
// `from` would have to climb above the start of a relative `path`.
std::optional<std::string> relative(std::string_view path, std::string_view from);

// True when `path` lies strictly below the folder `parent` (after normalising both).
bool isWithin(std::string_view parent, std::string_view path);

}  // namespace posix_path

}  // namespace velmarq

#endif  // VELMARQ_TEXT_POSIX_PATH_H_
