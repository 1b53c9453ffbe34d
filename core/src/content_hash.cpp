/*
 * Computes lowercase hexadecimal SHA-256 digests through OpenSSL's EVP interface, either of a file
 * read in 1 MiB chunks or of text held in memory. A local Sha256 wrapper owns the digest context
 * and turns every OpenSSL failure into std::runtime_error. Its hexDigest finalises the context, so
 * each wrapper produces one digest.
 */
#include "velmarq/content_hash.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace velmarq {

namespace {

constexpr size_t kChunkSize = size_t{1} << 20;

// Lets the unique_ptr free the context with EVP_MD_CTX_free, including when the constructor throws
// after EVP_MD_CTX_new succeeded.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("SHA-256 could not be started");
    }
  }

  void update(const void* data, size_t size) {
    if (EVP_DigestUpdate(context_.get(), data, size) != 1) {
      throw std::runtime_error("SHA-256 computation failed");
    }
  }

  // Finalises the context, so it must be called once and last. Each byte becomes two digits, high
  // nibble first: 0x3c gives "3c".
  std::string hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) {
      throw std::runtime_error("SHA-256 computation failed");
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
      text += kHexDigits[digest[i] >> 4];
      text += kHexDigits[digest[i] & 0x0f];
    }
    return text;
  }

 private:
  DigestContext context_;
};

}  // namespace

std::string sha256Path(Env& env, const std::string& path, int64_t* sizeBytes) {
  const std::unique_ptr<ReadableFile> file = env.openForReading(path);
  // The size comes from the status taken when the file was opened, not from the bytes read;
  // reading stops when read returns 0.
  if (sizeBytes != nullptr)
    *sizeBytes = file->status().sizeBytes;
  Sha256 sha;
  std::vector<char> chunk(kChunkSize);
  while (const size_t count = file->read(chunk.data(), chunk.size()))
    sha.update(chunk.data(), count);
  return sha.hexDigest();
}

std::string sha256Text(std::string_view text) {
  Sha256 sha;
  sha.update(text.data(), text.size());
  return sha.hexDigest();
}

}  // namespace velmarq
