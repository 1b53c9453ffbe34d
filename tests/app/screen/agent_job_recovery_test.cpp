/*
 * Tests how the inventory screen state, in remote mode, reads the agent's information and looks
 * for an unfinished job on the agent at start-up, then resumes it. ScriptedAgent answers by
 * target: information, the job list, the target index, starting a target scan, and per-job polls
 * taken from queues. storeRemote saves remote-mode settings pointing at an agent. startAgainst
 * starts the screen and waits for the single job-list request plus a condition of each test. The
 * tests compare the status history, the plan, the target scan result and request counts. They also
 * cover the guards that keep an earlier agent's answers, an open dialog or a running request from
 * causing a takeover.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/gate.h"
#include "support/inventory_page_harness.h"
#include "support/processing_settings.h"
#include "support/run_until.h"
#include "support/test_agent.h"
#include "tavrine/screen/inventory_page_state.h"

namespace tavrine {
namespace {

using test_support::CannedReply;
using test_support::configurationFor;
using test_support::finishes;
using test_support::InventoryPageHarness;
using test_support::jobJson;
using test_support::jobTargetOf;
using test_support::jsonReply;
using test_support::kClosedAgentUrl;
using test_support::kLocalStatus;
using test_support::kRemoteStatus;
using test_support::newSource;
using test_support::nextJobSnapshot;
using test_support::progressMember;
using test_support::RecordedRequest;
using test_support::runUntil;
using test_support::targetIndexOfFiveReply;
using test_support::TestAgent;

// ---- Against the test agent: information and job resumption ----

constexpr char kFile[] =
    R"({"path":"/volume1/In/IMG_1.jpg","sourcePath":"/volume1/In","sizeBytes":2048,)"
    R"("modified":"2024-03-01T08:00:00Z","sha256":"ab12","captureDate":"2024-02-29 12:00:00"})";
// A plan entry for a new file; together with the duplicate below, a ready scan reports "1 new
// files and 1 exact duplicates".
constexpr char kNewMove[] =
    R"({"source":"/volume1/In/IMG_1.jpg","destination":"/volume1/Library/2024/IMG_1.jpg",)"
    R"("sha256":"ab12","isDuplicate":false,"sizeBytes":2048})";
// A plan entry marked as an exact duplicate with the same hash, which moves to the duplicates
// folder.
constexpr char kDuplicateMove[] =
    R"({"source":"/volume1/In/IMG_2.jpg","destination":"/volume1/Library/duplicates/IMG_2.jpg",)"
    R"("sha256":"ab12","isDuplicate":true,"sizeBytes":2048})";

// An agent with jobs: it lists `jobs`, answers each job's polls from a queue (repeating the last
// snapshot), and reports a target index.
class ScriptedAgent {
 public:
  ScriptedAgent() {
    agent.setHandler([this](const RecordedRequest& request) { return answer(request); });
  }

  // Matches "METHOD target" exactly, so "GET /v1/jobs" does not count polls of "GET /v1/jobs/j".
  int count(const std::string& methodAndTarget) const {
    int n = 0;
    for (const RecordedRequest& r : agent.requests())
      n += (r.method + " " + r.target).toStdString() == methodAndTarget ? 1 : 0;
    return n;
  }

  TestAgent agent;
  std::vector<QByteArray> jobs;
  std::map<std::string, std::deque<QByteArray>> polls;
  // A different version string is given to a second agent in the address-switch test to tell their
  // answers apart.
  QByteArray info =
      R"({"name":"Tavrine Agent","version":"0.4.8","apiVersion":1,"allowedRoots":["/volume1"],)"
      R"("capabilities":[]})";
  // Any status other than 200 is sent with an error body instead of the information.
  int infoStatus = 200;
  // The information is answered only when the test releases the agent's held replies.
  bool holdInfo = false;
  // Called for every non-GET job request, with the id and action parsed from the target, before
  // the empty reply. Tests use it to swap the job's poll queue to its next state.
  std::function<void(const std::string& jobId, const std::string& action)> onAction;
  // Runs when the job list is asked for, before it is answered.
  std::function<void()> onListJobs;

 private:
  // The checks run in order: the exact "/v1/jobs" and "/v1/jobs/target-scan" targets come before
  // the generic job-target parse. That way, listing jobs is not read as a job poll, and starting a
  // target check gets the id "check-1".
  CannedReply answer(const RecordedRequest& request) {
    const std::string method = request.method.toStdString();
    const std::string target = request.target.toStdString();
    if (target == "/v1/info") {
      CannedReply reply =
          jsonReply(infoStatus == 200 ? info : R"({"error":"Invalid token."})", infoStatus);
      reply.held = holdInfo;
      return reply;
    }
    if (target == "/v1/jobs") {
      if (onListJobs)
        onListJobs();
      // Job entries are joined raw, so an entry the screen cannot read reaches it unchanged.
      QByteArray list = R"({"jobs":[)";
      for (size_t i = 0; i < jobs.size(); ++i)
        list += (i ? "," : "") + jobs[i];
      return jsonReply(list + "]}");
    }
    if (target.starts_with("/v1/target-index?"))
      return targetIndexOfFiveReply();
    if (target == "/v1/jobs/target-scan")
      return jsonReply(R"({"id":"check-1"})");
    const auto [id, action] = jobTargetOf(target);
    if (method == "GET")
      return nextJobSnapshot(polls, id);
    if (onAction)
      onAction(id, action);
    return jsonReply("{}");
  }
};

// A job summary with a fixed creation time and the same target library that storeRemote stores.
// `extra` adds members such as results or progress.
QByteArray job(const std::string& id, const std::string& type, const std::string& state,
               const std::string& extra = "") {
  return jobJson(id, type, state, "2024-03-07T10:15:00Z", "/volume1/Library", extra);
}

// A harness whose stored settings are remote mode against `agent`, with a remote source and
// target, and which makes real remote services.
void storeRemote(InventoryPageHarness& h, const QString& agentUrl) {
  // Makes the harness build real remote services, so requests reach the test agent.
  h.factory->realRemoteService = true;
  AppSettings settings;
  settings.processingMode = ProcessingMode::remote;
  settings.agentUrl = agentUrl.toStdString();
  settings.remoteWorkspace.sources = {newSource("/volume1/In")};
  settings.remoteWorkspace.targetPath = "/volume1/Library";
  h.store(settings);
  h.storeToken(QStringLiteral("secret"));
}

// Starts the screen against the agent and waits until it has asked for jobs and `done` holds.
InventoryPageState& startAgainst(InventoryPageHarness& h, ScriptedAgent& scripted,
                                 const std::function<bool(InventoryPageState&)>& done) {
  storeRemote(h, scripted.agent.baseUrl());
  InventoryPageState& state = h.start();
  // A failed wait is reported without stopping the test, and the state is returned either way.
  EXPECT_TRUE(runUntil([&]() { return scripted.count("GET /v1/jobs") == 1 && done(*h.state); }));
  return state;
}

// Lets the event loop run a little, for answers that must not change anything.
void settle() {
  // The condition never holds, so this just runs the event loop for 50 ms.
  runUntil([] { return false; }, std::chrono::milliseconds(50));
}

TEST(InventoryPageAgent, ReadsTheAgentsInformationAndKeepsNoneOnFailure) {
  ScriptedAgent scripted;
  InventoryPageHarness h;
  InventoryPageState& state =
      startAgainst(h, scripted, [](InventoryPageState& s) { return s.agentInfo().has_value(); });

  ASSERT_TRUE(state.agentInfo());
  EXPECT_EQ(state.agentInfo()->name, "Tavrine Agent");
  EXPECT_EQ(state.agentInfo()->version, "0.4.8");
  // The start-up reads the index summary, then the information, then looks for jobs.
  std::vector<QByteArray> targets;
  for (const RecordedRequest& request : scripted.agent.requests())
    targets.push_back(request.target);
  // The information request is second, and it carries the stored token as a bearer authorization
  // header.
  EXPECT_EQ(targets, (std::vector<QByteArray>{"/v1/target-index?path=%2Fvolume1%2FLibrary",
                                              "/v1/info", "/v1/jobs"}));
  EXPECT_EQ(scripted.agent.requests()[1].header("authorization"),
            std::optional<QByteArray>("Bearer secret"));
  EXPECT_FALSE(state.status());

  // Confirming the settings clears the information, then reads it again: now refused.
  scripted.infoStatus = 401;
  h.ui.settingsAnswer =
      configurationFor(ProcessingMode::remote, scripted.agent.baseUrl(), QStringLiteral("new"));
  ASSERT_TRUE(finishes(state.configureProcessing()));
  EXPECT_FALSE(state.agentInfo());
  EXPECT_EQ(scripted.count("GET /v1/info"), 2);
  EXPECT_EQ(state.status(), kRemoteStatus);
}

// The information of the agent at the earlier address, asked for at start-up, answers after the
// user switched to another address, before or after that agent's own answer: it is never shown.
TEST(InventoryPageAgent, TheInformationOfAnEarlierAgentAddressIsNeverShown) {
  // Both agents hold their information replies until released. Start-up asks the earlier address,
  // then reconfiguring switches to the later one. The replies are then released in either order.
  // The screen must end with the later agent's version and never show the earlier one's.
  for (const bool earlierAnswersFirst : {false, true}) {
    SCOPED_TRACE(earlierAnswersFirst ? "the earlier agent answers first"
                                     : "the later agent answers first");
    ScriptedAgent earlier;
    earlier.holdInfo = true;
    ScriptedAgent later;
    later.holdInfo = true;
    later.info = R"({"name":"Tavrine Agent","version":"0.5.0","apiVersion":1,)"
                 R"("allowedRoots":["/volume1"],"capabilities":[]})";
    InventoryPageHarness h;
    storeRemote(h, earlier.agent.baseUrl());
    InventoryPageState& state = h.create();
    QCoro::Task<void> restoring = state.restoreSettings();
    ASSERT_TRUE(runUntil([&]() { return earlier.agent.heldCount() == 1; }));

    h.ui.settingsAnswer =
        configurationFor(ProcessingMode::remote, later.agent.baseUrl(), QStringLiteral("secret"));
    QCoro::Task<void> configuring = state.configureProcessing();
    ASSERT_TRUE(runUntil([&]() { return later.agent.heldCount() == 1; }));
    ScriptedAgent& first = earlierAnswersFirst ? earlier : later;
    ScriptedAgent& second = earlierAnswersFirst ? later : earlier;
    QCoro::Task<void>& firstDone = earlierAnswersFirst ? restoring : configuring;
    QCoro::Task<void>& secondDone = earlierAnswersFirst ? configuring : restoring;
    first.agent.releaseHeld();
    ASSERT_TRUE(finishes(std::move(firstDone)));
    if (earlierAnswersFirst) {
      // The earlier agent's answer has arrived, but the later one's has not, so nothing may be
      // shown yet.
      EXPECT_FALSE(state.agentInfo());
    }
    second.agent.releaseHeld();
    ASSERT_TRUE(finishes(std::move(secondDone)));

    ASSERT_TRUE(state.agentInfo());
    EXPECT_EQ(state.agentInfo()->version, "0.5.0");
    EXPECT_EQ(state.agentUrl(), later.agent.baseUrl());
  }
}

// Nothing listens at the closed address, so the job search fails. The status names the address, no
// information is kept, the screen is not busy and no notice is raised.
TEST(InventoryPageAgent, AnUnreachableAgentAtStartUp) {
  InventoryPageHarness h;
  storeRemote(h, kClosedAgentUrl);
  InventoryPageState& state = h.start();
  ASSERT_TRUE(runUntil([&]() { return state.status().has_value(); }));

  EXPECT_FALSE(state.agentInfo());
  EXPECT_TRUE(
      state.status()->startsWith(QStringLiteral("Could not resume the remote agent task: ")))
      << state.status()->toStdString();
  EXPECT_TRUE(state.status()->contains(QStringLiteral("127.0.0.1:1")));
  EXPECT_FALSE(state.busy());
  EXPECT_TRUE(h.ui.notices.empty());
}

// With an empty job list, no status is ever set and the job list is the last request, so no job is
// polled.
TEST(InventoryPageAgent, NoJobForTheTargetChangesNothing) {
  ScriptedAgent scripted;
  InventoryPageHarness h;
  InventoryPageState& state =
      startAgainst(h, scripted, [](InventoryPageState& s) { return !s.busy(); });
  settle();
  EXPECT_TRUE(h.statusHistory().empty());
  EXPECT_FALSE(state.busy());
  EXPECT_EQ(scripted.agent.requests().back().target, "/v1/jobs");
  EXPECT_FALSE(state.plan());
}

TEST(InventoryPageAgent, ResumingJobsFoundAtStartUp) {
  // Complete results for a ready scan: the scan files, a plan with one new file and one duplicate,
  // and a target index summary of 1200 files.
  const std::string readyResults = std::string(R"("scanResult":{"files":[)") + kFile +
                                   R"(]},"plan":[)" + kNewMove + "," + kDuplicateMove +
                                   R"(],"targetIndex":{"lastUpdated":"2024-03-07T09:00:00Z",)"
                                   R"("fileCount":1200})";
  // Each case gives the job summary found at start-up, the snapshots its polls return, the
  // statuses expected in order, and whether a plan or a target scan result is taken over.
  struct Case {
    const char* name;
    QByteArray found;
    std::deque<QByteArray> polls;
    std::vector<const char*> statuses;
    bool planTaken;
    bool targetResultTaken;
  };
  const Case cases[] = {
      {"a scan that became ready while closed",
       job("j", "scanAndPlan", "ready"),
       {job("j", "scanAndPlan", "ready", readyResults)},
       {"The remote scan finished while the app was closed. Loading the results…",
        "Remote scan complete: 1 new files and 1 exact duplicates found. Review the results to "
        "continue."},
       true,
       false},
      {"a ready scan without its results",
       job("j", "scanAndPlan", "ready"),
       {job("j", "scanAndPlan", "ready", R"("plan":[])")},
       {"The remote scan finished while the app was closed. Loading the results…",
        "Could not resume the remote agent task: Bad state: The recovered scan has incomplete "
        "results."},
       false,
       false},
      {"an execution that completed",
       job("j", "scanAndPlan", "executing"),
       {job("j", "scanAndPlan", "completed",
            progressMember("Moving files", 2, 2) + R"(,"plan":[)" + kNewMove + "," +
                kDuplicateMove + "]")},
       {"Reconnected to the agent. Files are still being moved…",
        "2 files were moved successfully while the app was closed."},
       false,
       false},
      {"a running scan that fails",
       job("j", "scanAndPlan", "running"),
       {job("j", "scanAndPlan", "failed", R"("error":"Disk full.")")},
       {"Reconnected to the agent. The source scan is still running…",
        "Could not resume the remote agent task: Bad state: Disk full."},
       false,
       false},
      {"a running scan that is cancelled",
       job("j", "scanAndPlan", "running"),
       {job("j", "scanAndPlan", "cancelled")},
       {"Reconnected to the agent. The source scan is still running…",
        "Could not resume the remote agent task: Agent job cancelled."},
       false,
       false},
      {"a target index refresh",
       job("j", "targetScan", "running"),
       {job("j", "targetScan", "running", progressMember("Checking target library", 1, 2)),
        job("j", "targetScan", "completed",
            std::string(R"("scanResult":{"files":[)") + kFile +
                R"(],"organizedTargetFiles":2},"targetIndex":{"lastUpdated":)"
                R"("2024-03-07T09:00:00Z","fileCount":3})")},
       {"Reconnected to the agent. The target index refresh is still running…",
        "The target index refresh completed on the remote agent."},
       false,
       true},
      {"a job of another type",
       job("j", "organize", "running"),
       {job("j", "organize", "completed")},
       {"Reconnected to the running agent task…",
        "0 files were moved successfully while the app was closed."},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAgent scripted;
    scripted.jobs = {c.found};
    scripted.polls["j"] = c.polls;
    InventoryPageHarness h;
    std::vector<QString> expected;
    for (const char* status : c.statuses)
      expected.push_back(QString::fromUtf8(status));
    // Waits until every expected status has appeared and the screen is idle again.
    InventoryPageState& state = startAgainst(h, scripted, [&](InventoryPageState& s) {
      return h.statusHistory().size() >= expected.size() && !s.busy();
    });
    EXPECT_EQ(h.statusHistory(), expected);
    EXPECT_EQ(state.plan().has_value(), c.planTaken);
    EXPECT_EQ(state.targetScanResult().has_value(), c.targetResultTaken);
    EXPECT_EQ(state.targetPath(), QStringLiteral("/volume1/Library"));
    EXPECT_TRUE(h.ui.notices.empty());
    if (c.planTaken) {
      EXPECT_EQ(state.plan()->agentJobId, "j");
      EXPECT_EQ(state.plan()->targetPath, "/volume1/Library");
      EXPECT_EQ(state.moves().size(), 2u);
      ASSERT_TRUE(state.targetIndexInfo());
      EXPECT_EQ(state.targetIndexInfo()->fileCount, 1200);
    }
    if (c.targetResultTaken) {
      EXPECT_EQ(state.targetScanResult()->organizedTargetFiles, 2);
      ASSERT_TRUE(state.targetIndexInfo());
      EXPECT_EQ(state.targetIndexInfo()->fileCount, 3);
    }
  }
}

// A plan taken over from a ready job goes straight to one confirmation. Executing it posts execute
// on the same job "j" without starting a new scan-and-plan. The onAction hook then makes the job's
// polls report completion.
TEST(InventoryPageAgent, ATakenOverPlanGoesStraightToConfirmationAndExecutesTheSameJob) {
  ScriptedAgent scripted;
  scripted.jobs = {job("j", "scanAndPlan", "ready")};
  scripted.polls["j"] = {
      job("j", "scanAndPlan", "ready",
          std::string(R"("scanResult":{"files":[)") + kFile + R"(]},"plan":[)" + kNewMove + "]")};
  scripted.onAction = [&](const std::string& id, const std::string& action) {
    if (action == "execute")
      scripted.polls[id] = {job(id, "scanAndPlan", "completed")};
  };
  InventoryPageHarness h;
  InventoryPageState& state = startAgainst(
      h, scripted, [](InventoryPageState& s) { return s.plan().has_value() && !s.busy(); });
  ASSERT_TRUE(state.plan());
  h.ui.confirmAnswer = true;

  ASSERT_TRUE(finishes(state.moveToTarget()));

  EXPECT_EQ(h.ui.confirmations.size(), 1u);
  EXPECT_EQ(scripted.count("POST /v1/jobs/scan-and-plan"), 0);
  EXPECT_EQ(scripted.count("POST /v1/jobs/j/execute"), 1);
  EXPECT_EQ(state.status(), QStringLiteral("1 files moved successfully. Run a new scan."));
  EXPECT_FALSE(state.plan());
}

TEST(InventoryPageAgent, TheStopControlActsOnAResumedJob) {
  ScriptedAgent scripted;
  scripted.jobs = {job("j", "scanAndPlan", "running")};
  // The job keeps reporting progress while running, so the stop control appears.
  scripted.polls["j"] = {
      job("j", "scanAndPlan", "running", progressMember("Hashing source files", 1, 3))};
  // Stopping turns the job ready with partial results flagged as stopped, which the screen takes
  // over as a plan.
  scripted.onAction = [&](const std::string& id, const std::string& action) {
    if (action == "stop")
      scripted.polls[id] = {job(id, "scanAndPlan", "ready",
                                std::string(R"("scanResult":{"files":[)") + kFile +
                                    R"(],"wasStopped":true},"plan":[)" + kNewMove + "]")};
  };
  InventoryPageHarness h;
  storeRemote(h, scripted.agent.baseUrl());
  InventoryPageState& state = h.create();
  state.initState();
  ASSERT_TRUE(runUntil([&]() { return state.stopControlVisible(); }));

  state.stopAndReview();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));

  EXPECT_EQ(scripted.count("POST /v1/jobs/j/stop"), 1);
  ASSERT_TRUE(state.plan());
  EXPECT_TRUE(state.scanResult()->wasStopped);
  EXPECT_EQ(state.status(), QStringLiteral("Remote scan complete: 1 new files and 0 exact "
                                           "duplicates found. Review the results to continue."));
}

// The settings dialog is opened while the job list is being asked for and is held open by the
// gate. No job poll may happen while it is open. Choosing local mode afterwards leaves no plan
// taken over from the agent.
TEST(InventoryPageAgent, AJobFoundWhileTheSettingsDialogIsOpenIsNotTakenOver) {
  ScriptedAgent scripted;
  scripted.jobs = {job("j", "scanAndPlan", "ready")};
  scripted.polls["j"] = {
      job("j", "scanAndPlan", "ready",
          std::string(R"("scanResult":{"files":[)") + kFile + R"(]},"plan":[)" + kNewMove + "]")};
  InventoryPageHarness h;
  test_support::Gate dialogOpen;
  h.ui.settingsGate = &dialogOpen;
  h.ui.settingsAnswer = configurationFor(ProcessingMode::local);
  // The user opens the processing settings while the search for an unfinished job still runs.
  scripted.onListJobs = [&]() { h.state->configureProcessing(); };
  storeRemote(h, scripted.agent.baseUrl());
  InventoryPageState& state = h.create();
  state.initState();
  ASSERT_TRUE(runUntil([&]() { return scripted.count("GET /v1/jobs") == 1; }));
  settle();
  EXPECT_FALSE(state.busy());
  EXPECT_EQ(scripted.count("GET /v1/jobs/j"), 0);

  dialogOpen.open();
  ASSERT_TRUE(runUntil([&]() { return state.status() == kLocalStatus; }));
  settle();
  EXPECT_EQ(state.processingMode(), ProcessingMode::local);
  EXPECT_FALSE(state.plan());
  EXPECT_FALSE(state.busy());
}

// The folder browser is opened and cancelled while the job list is being asked for. The job is
// still taken over afterwards. An unreadable job entry instead reports the failed search. The wait
// skips the intermediate "The remote scan finished" status.
TEST(InventoryPageAgent, ABrowserOpenedAndCancelledDuringTheSearchLeavesTheJobToBeTakenOver) {
  struct Case {
    const char* name;
    QByteArray found;
    const char* status;
  };
  const Case cases[] = {
      {"a ready scan", job("j", "scanAndPlan", "ready"),
       "Remote scan complete: 1 new files and 0 exact duplicates found. Review the results to "
       "continue."},
      // A job list the screen cannot read: the failed search is reported.
      {"a failed search", QByteArray("{\"id\":1}"), "Could not resume the remote agent task: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAgent scripted;
    scripted.jobs = {c.found};
    scripted.polls["j"] = {
        job("j", "scanAndPlan", "ready",
            std::string(R"("scanResult":{"files":[)") + kFile + R"(]},"plan":[)" + kNewMove + "]")};
    InventoryPageHarness h;
    // The user opens the remote folder browser and closes it without a folder while the search
    // for an unfinished job still runs.
    scripted.onListJobs = [&]() { h.state->addSource(); };
    InventoryPageState& state = startAgainst(h, scripted, [&](InventoryPageState& s) {
      return s.status().has_value() && !s.busy() &&
             !s.status()->startsWith(QStringLiteral("The remote scan finished"));
    });
    EXPECT_EQ(h.ui.pickerCalls.size(), 1u);
    ASSERT_TRUE(state.status());
    EXPECT_TRUE(state.status()->startsWith(QString::fromUtf8(c.status)))
        << state.status()->toStdString();
  }
}

// While a target check ("check-1") runs, asking to resume makes no new job-list request.
// Cancelling then posts cancel to that job and reports the cancellation without a notice.
TEST(InventoryPageAgent, ResumingDoesNothingWhileARequestRuns) {
  ScriptedAgent scripted;
  scripted.polls["check-1"] = {
      job("check-1", "targetScan", "running", progressMember("Discovering target files", 1))};
  scripted.onAction = [&](const std::string& id, const std::string& action) {
    if (action == "cancel")
      scripted.polls[id] = {job(id, "targetScan", "cancelled")};
  };
  InventoryPageHarness h;
  InventoryPageState& state =
      startAgainst(h, scripted, [](InventoryPageState& s) { return !s.busy(); });
  settle();

  state.scanTargetForDuplicates();
  ASSERT_TRUE(runUntil([&]() { return state.cancelControlVisible(); }));
  ASSERT_TRUE(finishes(state.resumeRemoteAgentJob()));
  EXPECT_EQ(scripted.count("GET /v1/jobs"), 1);

  state.cancelTargetCheck();
  ASSERT_TRUE(runUntil([&]() { return !state.busy(); }));
  EXPECT_EQ(scripted.count("POST /v1/jobs/check-1/cancel"), 1);
  EXPECT_EQ(state.status(), QStringLiteral("Target duplicate scan cancelled."));
  EXPECT_TRUE(h.ui.notices.empty());
}

}  // namespace
}  // namespace tavrine
