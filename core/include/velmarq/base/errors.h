#ifndef VELMARQ_BASE_ERRORS_H_
#define VELMARQ_BASE_ERRORS_H_

#include <optional>
#include <stdexcept>
#include <string>

namespace velmarq {

// A failed file-system operation. what() is the text the screen shows:
// "FileSystemException: <message>, path = '<path>'", followed by
// " (OS Error: <strerror>, errno = <n>)" when the operating system reported the failure.
class FileSystemException : public std::runtime_error {
 public:
  FileSystemException(std::string message, std::string path);
  FileSystemException(std::string message, std::string path, int osErrorCode);

  // The short message alone, without path or operating-system details.
  const std::string& message() const { return message_; }
  const std::string& path() const { return path_; }
  std::optional<int> osErrorCode() const { return osErrorCode_; }

 private:
  std::string message_;
  std::string path_;
  std::optional<int> osErrorCode_;
};

// A rename over a placeholder failed, and the empty placeholder that this process made at
// placeholderPath() could not be removed either: that file is known to be this process's own.
class RenamePlaceholderLeft : public FileSystemException {
 public:
  RenamePlaceholderLeft(std::string message, std::string path, int osErrorCode,
                        std::string placeholderPath);
  const std::string& placeholderPath() const { return placeholderPath_; }

 private:
  std::string placeholderPath_;
};

// Whether the failure only says that the path is gone, or that a part of it is no longer a folder
// (ENOENT, ENOTDIR), rather than that something there could not be read.
bool hasVanished(const FileSystemException& error);

// A program state that forbids the operation. what() is "Bad state: <message>".
class StateError : public std::runtime_error {
 public:
  explicit StateError(std::string message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Text that does not have the expected form. what() is "FormatException: <message>".
class FormatException : public std::runtime_error {
 public:
  explicit FormatException(std::string message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The user cancelled a target library check. what() is "Target library check cancelled.".
class TargetCheckCancelled : public std::runtime_error {
 public:
  TargetCheckCancelled();
};

// Every move of an execution is done, but the target's index cache could not be brought up to
// date with them (the index could not be read or written). The moves stay recorded in the
// target's journal, which the next run applies once the index can be read again. what() is
// "The target index could not be updated: " followed by the cause's text.
class TargetIndexNotUpdated : public std::runtime_error {
 public:
  explicit TargetIndexNotUpdated(const std::string& cause);
  // The text of what stopped the update.
  const std::string& cause() const { return cause_; }

 private:
  std::string cause_;
};

}  // namespace velmarq

#endif  // VELMARQ_BASE_ERRORS_H_
