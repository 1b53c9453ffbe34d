/*
 * Stores text secrets in the system keychain through QtKeychain, under one service name that is
 * "Tavrine" by default. Each operation builds a job on the coroutine frame, starts it, suspends
 * until the job's finished signal and then maps the job's error. A missing entry becomes nullopt
 * on read and is ignored on remove; any other error throws a StateError.
 */
#include "tavrine/stores/secure_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <string>
#include <utility>

#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

// Only the key and the keychain's own message go into the text, never a value.
[[noreturn]] void throwKeychainError(const char* operation, const QString& key,
                                     const QKeychain::Job& job) {
  throw velmarq::StateError(std::string("Could not ") + operation + " the keychain entry \"" +
                            key.toStdString() + "\": " + job.errorString().toStdString());
}

template <typename JobType>
void prepare(JobType& job, const QString& key) {
  // The job lives on the coroutine frame, so it must not delete itself when it finishes.
  job.setAutoDelete(false);
  // With no fallback to plain-text storage, a platform without a usable keychain reports an error
  // instead of storing the value.
  job.setInsecureFallback(false);
  job.setKey(key);
}

}  // namespace

KeychainSecureStore::KeychainSecureStore() : KeychainSecureStore(QStringLiteral("Tavrine")) {}

KeychainSecureStore::KeychainSecureStore(QString serviceName)
    : serviceName_(std::move(serviceName)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
  QKeychain::ReadPasswordJob job(serviceName_);
  prepare(job, key);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
  if (job.error() == QKeychain::EntryNotFound)
    co_return std::nullopt;
  if (job.error() != QKeychain::NoError)
    throwKeychainError("read", key, job);
  co_return job.textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
  QKeychain::WritePasswordJob job(serviceName_);
  prepare(job, key);
  job.setTextData(value);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
  if (job.error() != QKeychain::NoError)
    throwKeychainError("write", key, job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
  QKeychain::DeletePasswordJob job(serviceName_);
  prepare(job, key);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
  if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound) {
    throwKeychainError("remove", key, job);
  }
}

}  // namespace tavrine
