/*
 * Checks how AgentCredentialStore reads and saves the agent token over a secure store, and how it
 * moves a value found only under the older key to the newer key. StoreInMemory builds the store
 * over an in-memory secure store whose entry map the test also holds, so each case can compare the
 * entries left behind. A Failure makes one operation on one key fail. The last test repeats
 * migration and deletion against the real system keychain when a Secret Service answers.
 */
#include "tavrine/stores/agent_credential_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

#include "support/in_memory_stores.h"
#include "support/wait_for.h"

namespace tavrine {
namespace {

using test_support::InMemorySecureStore;
using test_support::waitForTask;
using Operation = InMemorySecureStore::Operation;
using Entries = std::map<QString, QString>;

// The key the store reads first and writes. kOlder is the key whose value readToken moves here and
// that saveToken removes.
const QString kToken = QStringLiteral("tavrine_agent_token");
const QString kOlder = QStringLiteral("velmarq_agent_token");

// A failure the in-memory secure store is set up to give: an operation on one key.
struct Failure {
  Operation operation;
  QString key;
};

// The in-memory store receives the shared map, so writes through the store show up in the map the
// caller keeps.
std::unique_ptr<InMemorySecureStore> secureStoreOver(std::shared_ptr<Entries> values,
                                                     std::optional<Failure> failure) {
  auto secure = std::make_unique<InMemorySecureStore>(std::move(values));
  if (failure)
    secure->failOn(failure->operation, failure->key);
  return secure;
}

// An AgentCredentialStore over an in-memory secure store that starts with `entries` and gives
// `failure` when one is set; `values` shows the stored entries afterwards.
struct StoreInMemory {
  // values is declared before store, so it is built first and the same map can be handed to
  // secureStoreOver. Swapping the two fields would hand over a pointer that is not yet built.
  explicit StoreInMemory(Entries entries, std::optional<Failure> failure = std::nullopt)
      : values(std::make_shared<Entries>(std::move(entries))),
        store(secureStoreOver(values, std::move(failure))) {}

  std::shared_ptr<Entries> values;
  AgentCredentialStore store;
};

struct ReadCase {
  const char* name;
  Entries before;
  QString expectedToken;
  Entries after;
};

TEST(AgentCredentialStoreTest, ReadTokenMovesTheOlderEntry) {
  // A newer entry, even an empty one, is returned and the older one left alone. Only when the
  // newer key is absent is the older value returned, written under the newer key and its old entry
  // removed.
  const ReadCase cases[] = {
      {"nothing stored", {}, "", {}},
      {"newer entry",
       {{kToken, "secret"}, {kOlder, "old"}},
       "secret",
       {{kToken, "secret"}, {kOlder, "old"}}},
      {"empty newer entry counts",
       {{kToken, ""}, {kOlder, "old"}},
       "",
       {{kToken, ""}, {kOlder, "old"}}},
      {"older entry only", {{kOlder, "old"}}, "old", {{kToken, "old"}}},
  };
  for (const ReadCase& c : cases) {
    StoreInMemory memory(c.before);
    EXPECT_EQ(waitForTask(memory.store.readToken()), c.expectedToken) << c.name;
    EXPECT_EQ(*memory.values, c.after) << c.name;
  }
}

TEST(AgentCredentialStoreTest, ReadTokenGivesTheEmptyTextOnAnyFailure) {
  struct FailureCase {
    const char* name;
    Failure failure;
    Entries after;
  };
  // With only an older entry, readToken takes these steps in order: read newer, read older, write
  // newer, remove older. A failure at any step gives the empty text and stops the later steps, so
  // a failed removal leaves the value under both keys.
  const FailureCase cases[] = {
      {"read of the newer entry", {Operation::read, kToken}, {{kOlder, "old"}}},
      {"read of the older entry", {Operation::read, kOlder}, {{kOlder, "old"}}},
      {"write of the newer entry", {Operation::write, kToken}, {{kOlder, "old"}}},
      {"removal of the older entry",
       {Operation::remove, kOlder},
       {{kToken, "old"}, {kOlder, "old"}}},
  };
  for (const FailureCase& c : cases) {
    StoreInMemory memory({{kOlder, "old"}}, c.failure);
    EXPECT_EQ(waitForTask(memory.store.readToken()), "") << c.name;
    EXPECT_EQ(*memory.values, c.after) << c.name;
  }
}

TEST(AgentCredentialStoreTest, SaveTokenWritesOrDeletesAndRemovesTheOlderEntry) {
  struct SaveCase {
    const char* name;
    QString token;
    Entries before;
    Entries after;
  };
  // A non-empty token is written unchanged, spaces included, while an empty token deletes the
  // newer entry instead. Either way the older entry is removed, and deleting when nothing is
  // stored is no error.
  const SaveCase cases[] = {
      {"new token", "t0k en ", {{kToken, "a"}, {kOlder, "old"}}, {{kToken, "t0k en "}}},
      {"empty token", "", {{kToken, "a"}, {kOlder, "old"}}, {}},
      {"empty token, nothing stored", "", {}, {}},
  };
  for (const SaveCase& c : cases) {
    StoreInMemory memory(c.before);
    waitForTask(memory.store.saveToken(c.token));
    EXPECT_EQ(*memory.values, c.after) << c.name;
  }
}

TEST(AgentCredentialStoreTest, SaveTokenPassesFailuresOnAndStopsAtTheFirst) {
  struct FailureCase {
    const char* name;
    Failure failure;
    Entries after;
  };
  // Unlike readToken, saveToken throws. A failed write leaves the older entry because removal
  // never runs, and a failed removal leaves the new token already written.
  const FailureCase cases[] = {
      {"write of the newer entry", {Operation::write, kToken}, {{kOlder, "old"}}},
      {"removal of the older entry",
       {Operation::remove, kOlder},
       {{kToken, "new"}, {kOlder, "old"}}},
  };
  for (const FailureCase& c : cases) {
    StoreInMemory memory({{kOlder, "old"}}, c.failure);
    EXPECT_THROW(waitForTask(memory.store.saveToken("new")), std::runtime_error) << c.name;
    EXPECT_EQ(*memory.values, c.after) << c.name;
  }
}

// Whether a Secret Service answers on the session bus. Outside the test command's private D-Bus
// session (a developer's shell without a keyring) the real-keychain test is skipped.
bool secretServiceAvailable() {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
    return false;
  QProcess query;
  // Asks the bus daemon whether any connection owns the Secret Service name; this needs the
  // dbus-send tool.
  query.start("dbus-send",
              {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
               "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"});
  // A missing tool, a call still running after ten seconds or a failing call all count as no
  // Secret Service.
  if (!query.waitForFinished(10000) || query.exitCode() != 0)
    return false;
  return query.readAllStandardOutput().contains("boolean true");
}

// The same migration and deletion against the system keychain through QtKeychain. A service name
// of the test's own keeps the entries apart from a real installation's.
TEST(KeychainSecureStoreTest, MigratesAndDeletesTokensInTheRealKeychain) {
  if (!secretServiceAvailable()) {
    GTEST_SKIP() << "No Secret Service on the D-Bus session bus; scripts/test.sh runs this test "
                    "inside a private D-Bus session with gnome-keyring-daemon.";
  }
  // A fresh service name for each run starts with no entries, which the next lines rely on.
  const QString service = "TavrineTests-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  KeychainSecureStore keychain(service);

  EXPECT_FALSE(waitForTask(keychain.read(kToken)).has_value());
  waitForTask(keychain.remove(kToken));  // removing a missing entry succeeds
  waitForTask(keychain.write(kOlder, "older sécret"));

  // The store gets its own KeychainSecureStore for the same service, so entries it writes can be
  // seen through keychain, and the other way round.
  AgentCredentialStore store(std::make_unique<KeychainSecureStore>(service));
  EXPECT_EQ(waitForTask(store.readToken()), "older sécret");
  EXPECT_EQ(waitForTask(keychain.read(kToken)), std::optional<QString>("older sécret"));
  EXPECT_FALSE(waitForTask(keychain.read(kOlder)).has_value());

  waitForTask(keychain.write(kOlder, "stale"));
  waitForTask(store.saveToken("newer"));
  EXPECT_EQ(waitForTask(store.readToken()), "newer");
  EXPECT_FALSE(waitForTask(keychain.read(kOlder)).has_value());

  // Saving the empty text deletes both entries, and reading afterwards finds none and gives the
  // empty text.
  waitForTask(store.saveToken(""));
  EXPECT_FALSE(waitForTask(keychain.read(kToken)).has_value());
  EXPECT_FALSE(waitForTask(keychain.read(kOlder)).has_value());
  EXPECT_EQ(waitForTask(store.readToken()), "");
}

}  // namespace
}  // namespace tavrine
