#ifndef TAVRINE_TESTS_APP_SUPPORT_IN_MEMORY_STORES_H_
#define TAVRINE_TESTS_APP_SUPPORT_IN_MEMORY_STORES_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "tavrine/stores/preferences_store.h"
#include "tavrine/stores/secure_store.h"

namespace tavrine::test_support {

// Preferences and secure-store entries held in memory. The contents live in a shared map so a
// test can look at them after handing the store to its owner; failures can be switched on per
// operation and key.
class InMemoryPreferencesStore : public PreferencesStore {
 public:
  using Values = std::map<QString, QString>;

  explicit InMemoryPreferencesStore(std::shared_ptr<Values> values = std::make_shared<Values>())
      : values_(std::move(values)) {}

  std::shared_ptr<Values> values() const { return values_; }
  void failReadsOf(QString key) { failingReads_.insert(std::move(key)); }
  void stopFailingReads() { failingReads_.clear(); }
  void failWrites() { failWrites_ = true; }

  QCoro::Task<std::optional<QString>> readString(QString key) override {
    if (failingReads_.count(key))
      throw std::runtime_error("preferences read failed");
    auto it = values_->find(key);
    if (it == values_->end())
      co_return std::nullopt;
    // A copy: QCoro 0.8 moves from an lvalue given to co_return when its type differs.
    co_return std::optional<QString>(it->second);
  }

  QCoro::Task<void> writeString(QString key, QString value) override {
    if (failWrites_)
      throw std::runtime_error("preferences write failed");
    (*values_)[key] = value;
    co_return;
  }

 private:
  std::shared_ptr<Values> values_;
  std::set<QString> failingReads_;
  bool failWrites_ = false;
};

class InMemorySecureStore : public SecureStore {
 public:
  using Values = std::map<QString, QString>;
  enum class Operation { read, write, remove };

  explicit InMemorySecureStore(std::shared_ptr<Values> values = std::make_shared<Values>())
      : values_(std::move(values)) {}

  std::shared_ptr<Values> values() const { return values_; }
  void failOn(Operation operation, QString key) { failures_.insert({operation, std::move(key)}); }

  QCoro::Task<std::optional<QString>> read(QString key) override {
    throwIfFailing(Operation::read, key);
    auto it = values_->find(key);
    if (it == values_->end())
      co_return std::nullopt;
    // A copy: QCoro 0.8 moves from an lvalue given to co_return when its type differs.
    co_return std::optional<QString>(it->second);
  }

  QCoro::Task<void> write(QString key, QString value) override {
    throwIfFailing(Operation::write, key);
    (*values_)[key] = value;
    co_return;
  }

  QCoro::Task<void> remove(QString key) override {
    throwIfFailing(Operation::remove, key);
    values_->erase(key);
    co_return;
  }

 private:
  void throwIfFailing(Operation operation, const QString& key) const {
    if (failures_.count({operation, key}))
      throw std::runtime_error("secure store failed");
  }

  std::shared_ptr<Values> values_;
  std::set<std::pair<Operation, QString>> failures_;
};

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_IN_MEMORY_STORES_H_
