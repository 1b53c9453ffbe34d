/*
 * Builds the core's exception types: each hands std::runtime_error a prefixed, readable text and
 * keeps its raw parts (message, path, OS error code, placeholder path, cause) for callers that
 * inspect them. hasVanished sorts file-system errors by their errno.
 */
#include "velmarq/base/errors.h"

#include <cerrno>

#include <cstring>

namespace velmarq {

namespace {

std::string fileSystemText(const std::string& message, const std::string& path,
                           std::optional<int> osErrorCode) {
  // The text is "FileSystemException: <message>, path = '<path>'", plus " (OS Error: <strerror
  // text>, errno = <code>)" only when a code is given.
  std::string text = "FileSystemException: " + message + ", path = '" + path + "'";
  if (osErrorCode) {
    text += " (OS Error: " + std::string(std::strerror(*osErrorCode)) +
            ", errno = " + std::to_string(*osErrorCode) + ")";
  }
  return text;
}

}  // namespace

FileSystemException::FileSystemException(std::string message, std::string path)
    : std::runtime_error(fileSystemText(message, path, std::nullopt)),
      message_(std::move(message)),
      path_(std::move(path)) {}

FileSystemException::FileSystemException(std::string message, std::string path, int osErrorCode)
    : std::runtime_error(fileSystemText(message, path, osErrorCode)),
      message_(std::move(message)),
      path_(std::move(path)),
      osErrorCode_(osErrorCode) {}

RenamePlaceholderLeft::RenamePlaceholderLeft(std::string message, std::string path, int osErrorCode,
                                             std::string placeholderPath)
    : FileSystemException(std::move(message), std::move(path), osErrorCode),
      placeholderPath_(std::move(placeholderPath)) {}

// Only what() carries the "Bad state: " prefix; message() keeps the bare text.
StateError::StateError(std::string message)
    : std::runtime_error("Bad state: " + message), message_(std::move(message)) {}

FormatException::FormatException(std::string message)
    : std::runtime_error("FormatException: " + message), message_(std::move(message)) {}

bool hasVanished(const FileSystemException& error) {
  // A missing code counts as 0, which matches neither errno, so an error without a code never
  // counts as vanished. ENOTDIR covers a path whose parent is no longer a folder.
  const int code = error.osErrorCode().value_or(0);
  return code == ENOENT || code == ENOTDIR;
}

TargetCheckCancelled::TargetCheckCancelled()
    : std::runtime_error("Target library check cancelled.") {}

TargetIndexNotUpdated::TargetIndexNotUpdated(const std::string& cause)
    : std::runtime_error("The target index could not be updated: " + cause), cause_(cause) {}

}  // namespace velmarq
