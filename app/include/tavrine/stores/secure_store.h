#ifndef TAVRINE_STORES_SECURE_STORE_H_
#define TAVRINE_STORES_SECURE_STORE_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tavrine {

// Secret string values under string keys, kept by the system's credential store. Failures are
// thrown; their texts never hold a stored value.
class SecureStore {
 public:
  SecureStore() = default;
  SecureStore(const SecureStore&) = delete;
  SecureStore& operator=(const SecureStore&) = delete;
  virtual ~SecureStore() = default;

  // The value stored under `key` (the empty text included), or none when there is no entry.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  // Removing an entry that does not exist succeeds.
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// The production store: the system keychain (Secret Service on Linux) through QtKeychain. There
// is no fallback to a plain file: without a keychain every operation fails.
class KeychainSecureStore : public SecureStore {
 public:
  // Entries of the service "Tavrine".
  KeychainSecureStore();
  // Entries of another service; tests use one of their own.
  explicit KeychainSecureStore(QString serviceName);

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

 private:
  QString serviceName_;
};

}  // namespace tavrine

#endif  // TAVRINE_STORES_SECURE_STORE_H_
