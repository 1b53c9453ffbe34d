#ifndef TAVRINE_STORES_AGENT_CREDENTIAL_STORE_H_
#define TAVRINE_STORES_AGENT_CREDENTIAL_STORE_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "tavrine/stores/secure_store.h"

namespace tavrine {

// Keeps the agent's API token in the secure store under "tavrine_agent_token", moving the token
// of the older entry "velmarq_agent_token" over when it is read. The token is never logged,
// written to a file or put into an error text.
//
// Thread: UI thread.
class AgentCredentialStore {
 public:
  // Uses the system keychain.
  AgentCredentialStore();
  explicit AgentCredentialStore(std::unique_ptr<SecureStore> secureStore);

  AgentCredentialStore(const AgentCredentialStore&) = delete;
  AgentCredentialStore& operator=(const AgentCredentialStore&) = delete;

  // The stored token, or the empty text when there is none. Never throws: a failure of the
  // secure store reads as the empty text.
  QCoro::Task<QString> readToken();

  // Stores `token` (the empty text removes the entry) and removes the older entry. Throws the
  // secure store's failure; a failed first step leaves the older entry in place.
  QCoro::Task<void> saveToken(QString token);

 private:
  QCoro::Task<QString> readAndMigrateToken();

  std::unique_ptr<SecureStore> secureStore_;
};

}  // namespace tavrine

#endif  // TAVRINE_STORES_AGENT_CREDENTIAL_STORE_H_
