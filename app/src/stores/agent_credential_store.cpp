/*
 * Reads and saves the agent's token through a SecureStore, which is the keychain-backed store by
 * default. A read looks under the current key first and then under the older key. A token found
 * under the older key is copied to the current key and the older entry is removed, so the move
 * happens once. Saving always clears the older key as well.
 */
#include "tavrine/stores/agent_credential_store.h"

#include <optional>
#include <utility>

namespace tavrine {

namespace {

const QString kTokenKey = QStringLiteral("tavrine_agent_token");
const QString kOlderTokenKey = QStringLiteral("velmarq_agent_token");

}  // namespace

AgentCredentialStore::AgentCredentialStore()
    : AgentCredentialStore(std::make_unique<KeychainSecureStore>()) {}

AgentCredentialStore::AgentCredentialStore(std::unique_ptr<SecureStore> secureStore)
    : secureStore_(std::move(secureStore)) {}

QCoro::Task<QString> AgentCredentialStore::readToken() {
  // A co_await may not stand in a catch handler, so the steps live in their own coroutine.
  QCoro::Task<QString> steps = readAndMigrateToken();
  try {
    co_return co_await steps;
  } catch (...) {
    // Any exception from the read, the copy or the removal ends here as an empty token, the same
    // value as no token at all.
    co_return QString();
  }
}

QCoro::Task<QString> AgentCredentialStore::readAndMigrateToken() {
  if (std::optional<QString> token = co_await secureStore_->read(kTokenKey))
    co_return *token;
  std::optional<QString> olderToken = co_await secureStore_->read(kOlderTokenKey);
  if (!olderToken)
    co_return QString();
  // The write comes before the removal: if the write throws, the older token stays in place and
  // the next read tries the move again.
  co_await secureStore_->write(kTokenKey, *olderToken);
  co_await secureStore_->remove(kOlderTokenKey);
  co_return *olderToken;
}

QCoro::Task<void> AgentCredentialStore::saveToken(QString token) {
  if (token.isEmpty()) {
    co_await secureStore_->remove(kTokenKey);
  } else {
    co_await secureStore_->write(kTokenKey, token);
  }
  // This runs after either branch, so once a token is saved or cleared, no older token can come
  // back through the move.
  co_await secureStore_->remove(kOlderTokenKey);
}

}  // namespace tavrine
