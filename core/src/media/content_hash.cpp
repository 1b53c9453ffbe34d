#include "velmarq/media/content_hash.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace velmarq {

namespace {

constexpr size_t kChunkSize = size_t{1} << 20;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct DigestMethodFree {
  void operator()(EVP_MD* method) const { EVP_MD_free(method); }
};
using DigestMethod = std::unique_ptr<EVP_MD, DigestMethodFree>;

}  // namespace

// A SHA-256 context that can be restarted for the next content.
class ContentHasher::Digest {
 public:
  // The method is looked up once: naming it on every start would look it up in OpenSSL's shared
  // store, under a lock that the reader threads would take for every file.
  Digest() : method_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context_(EVP_MD_CTX_new()) {
    if (!method_ || !context_)
      throw std::runtime_error("SHA-256 could not be started");
    restart();
  }

  void restart() {
    if (EVP_DigestInit_ex(context_.get(), method_.get(), nullptr) != 1)
      throw std::runtime_error("SHA-256 could not be started");
  }

  void update(const void* data, size_t size) {
    if (EVP_DigestUpdate(context_.get(), data, size) != 1) {
      throw std::runtime_error("SHA-256 computation failed");
    }
  }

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
  DigestMethod method_;
  DigestContext context_;
};

// The buffer is left uninitialised: it is only ever read after a read filled it.
ContentHasher::ContentHasher()
    : digest_(std::make_unique<Digest>()), buffer_(new char[kChunkSize]) {}

ContentHasher::~ContentHasher() = default;

std::string ContentHasher::hashPath(Env& env, const std::string& path) {
  const std::unique_ptr<ReadableFile> file = env.openForReading(path);
  return hashFile(*file);
}

std::string ContentHasher::hashFile(ReadableFile& file) {
  digest_->restart();
  lastContentSize_.reset();
  size_t reads = 0;
  size_t lastCount = 0;
  while (const size_t count = file.read(buffer_.get(), kChunkSize)) {
    digest_->update(buffer_.get(), count);
    bytesHashed_ += count;
    ++reads;
    lastCount = count;
  }
  if (reads <= 1)
    lastContentSize_ = lastCount;
  return digest_->hexDigest();
}

std::optional<std::string_view> ContentHasher::lastContent() const {
  if (!lastContentSize_)
    return std::nullopt;
  return std::string_view(buffer_.get(), *lastContentSize_);
}

char* ContentHasher::buffer() {
  return buffer_.get();
}

size_t ContentHasher::bufferSize() const {
  return kChunkSize;
}

std::string sha256Path(Env& env, const std::string& path) {
  ContentHasher hasher;
  return hasher.hashPath(env, path);
}

std::string sha256Text(std::string_view text) {
  ContentHasher::Digest digest;
  digest.update(text.data(), text.size());
  return digest.hexDigest();
}

}  // namespace velmarq
