#include "worker/reader_threads.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

namespace velmarq {

namespace {

// The first character of a small system file, or 0 when it cannot be read. The flag files are
// the system's own description of its hardware, not user files, so they are read directly.
char firstCharacterOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char c = 0;
  if (::read(fd, &c, 1) != 1)
    c = 0;
  ::close(fd);
  return c;
}

}  // namespace

bool isRotationalDevice(uint64_t device) {
#if defined(__linux__)
  const std::string block =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char flag = firstCharacterOf(block + "/queue/rotational");
  if (flag == 0)
    flag = firstCharacterOf(block + "/../queue/rotational");  // a partition: ask its disk
  return flag == '1';
#else
  (void)device;
  return false;
#endif
}

AdaptiveReaders readersFor(const std::vector<uint64_t>& devices) {
  const size_t most = statusThreads();
  const bool rotational = std::any_of(devices.begin(), devices.end(), isRotationalDevice);
  // A disk that says it does not seek is believed: it starts with every reader, and a scan of a
  // second or less loses nothing to the climb. One that says it seeks may well not (a USB stick,
  // a VM's disk): it starts with two and climbs.
  return AdaptiveReaders{rotational ? std::min<size_t>(2, most) : most, most};
}

size_t statusThreads() {
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  return std::min(cores, kMaxReaderThreads);
}

}  // namespace velmarq
