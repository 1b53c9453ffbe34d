#ifndef TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_FAKES_H_
#define TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_FAKES_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/gate.h"
#include "support/in_memory_stores.h"
#include "tavrine/screen/inventory_page_state.h"
#include "tavrine/services/processing_service_factory.h"
#include "tavrine/services/velmarq_service.h"

namespace tavrine::test_support {

// What fake services answer, and what they were asked. Shared between the test and every fake
// service made from it, so a test can script and inspect a service the screen owns.
struct FakeServiceScript {
  struct ScanCall {
    std::vector<velmarq::PhotoSource> sources;
    std::string targetPath;
    velmarq::TargetDateFolderFormat dateFolderFormat;
  };
  struct ExecuteCall {
    PreparedPlan plan;
    std::vector<velmarq::PhotoSource> sources;
  };

  bool remote = false;

  // scanAndPlan: reports `scanReports`, waits at `scanGate`, then fails with `scanFailure` or
  // answers `plan` (a plan without moves when none is set).
  std::vector<velmarq::OperationProgress> scanReports;
  Gate* scanGate = nullptr;
  std::exception_ptr scanFailure;
  std::optional<PreparedPlan> plan;

  // execute: the same shape.
  std::vector<velmarq::OperationProgress> executeReports;
  Gate* executeGate = nullptr;
  std::exception_ptr executeFailure;

  // scanTarget.
  std::vector<velmarq::OperationProgress> targetReports;
  Gate* targetGate = nullptr;
  std::exception_ptr targetFailure;
  velmarq::ScanResult targetResult;

  // getTargetIndexInfo: per path; a gate per path holds the answer back.
  std::map<std::string, velmarq::TargetIndexInfo> indexInfo;
  std::map<std::string, Gate*> indexGates;
  std::exception_ptr indexFailure;
  // Reads scripted one by one, for answers late and out of order: while there is one, each call
  // takes the front read, waits at its gate (when it has one) and answers its summary.
  struct IndexRead {
    Gate* gate = nullptr;
    std::optional<velmarq::TargetIndexInfo> info;
  };
  std::deque<IndexRead> indexReads;

  std::vector<ScanCall> scanCalls;
  std::vector<ExecuteCall> executeCalls;
  std::vector<std::string> targetScanCalls;
  std::vector<std::string> indexCalls;
  int stopCalls = 0;
  int cancelCalls = 0;

  // The progress receiver of the operation that runs now (empty when none runs).
  velmarq::ProgressCallback onProgress;
  void report(const velmarq::OperationProgress& progress) const {
    if (onProgress)
      onProgress(progress);
  }
};

class FakeVelmarqService : public VelmarqService {
 public:
  explicit FakeVelmarqService(std::shared_ptr<FakeServiceScript> script)
      : script_(std::move(script)) {}

  QCoro::Task<PreparedPlan> scanAndPlan(std::vector<velmarq::PhotoSource> sources,
                                        std::string targetPath,
                                        velmarq::TargetDateFolderFormat dateFolderFormat,
                                        velmarq::ProgressCallback onProgress) override {
    std::shared_ptr<FakeServiceScript> script = script_;
    script->scanCalls.push_back({sources, targetPath, dateFolderFormat});
    co_await runScripted(script, script->scanReports, script->scanGate, onProgress);
    if (script->scanFailure)
      std::rethrow_exception(script->scanFailure);
    if (script->plan)
      co_return *script->plan;
    PreparedPlan empty;
    empty.targetPath = targetPath;
    co_return empty;
  }

  QCoro::Task<velmarq::ScanResult> scanTarget(std::string targetPath,
                                              velmarq::ProgressCallback onProgress) override {
    std::shared_ptr<FakeServiceScript> script = script_;
    script->targetScanCalls.push_back(targetPath);
    co_await runScripted(script, script->targetReports, script->targetGate, onProgress);
    if (script->targetFailure)
      std::rethrow_exception(script->targetFailure);
    co_return script->targetResult;
  }

  QCoro::Task<void> execute(PreparedPlan plan, std::vector<velmarq::PhotoSource> sources,
                            velmarq::ProgressCallback onProgress) override {
    std::shared_ptr<FakeServiceScript> script = script_;
    script->executeCalls.push_back({plan, sources});
    co_await runScripted(script, script->executeReports, script->executeGate, onProgress);
    if (script->executeFailure)
      std::rethrow_exception(script->executeFailure);
  }

  void stopSourceScan() override { ++script_->stopCalls; }
  void cancelTargetCheck() override { ++script_->cancelCalls; }

  QCoro::Task<std::optional<velmarq::TargetIndexInfo>> getTargetIndexInfo(
      std::string targetPath) override {
    std::shared_ptr<FakeServiceScript> script = script_;
    script->indexCalls.push_back(targetPath);
    if (!script->indexReads.empty()) {
      const FakeServiceScript::IndexRead read = script->indexReads.front();
      script->indexReads.pop_front();
      if (read.gate)
        co_await read.gate->pass();
      co_return read.info;
    }
    auto gate = script->indexGates.find(targetPath);
    if (gate != script->indexGates.end())
      co_await gate->second->pass();
    if (script->indexFailure)
      std::rethrow_exception(script->indexFailure);
    auto info = script->indexInfo.find(targetPath);
    if (info == script->indexInfo.end())
      co_return std::nullopt;
    co_return std::optional<velmarq::TargetIndexInfo>(info->second);
  }

  bool isRemote() const override { return script_->remote; }

 private:
  static QCoro::Task<void> runScripted(std::shared_ptr<FakeServiceScript> script,
                                       std::vector<velmarq::OperationProgress> reports, Gate* gate,
                                       velmarq::ProgressCallback onProgress) {
    script->onProgress = onProgress;
    for (const velmarq::OperationProgress& progress : reports)
      onProgress(progress);
    if (gate)
      co_await gate->pass();
    script->onProgress = nullptr;
  }

  std::shared_ptr<FakeServiceScript> script_;
};

// An environment that passes every call on to the one `target` points to when the call is made,
// so that a test can pick the environment after the factory that hands it on was made.
class SwitchableEnv : public velmarq::Env {
 public:
  explicit SwitchableEnv(const std::shared_ptr<velmarq::Env>& target) : target_(target) {}

  velmarq::FileStatus status(const std::string& path) override { return target_->status(path); }
  velmarq::FileStatus linkStatus(const std::string& path) override {
    return target_->linkStatus(path);
  }
  std::vector<velmarq::DirectoryEntry> listDirectory(const std::string& path,
                                                     velmarq::FolderLink folderLink) override {
    return target_->listDirectory(path, folderLink);
  }
  std::unique_ptr<velmarq::ReadableFile> openForReading(const std::string& path) override {
    return target_->openForReading(path);
  }
  std::unique_ptr<velmarq::WritableFile> openForWriting(const std::string& path,
                                                        velmarq::WriteMode mode,
                                                        uint32_t permissions) override {
    return target_->openForWriting(path, mode, permissions);
  }
  void createDirectories(const std::string& path) override { target_->createDirectories(path); }
  velmarq::RenameResult renameNoReplace(
      const std::string& from, const std::string& to,
      const velmarq::PlaceholderComing& placeholderComing = {}) override {
    return target_->renameNoReplace(from, to, placeholderComing);
  }
  void rename(const std::string& from, const std::string& to) override {
    target_->rename(from, to);
  }
  void syncDirectory(const std::string& path) override { target_->syncDirectory(path); }
  void removeFile(const std::string& path) override { target_->removeFile(path); }
  void removeEmptyDirectory(const std::string& path) override {
    target_->removeEmptyDirectory(path);
  }
  void removeRecursively(const std::string& path) override { target_->removeRecursively(path); }
  std::string realPath(const std::string& path) override { return target_->realPath(path); }
  std::unique_ptr<velmarq::FileLock> tryLockFile(const std::string& path) override {
    return target_->tryLockFile(path);
  }
  velmarq::DateTime now() override { return target_->now(); }

 private:
  const std::shared_ptr<velmarq::Env>& target_;
};

// Hands out fake services (or, when asked, the real remote service) and records each creation.
// Its environment is `env` (the operating system's by default).
class FakeServiceFactory : public ProcessingServiceFactory {
 public:
  explicit FakeServiceFactory(velmarq::Env& env = velmarq::defaultEnv())
      : ProcessingServiceFactory(env) {}

  struct Creation {
    ProcessingMode mode;
    QString agentUrl;
    QString agentToken;
  };

  std::shared_ptr<FakeServiceScript> local = std::make_shared<FakeServiceScript>();
  std::shared_ptr<FakeServiceScript> remote = [] {
    auto script = std::make_shared<FakeServiceScript>();
    script->remote = true;
    return script;
  }();
  // Remote mode gets a real RemoteVelmarqService (for tests against the test agent).
  bool realRemoteService = false;
  // Local mode gets a real LocalVelmarqService with its caches below this folder.
  std::optional<QString> realLocalServiceAppData;

  std::vector<Creation> creations;
  std::vector<QString> clientUrls;

  // The script of the fake services of `mode`.
  FakeServiceScript& script(ProcessingMode mode) {
    return mode == ProcessingMode::local ? *local : *remote;
  }

  std::unique_ptr<VelmarqService> createService(ProcessingMode mode, const QString& agentUrl,
                                                const QString& agentToken) override {
    creations.push_back({mode, agentUrl, agentToken});
    if (mode == ProcessingMode::remote) {
      if (realRemoteService)
        return ProcessingServiceFactory::createService(mode, agentUrl, agentToken);
      // The address is checked as the real remote service checks it.
      AgentClient check(agentUrl, agentToken);
      return std::make_unique<FakeVelmarqService>(remote);
    }
    if (realLocalServiceAppData)
      return ProcessingServiceFactory(env(), realLocalServiceAppData)
          .createService(mode, agentUrl, agentToken);
    return std::make_unique<FakeVelmarqService>(local);
  }

  std::unique_ptr<AgentClient> createAgentClient(const QString& agentUrl,
                                                 const QString& agentToken) override {
    clientUrls.push_back(agentUrl);
    return ProcessingServiceFactory::createAgentClient(agentUrl, agentToken);
  }
};

// The screen's dialogs and notices, answered from a script.
class FakeInventoryPageUi : public InventoryPageUi {
 public:
  struct PickerCall {
    QString clientBaseUrl;
    QString title;
    std::optional<QString> initialPath;
  };

  std::vector<QString> notices;

  // The plan confirmation, the deletion offer and the processing settings dialog fail with this
  // once they were asked for (after their gates), when it is set.
  std::exception_ptr dialogFailure;

  std::vector<PlanConfirmation> confirmations;
  bool confirmAnswer = false;
  Gate* confirmGate = nullptr;
  // Runs while the confirmation dialog is open, before it answers.
  std::function<void(const PlanConfirmation&)> whileConfirming;

  std::vector<QString> deletionOffers;
  bool deletionAnswer = false;
  // Runs while the deletion dialog is open, before it answers.
  std::function<void()> whileDeletionDialogOpen;

  std::vector<AgentConfiguration> settingsDialogs;
  std::optional<AgentConfiguration> settingsAnswer;
  // Holds the processing settings dialog open until the test opens the gate.
  Gate* settingsGate = nullptr;

  std::vector<PickerCall> pickerCalls;
  std::deque<std::optional<QString>> pickerAnswers;
  std::optional<std::string> pickerFailure;

  QCoro::Task<bool> confirmPlan(PlanConfirmation confirmation) override {
    confirmations.push_back(confirmation);
    if (whileConfirming)
      whileConfirming(confirmation);
    if (confirmGate)
      co_await confirmGate->pass();
    if (dialogFailure)
      std::rethrow_exception(dialogFailure);
    co_return confirmAnswer;
  }

  QCoro::Task<bool> offerFolderDeletion(QString folderPath) override {
    deletionOffers.push_back(folderPath);
    if (whileDeletionDialogOpen)
      whileDeletionDialogOpen();
    if (dialogFailure)
      std::rethrow_exception(dialogFailure);
    co_return deletionAnswer;
  }

  QCoro::Task<std::optional<AgentConfiguration>> showAgentSettings(
      AgentConfiguration current) override {
    settingsDialogs.push_back(current);
    if (settingsGate)
      co_await settingsGate->pass();
    if (dialogFailure)
      std::rethrow_exception(dialogFailure);
    co_return settingsAnswer;
  }

  QCoro::Task<std::optional<QString>> pickRemoteDirectory(
      std::unique_ptr<AgentClient> client, QString title,
      std::optional<QString> initialPath) override {
    pickerCalls.push_back({client->baseUrl(), title, initialPath});
    if (pickerFailure)
      throw std::runtime_error(*pickerFailure);
    std::optional<QString> answer;
    if (!pickerAnswers.empty()) {
      answer = pickerAnswers.front();
      pickerAnswers.pop_front();
    }
    co_return answer;
  }

  void showNotice(QString text) override { notices.push_back(text); }
};

class FakeFolderChooser : public FolderChooser {
 public:
  std::deque<std::optional<QString>> answers;
  std::vector<QString> titles;
  std::vector<QString> confirmButtonTexts;
  std::optional<std::string> failure;
  // Holds the chooser open until the test opens the gate.
  Gate* gate = nullptr;

  QCoro::Task<std::optional<QString>> chooseFolder(QString title,
                                                   QString confirmButtonText) override {
    titles.push_back(title);
    confirmButtonTexts.push_back(confirmButtonText);
    if (gate)
      co_await gate->pass();
    if (failure)
      throw std::runtime_error(*failure);
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
};

class FakePackageInfo : public PackageInfoProvider {
 public:
  std::optional<PackageInfo> info;  // none fails

  QCoro::Task<PackageInfo> packageInfo() override {
    if (!info)
      throw std::runtime_error("no package information");
    co_return *info;
  }
};

// Preferences in memory whose reads can be held at a gate; counts the writes that succeeded.
class GatedPreferencesStore : public InMemoryPreferencesStore {
 public:
  using InMemoryPreferencesStore::InMemoryPreferencesStore;

  Gate* readGate = nullptr;
  // Each write waits at the next gate of this queue (taken at the start of the write), if any.
  std::deque<Gate*> writeGates;
  int writes = 0;

  QCoro::Task<std::optional<QString>> readString(QString key) override {
    if (readGate)
      co_await readGate->pass();
    co_return co_await InMemoryPreferencesStore::readString(key);
  }

  QCoro::Task<void> writeString(QString key, QString value) override {
    if (!writeGates.empty()) {
      Gate* gate = writeGates.front();
      writeGates.pop_front();
      co_await gate->pass();
    }
    co_await InMemoryPreferencesStore::writeString(key, value);
    ++writes;
  }
};

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_INVENTORY_PAGE_FAKES_H_
