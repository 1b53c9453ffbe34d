#ifndef VELMARQ_SRC_WORKER_READER_THREADS_H_
#define VELMARQ_SRC_WORKER_READER_THREADS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "worker/ordered_file_work.h"

// Internal to the core and its tests.
namespace velmarq {

// The most threads that read and hash files at once, whatever the number of cores.
inline constexpr size_t kMaxReaderThreads = 8;

// Whether the block device with the number `device` (a file status's device) is a rotational
// disk, as the system's flag queue/rotational of the device, or of the disk that holds the
// partition, tells. False when the system does not say (no such flag, another platform).
bool isRotationalDevice(uint64_t device);

// The readers of the files that lie on `devices`, their number chosen by what they deliver, from
// one per core at most kMaxReaderThreads down to one. A disk's flag is often wrong (USB card
// readers and sticks, the virtual disks of VMs call themselves rotational), so it only picks the
// start: two readers when any of the devices calls itself rotational, whose head may jump between
// files, otherwise the most.
AdaptiveReaders readersFor(const std::vector<uint64_t>& devices);

// How many threads should take the statuses of many files: one per core, at most
// kMaxReaderThreads, on any disk. A status reads a few metadata blocks, which the system reads
// ahead and orders itself, not the long runs of file contents that make a rotational disk's head
// jump between files.
size_t statusThreads();

}  // namespace velmarq

#endif  // VELMARQ_SRC_WORKER_READER_THREADS_H_
