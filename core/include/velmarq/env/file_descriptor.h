#ifndef VELMARQ_ENV_FILE_DESCRIPTOR_H_
#define VELMARQ_ENV_FILE_DESCRIPTOR_H_

namespace velmarq {

// Owns one POSIX file descriptor and closes it when it goes away. Move-only; a moved-from or
// default-made object owns nothing (get() is -1).
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  // Closes the descriptor and ignores a failure; call close() where the failure matters.
  ~FileDescriptor();

  int get() const { return fd_; }

  // Gives up ownership without closing and answers the descriptor.
  int release();

  // Closes the descriptor now. Answers 0, or the error number of the failed close: some file
  // systems report write errors only there. The descriptor is given up either way (a failed
  // close must not be retried); closing an object that owns nothing answers EBADF.
  int close();

 private:
  int fd_ = -1;
};

}  // namespace velmarq

#endif  // VELMARQ_ENV_FILE_DESCRIPTOR_H_
