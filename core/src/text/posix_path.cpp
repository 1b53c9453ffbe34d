#include "velmarq/text/posix_path.h"

#include <algorithm>

namespace velmarq {
namespace posix_path {

namespace {

// The path without trailing slashes; a path made only of slashes keeps one.
std::string_view withoutTrailingSlashes(std::string_view path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/')
    --end;
  return path.substr(0, end);
}

std::string joinSegments(bool absolute, const std::vector<std::string>& segments) {
  std::string result = absolute ? "/" : "";
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0)
      result += '/';
    result += segments[i];
  }
  return result;
}

// Normalised segments of `path` (without the root).
std::vector<std::string> normalizedSegments(std::string_view path) {
  const bool absolute = isAbsolute(path);
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".")
      continue;
    if (segment == "..") {
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!absolute) {
        segments.emplace_back("..");
      }
      continue;
    }
    segments.emplace_back(segment);
  }
  return segments;
}

// Whether an absolute path is in normal form already: no empty, "." or ".." segment and no
// trailing "/" ("/" itself is in normal form).
bool isNormalAbsolute(std::string_view path) {
  if (path.empty() || path.front() != '/')
    return false;
  if (path.size() == 1)
    return true;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..")
      return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool isAbsolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

namespace {

// Adds `part` to a joined path: an empty part changes nothing, an absolute one starts anew.
void appendPart(std::string& result, std::string_view part) {
  if (part.empty())
    return;
  if (isAbsolute(part)) {
    result.assign(part);
    return;
  }
  if (!result.empty() && result.back() != '/')
    result += '/';
  result += part;
}

}  // namespace

// Called for every entry of every folder listing: built without a list of parts.
std::string join(std::string_view first, std::string_view second) {
  std::string result;
  result.reserve(first.size() + 1 + second.size());
  appendPart(result, first);
  appendPart(result, second);
  return result;
}

std::string join(const std::vector<std::string_view>& parts) {
  std::string result;
  for (std::string_view part : parts)
    appendPart(result, part);
  return result;
}

std::string normalize(std::string_view path) {
  const bool absolute = isAbsolute(path);
  const std::string result = joinSegments(absolute, normalizedSegments(path));
  return result.empty() ? "." : result;
}

std::string dirname(std::string_view path) {
  const std::string_view trimmed = withoutTrailingSlashes(path);
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  if (trimmed == "/")
    return "/";
  const std::string_view folder = withoutTrailingSlashes(trimmed.substr(0, slash));
  return folder.empty() ? "/" : std::string(folder);
}

std::string basename(std::string_view path) {
  const std::string_view trimmed = withoutTrailingSlashes(path);
  if (trimmed == "/")
    return "/";
  const size_t slash = trimmed.rfind('/');
  return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> segments;
  if (isAbsolute(path))
    segments.emplace_back("/");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    if (end > start)
      segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

std::optional<std::string> relative(std::string_view path, std::string_view from) {
  // The usual case, a path at or below the folder, both in normal form, needs no segments.
  if (isNormalAbsolute(path) && isNormalAbsolute(from)) {
    if (path == from)
      return std::string(".");
    if (from.size() == 1)
      return std::string(path.substr(1));
    if (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/')
      return std::string(path.substr(from.size() + 1));
  }
  if (isAbsolute(path) != isAbsolute(from))
    return std::nullopt;
  const std::vector<std::string> to = normalizedSegments(path);
  const std::vector<std::string> base = normalizedSegments(from);
  size_t common = 0;
  while (common < to.size() && common < base.size() && to[common] == base[common])
    ++common;
  std::vector<std::string> result;
  for (size_t i = common; i < base.size(); ++i) {
    // Climbing out of a ".." segment of a relative folder needs the current folder.
    if (base[i] == "..")
      return std::nullopt;
    result.emplace_back("..");
  }
  for (size_t i = common; i < to.size(); ++i)
    result.push_back(to[i]);
  return result.empty() ? std::string(".") : joinSegments(false, result);
}

bool isWithin(std::string_view parent, std::string_view path) {
  const std::optional<std::string> rel = relative(path, parent);
  if (!rel || *rel == "." || *rel == "..")
    return false;
  return rel->compare(0, 3, "../") != 0;
}

}  // namespace posix_path
}  // namespace velmarq
