#ifndef VELMARQ_CONTENT_HASH_H_
#define VELMARQ_CONTENT_HASH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "velmarq/env.h"

namespace velmarq {

// The SHA-256 of the content of the file at `path` as 64 lower-case hexadecimal digits. The file
// is read in chunks, so memory stays constant whatever its size, and it is closed again before
// the call returns. Opening follows symbolic links. When `sizeBytes` is given it receives the size
// the opened file had, so a caller needs no status call of its own.
//
// Throws FileSystemException ("Cannot open file", the path and the OS error) when the file cannot
// be opened or names a folder or another entry that is not a regular file, and ("Read failed",
// ...) when reading fails part-way.
std::string sha256Path(Env& env, const std::string& path, int64_t* sizeBytes = nullptr);

// The SHA-256 of the bytes of `text` (UTF-8), in the same hexadecimal form.
std::string sha256Text(std::string_view text);

}  // namespace velmarq

#endif  // VELMARQ_CONTENT_HASH_H_
