/*
 * Tests RemoteVelmarqService against fake agents that record every HTTP request, checking the
 * capability gates, the exact request sequence and the shapes of the job results. TestAgent serves
 * either queued replies or a handler. ScriptedAgent builds on it: it hands out fixed job ids,
 * answers each poll from a per-job queue of snapshots, and lets a test swap that queue when an
 * execute, stop or cancel request arrives. ProgressLog records each progress report and whether it
 * ran on the application thread, and it can press stop or cancel from inside a report. Several
 * tests check activeJobId after a run to show the service no longer holds a job.
 */
#include "tavrine/services/remote_velmarq_service.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/task_helpers.h"
#include "support/test_agent.h"
#include "tavrine/agent/agent_errors.h"
#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using test_support::CannedReply;
using test_support::errorTextOf;
using test_support::jobJson;
using test_support::jobTargetOf;
using test_support::jsonReply;
using test_support::nextJobSnapshot;
using test_support::progressMember;
using test_support::RecordedRequest;
using test_support::targetIndexOfFiveReply;
using test_support::TestAgent;
using test_support::waitForTask;
using velmarq::OperationProgress;
using velmarq::ParentFolderDateMode;
using velmarq::PhotoSource;
using velmarq::SourceOrganizationMode;

// Expected gate messages, one per missing capability, in the order missingCapabilityMessage checks
// them.
constexpr char kMessage1[] =
    "The remote agent is too old for configurable target folder formats. Install Tavrine Agent "
    "0.4.2 or newer.";
constexpr char kMessage2[] =
    "The remote agent is too old for event folder organization. Install Tavrine Agent 0.4.5 or "
    "newer.";
constexpr char kMessage3[] =
    "The remote agent is too old for safe duplicate folder planning. Install Tavrine Agent 0.4.6 "
    "or newer.";
constexpr char kMessage4[] =
    "The remote agent is too old for the current event folder date rules. Install Tavrine Agent "
    "0.4.8 or newer.";

// Every capability a current agent advertises; tests build older agents by removing entries with
// without().
const std::vector<std::string> kAllCapabilities = {
    kCapabilityTargetDateFolderHierarchy, kCapabilitySourceOrganizationModes,
    kCapabilityCanonicalDuplicateFolders, kCapabilityEventFolderDatePolicy};

PhotoSource source(const std::string& path, SourceOrganizationMode mode) {
  return PhotoSource{path, false, mode, ParentFolderDateMode::keepExisting};
}

// Takes the list by value and erases every entry equal to one in missing, so
// without(kAllCapabilities, {kCapabilityEventFolderDatePolicy}) leaves the other three in their
// original order.
std::vector<std::string> without(std::vector<std::string> capabilities,
                                 const std::vector<std::string>& missing) {
  std::erase_if(capabilities, [&](const std::string& c) {
    return std::find(missing.begin(), missing.end(), c) != missing.end();
  });
  return capabilities;
}

// The cases pin the gate order: the date-hierarchy gate fires even with no capabilities at all;
// the event-folder gate fires only when an eventFolders source is present; the duplicate-folder
// gate fires for dated sources; and the event-date gate again needs eventFolders. For example,
// with the duplicate and organization capabilities both missing, events yields kMessage2, so the
// event gate runs before the duplicate gate.
TEST(RemoteCapabilityGates, TestsTheGatesInOrder) {
  const std::vector<PhotoSource> dated = {
      source("/a", SourceOrganizationMode::captureDate),
      source("/b", SourceOrganizationMode::preserveFolderStructure)};
  const std::vector<PhotoSource> events = {source("/a", SourceOrganizationMode::captureDate),
                                           source("/e", SourceOrganizationMode::eventFolders)};
  struct Case {
    std::vector<std::string> capabilities;
    std::vector<PhotoSource> sources;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {kAllCapabilities, events, std::nullopt},
      {kAllCapabilities, {}, std::nullopt},
      {without(kAllCapabilities, {kCapabilityTargetDateFolderHierarchy}), dated, kMessage1},
      {without(kAllCapabilities, {kCapabilityTargetDateFolderHierarchy}), events, kMessage1},
      {without(kAllCapabilities,
               {kCapabilitySourceOrganizationModes, kCapabilityEventFolderDatePolicy}),
       dated, std::nullopt},
      {without(kAllCapabilities,
               {kCapabilitySourceOrganizationModes, kCapabilityEventFolderDatePolicy}),
       events, kMessage2},
      {without(kAllCapabilities,
               {kCapabilityTargetDateFolderHierarchy, kCapabilityCanonicalDuplicateFolders}),
       events, kMessage1},
      {without(kAllCapabilities, {kCapabilityCanonicalDuplicateFolders}), dated, kMessage3},
      {without(kAllCapabilities,
               {kCapabilityCanonicalDuplicateFolders, kCapabilitySourceOrganizationModes}),
       events, kMessage2},
      {without(kAllCapabilities, {kCapabilityEventFolderDatePolicy}), events, kMessage4},
      {without(kAllCapabilities, {kCapabilityEventFolderDatePolicy}), dated, std::nullopt},
      {{}, dated, kMessage1},
      // Exact string equality: near misses count as missing.
      {{"target-date-folder-hierarchy-v1", "TARGET-DATE-FOLDER-HIERARCHY-V2",
        kCapabilityCanonicalDuplicateFolders},
       dated,
       kMessage1},
      {{kCapabilityTargetDateFolderHierarchy, "canonical-duplicate-folders-v1 "}, dated, kMessage3},
  };
  // The running index names the failing case in the SCOPED_TRACE output.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    EXPECT_EQ(missingCapabilityMessage(c.capabilities, c.sources), c.expected);
  }
}

// Quotes each capability and puts a comma before every one but the first, so {"a","b"} becomes
// "a","b" inside the capabilities array; an empty list gives an empty array.
QByteArray infoReply(const std::vector<std::string>& capabilities) {
  std::string list;
  for (const std::string& c : capabilities)
    list += (list.empty() ? "\"" : ",\"") + c + "\"";
  return QByteArray::fromStdString(
      R"({"name":"Tavrine Agent","version":"0.4.8","apiVersion":1,"allowedRoots":["/"],)"
      R"("capabilities":[)" +
      list + "]}");
}

// Joins the requests as "METHOD target" with " | ", so a single string comparison checks the whole
// request sequence and its order.
std::string targets(const TestAgent& agent) {
  std::string text;
  for (const RecordedRequest& r : agent.requests()) {
    if (!text.empty())
      text += " | ";
    text += r.method.toStdString() + " " + r.target.toStdString();
  }
  return text;
}

// Each service gets its own AgentClient aimed at the fake agent's base URL.
std::unique_ptr<RemoteVelmarqService> serviceFor(const TestAgent& agent) {
  return std::make_unique<RemoteVelmarqService>(
      std::make_unique<AgentClient>(agent.baseUrl(), "token"));
}

// The agent lacks only the event-date capability and the source uses event folders, so the plan
// fails after the info request alone and no job is created.
TEST(RemoteVelmarqService, RefusesAPlanBeforeAnyJobExists) {
  TestAgent agent;
  agent.enqueue(
      jsonReply(infoReply(without(kAllCapabilities, {kCapabilityEventFolderDatePolicy}))));
  auto service = serviceFor(agent);
  EXPECT_TRUE(service->isRemote());
  EXPECT_EQ(
      errorTextOf(service->scanAndPlan({source("/e", SourceOrganizationMode::eventFolders)}, "/t",
                                       velmarq::TargetDateFolderFormat::yearMonthDay, nullptr)),
      std::string("Bad state: ") + kMessage4);
  EXPECT_EQ(targets(agent), "GET /v1/info");
}

// The handler answers 500 to anything but the info request, so a stray stop or cancel request
// would show up both in the request list and as a different error.
TEST(RemoteVelmarqService, StopAndCancelBeforeAJobExistsSendNothing) {
  TestAgent agent;
  auto service = serviceFor(agent);
  // Stop and cancel are pressed while the information request is still unanswered.
  bool pressedWhileAsking = false;
  agent.setHandler([&](const RecordedRequest& request) {
    if (request.target != "/v1/info")
      return jsonReply(R"({"error":"Nothing may be sent before a job exists."})", 500);
    // Both presses happen before any job id exists, so the service has nothing to address; the
    // empty capability list then fails the first gate.
    service->stopSourceScan();
    service->cancelTargetCheck();
    pressedWhileAsking = true;
    return jsonReply(infoReply({}));
  });
  EXPECT_EQ(
      errorTextOf(service->scanAndPlan({source("/a", SourceOrganizationMode::captureDate)}, "/t",
                                       velmarq::TargetDateFolderFormat::yearMonthDay, nullptr)),
      std::string("Bad state: ") + kMessage1);
  EXPECT_TRUE(pressedWhileAsking);
  EXPECT_FALSE(service->activeJobId());
  EXPECT_EQ(targets(agent), "GET /v1/info");
}

// A default PreparedPlan has no agentJobId, and execute rejects it before touching the network.
TEST(RemoteVelmarqService, ExecuteWithoutAnAgentJobIdSendsNothing) {
  TestAgent agent;
  auto service = serviceFor(agent);
  EXPECT_EQ(errorTextOf(service->execute(PreparedPlan{}, {}, nullptr)),
            "Bad state: Remote move plan has no agent job id.");
  EXPECT_TRUE(agent.requests().empty());
}

constexpr char kFile[] =
    R"({"path":"/Photos/IMG_1.jpg","sourcePath":"/Photos","sizeBytes":2048,)"
    R"("modified":"2024-03-01T08:00:00Z","sha256":"ab12","captureDate":"2024-02-29 12:00:00"})";
constexpr char kMove[] =
    R"({"source":"/Photos/IMG_1.jpg","destination":"/Library/2024/2024-02/2024-02-29/IMG_1.jpg",)"
    R"("sha256":"ab12","isDuplicate":false,"sizeBytes":2048})";

QByteArray job(const std::string& id, const std::string& type, const std::string& state,
               const std::string& extra = "") {
  return jobJson(id, type, state, "2024-03-07T10:15:00Z", "/Agent/Library", extra);
}

// An agent that runs jobs by a script: each job answers its polls from a queue of snapshots and
// repeats the last one when the queue runs dry; start, execute, stop and cancel requests put new
// snapshots in place.
class ScriptedAgent {
 public:
  // The handler captures this, so every answer reads this object's polls and callbacks at the
  // moment the request arrives.
  ScriptedAgent() {
    agent.setHandler([this](const RecordedRequest& request) { return answer(request); });
  }

  TestAgent agent;
  // Keyed by job id; tests replace a job's queue from the callbacks below so that the next poll
  // sees the new state.
  std::map<std::string, std::deque<QByteArray>> polls;
  // Each callback runs with the job id as soon as the matching POST arrives, before the reply is
  // sent; an unset callback is skipped.
  std::function<void(const std::string&jobId)> onExecute, onStop, onCancel;

 private:
  // Fixed routes come first: info always advertises all capabilities, and the two job-creating
  // POSTs return "plan-1" or "check-1" whatever their body says.
  CannedReply answer(const RecordedRequest& request) {
    const std::string method = request.method.toStdString();
    const std::string target = request.target.toStdString();
    if (target == "/v1/info")
      return jsonReply(infoReply(kAllCapabilities));
    if (target == "/v1/jobs/scan-and-plan")
      return jsonReply(R"({"id":"plan-1"})");
    if (target == "/v1/jobs/target-scan")
      return jsonReply(R"({"id":"check-1"})");
    // rfind with position 0 is a prefix test, so any query string on the target-index path gets
    // the five-file reply.
    if (target.rfind("/v1/target-index?", 0) == 0)
      return targetIndexOfFiveReply();
    // Any other target is a job URL split into its id and action; a GET on it is a poll.
    const auto [id, action] = jobTargetOf(target);
    if (method == "GET")
      return nextJobSnapshot(polls, id);
    // Because the snapshot swap happens on arrival, the service's next poll already sees the new
    // state even while the stop or cancel reply is still delayed.
    if (action == "execute" && onExecute)
      onExecute(id);
    if (action == "stop" && onStop)
      onStop(id);
    if (action == "cancel" && onCancel)
      onCancel(id);
    CannedReply reply = jsonReply("{}");
    // Stop and cancel answer late: the followed wait must not depend on their replies.
    if (action != "execute")
      reply.delay = std::chrono::milliseconds(700);
    return reply;
  }
};

// Collects reports for one operation; allOnUiThread turns false for good once any report arrives
// off qApp's thread.
struct ProgressLog {
  std::vector<OperationProgress> reports;
  bool allOnUiThread = true;
  std::function<void(const OperationProgress&)> also;
  velmarq::ProgressCallback callback() {
    // The callback captures this, so the log must outlive the task; each test waits for the task
    // inside the log's scope.
    return [this](const OperationProgress& p) {
      allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
      reports.push_back(p);
      // Runs after the report is recorded, which lets tests stop or cancel from within a progress
      // update.
      if (also)
        also(p);
    };
  }
  std::vector<std::string> phases() const {
    std::vector<std::string> result;
    for (const auto& p : reports)
      result.push_back(p.phase);
    return result;
  }
};

// Scan and plan with a stop, execution, and a target check, end to end against the agent.
TEST(RemoteVelmarqService, RunsAScanPlanExecuteAndTargetCheckCycle) {
  ScriptedAgent scripted;
  // The stopped result carries one file marked wasStopped, one move and target-index info with
  // 1200 files.
  const std::string stoppedResult =
      std::string(R"("scanResult":{"files":[)") + kFile + R"(],"wasStopped":true},"plan":[)" +
      kMove + R"(],"targetIndex":{"lastUpdated":"2024-03-07T09:00:00Z","fileCount":1200})";
  // The running snapshot repeats on every poll until the stop callback replaces it.
  scripted.polls["plan-1"] = {
      job("plan-1", "scanAndPlan", "running", progressMember("Hashing source files", 1, 4))};
  // A "ready" snapshot ends a scan-and-plan wait, so the stop makes the next poll return the
  // finished plan.
  scripted.onStop = [&](const std::string& id) {
    scripted.polls[id] = {job(id, "scanAndPlan", "ready",
                              progressMember("Scan stopped", 1, 4) + "," + stoppedResult)};
  };
  // Two snapshots, so execute polls twice: executing at 0 of 1, then completed at 1 of 1.
  scripted.onExecute = [&](const std::string& id) {
    scripted.polls[id] = {
        job(id, "scanAndPlan", "executing", progressMember("Moving files", 0, 1)),
        job(id, "scanAndPlan", "completed", progressMember("Moving files", 1, 1))};
  };
  auto service = serviceFor(scripted.agent);

  // Scan and plan; stop is pressed when the hashing phase shows.
  ProgressLog planLog;
  // The first poll reports the hashing phase and triggers one stop; the next poll already shows
  // "Scan stopped", so exactly one stop request goes out.
  planLog.also = [&service](const OperationProgress& p) {
    if (p.phase == "Hashing source files")
      service->stopSourceScan();
  };
  const std::vector<PhotoSource> sources = {
      source("/Photos", SourceOrganizationMode::eventFolders)};
  const PreparedPlan plan = waitForTask(service->scanAndPlan(
      sources, "/Library", velmarq::TargetDateFolderFormat::yearDayMonth, planLog.callback()));
  EXPECT_EQ(plan.agentJobId, "plan-1");
  EXPECT_EQ(plan.targetPath, "/Library");  // the argument, not the job's target path
  EXPECT_TRUE(plan.scanResult.wasStopped);
  ASSERT_EQ(plan.scanResult.files.size(), 1u);
  EXPECT_EQ(plan.scanResult.files[0].captureDate, velmarq::DateTime::local(2024, 2, 29, 12));
  ASSERT_EQ(plan.moves.size(), 1u);
  EXPECT_EQ(plan.moves[0].destination, "/Library/2024/2024-02/2024-02-29/IMG_1.jpg");
  // The index timestamp ends in Z, so it is read as UTC, unlike the file's zoneless capture date.
  EXPECT_EQ(plan.targetIndexInfo,
            (velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 3, 7, 9), 1200}));
  EXPECT_EQ(planLog.phases(), (std::vector<std::string>{"Hashing source files", "Scan stopped"}));
  EXPECT_TRUE(planLog.allOnUiThread);
  // The active job is cleared once the plan is ready, even though the agent keeps the job for
  // execute.
  EXPECT_FALSE(service->activeJobId());

  // Execute the same job.
  ProgressLog executeLog;
  waitForTask(service->execute(plan, {}, executeLog.callback()));
  EXPECT_EQ(executeLog.phases(), (std::vector<std::string>{"Moving files", "Moving files"}));
  EXPECT_EQ(executeLog.reports.back().processed, 1);
  EXPECT_TRUE(executeLog.allOnUiThread);
  EXPECT_FALSE(service->activeJobId());

  // The request percent-encodes the path (%2FLibrary), and the reply's five files and 11:00 UTC
  // timestamp come from the canned target-index reply.
  EXPECT_EQ(waitForTask(service->getTargetIndexInfo("/Library")),
            (velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 3, 7, 11), 5}));

  // Target check.
  scripted.polls["check-1"] = {
      job("check-1", "targetScan", "running", progressMember("Checking target library", 3, 9)),
      job("check-1", "targetScan", "completed",
          std::string(R"("scanResult":{"files":[)") + kFile + R"(],"organizedTargetFiles":2})")};
  // Two polls produce one report: the completed snapshot has no progress member and adds none.
  ProgressLog checkLog;
  const velmarq::ScanResult check =
      waitForTask(service->scanTarget("/Library", checkLog.callback()));
  EXPECT_EQ(check.files.size(), 1u);
  EXPECT_EQ(check.organizedTargetFiles, 2);
  EXPECT_EQ(checkLog.phases(), std::vector<std::string>{"Checking target library"});
  EXPECT_FALSE(service->activeJobId());

  // The wire: the plan request went out once, the stop while the job was followed, the execute
  // request for the same job, and the polls in between.
  std::vector<std::string> sent;
  // Expected sequence: info once for the whole cycle, create, poll (hashing, triggers the stop),
  // stop, poll (ready), execute, two polls, the index lookup, then the target scan's create and
  // its two polls.
  for (const RecordedRequest& r : scripted.agent.requests()) {
    sent.push_back(r.method.toStdString() + " " + r.target.toStdString());
  }
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "GET /v1/info", "POST /v1/jobs/scan-and-plan", "GET /v1/jobs/plan-1",
                      "POST /v1/jobs/plan-1/stop", "GET /v1/jobs/plan-1",
                      "POST /v1/jobs/plan-1/execute", "GET /v1/jobs/plan-1", "GET /v1/jobs/plan-1",
                      "GET /v1/target-index?path=%2FLibrary", "POST /v1/jobs/target-scan",
                      "GET /v1/jobs/check-1", "GET /v1/jobs/check-1"}));
  // Request 1 is the scan-and-plan create; the source is sent with both its organizationMode and a
  // preserveFolderStructure flag that stays false for event folders.
  EXPECT_EQ(scripted.agent.requests()[1].body.toStdString(),
            R"({"sources":[{"path":"/Photos","deleteEmptyDirectories":false,)"
            R"("organizationMode":"eventFolders","parentFolderDateMode":"keepExisting",)"
            R"("preserveFolderStructure":false}],"targetPath":"/Library",)"
            R"("dateFolderFormat":"yearDayMonth"})");
  EXPECT_EQ(scripted.agent.requests()[5].body.toStdString(), R"({"confirm":true})");
}

// A target scan sends no info request: request 0 creates the job, request 1 is the first poll, and
// request 2 must be the cancel with an empty JSON body.
TEST(RemoteVelmarqService, CancelDuringATargetCheckEndsItAsCancelled) {
  ScriptedAgent scripted;
  scripted.polls["check-1"] = {
      job("check-1", "targetScan", "running", progressMember("Discovering target files", 10, 0))};
  scripted.onCancel = [&](const std::string& id) {
    scripted.polls[id] = {job(id, "targetScan", "cancelled")};
  };
  auto service = serviceFor(scripted.agent);
  ProgressLog log;
  // Every report presses cancel; after the cancel the poll turns "cancelled" and the task throws
  // AgentJobCancelled.
  log.also = [&service](const OperationProgress&) { service->cancelTargetCheck(); };
  EXPECT_THROW(waitForTask(service->scanTarget("/Library", log.callback())), AgentJobCancelled);
  EXPECT_FALSE(service->activeJobId());
  EXPECT_EQ(scripted.agent.requests()[2].target, "/v1/jobs/check-1/cancel");
  EXPECT_EQ(scripted.agent.requests()[2].body, "{}");
}

// A failure message is the agent's error text with "Bad state: " in front, or "Agent job failed."
// when the snapshot has none; cancellation has no prefix; a ready job without scanResult names the
// job id.
TEST(RemoteVelmarqService, FailuresWhileFollowingAJobClearTheActiveJob) {
  struct Case {
    QByteArray finalSnapshot;
    std::string expected;
  };
  const Case cases[] = {
      {job("plan-1", "scanAndPlan", "failed", R"("error":"Source folder is gone.")"),
       "Bad state: Source folder is gone."},
      {job("plan-1", "scanAndPlan", "failed"), "Bad state: Agent job failed."},
      {job("plan-1", "scanAndPlan", "cancelled"), "Agent job cancelled."},
      {job("plan-1", "scanAndPlan", "ready"),
       "Bad state: The agent job \"plan-1\" ended without a scan result."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // A fresh agent per case keeps both the poll queue and the request log from carrying over.
    ScriptedAgent scripted;
    scripted.polls["plan-1"] = {c.finalSnapshot};
    auto service = serviceFor(scripted.agent);
    EXPECT_EQ(
        errorTextOf(service->scanAndPlan({source("/a", SourceOrganizationMode::captureDate)}, "/t",
                                         velmarq::TargetDateFolderFormat::yearMonthDay, nullptr)),
        c.expected);
    EXPECT_FALSE(service->activeJobId());
  }
}

TEST(RemoteVelmarqService, APlanWithoutTargetIndexHasNoIndexInfo) {
  ScriptedAgent scripted;
  // An empty scanResult object is enough to finish; with no plan and no targetIndex the result has
  // no moves and no index info.
  scripted.polls["plan-1"] = {job("plan-1", "scanAndPlan", "ready", R"("scanResult":{})")};
  auto service = serviceFor(scripted.agent);
  const PreparedPlan plan = waitForTask(
      service->scanAndPlan({}, "/t", velmarq::TargetDateFolderFormat::yearMonthDay, nullptr));
  EXPECT_FALSE(plan.targetIndexInfo);
  EXPECT_TRUE(plan.moves.empty());
}

// The 409 reply's error text becomes the failure message, and execute sends its POST without first
// asking for info.
TEST(RemoteVelmarqService, AFailedExecuteRequestLeavesNoActiveJob) {
  TestAgent agent;
  agent.enqueue(jsonReply(R"({"error":"Job is not ready."})", 409));
  auto service = serviceFor(agent);
  PreparedPlan plan;
  plan.agentJobId = "plan-1";
  EXPECT_EQ(errorTextOf(service->execute(plan, {}, nullptr)), "Bad state: Job is not ready.");
  EXPECT_FALSE(service->activeJobId());
  EXPECT_EQ(targets(agent), "POST /v1/jobs/plan-1/execute");
}

// Wraps the job objects in a {"jobs":[...]} list, with commas only between items.
QByteArray jobList(const std::vector<QByteArray>& jobs) {
  QByteArray text = R"({"jobs":[)";
  for (size_t i = 0; i < jobs.size(); ++i)
    text += (i ? "," : "") + jobs[i];
  return text + "]}";
}

// From the cases: completed, failed and cancelled jobs are never picked; a job matches when its
// target equals the given one or is empty; without a target every live job matches; the newest
// timestamp wins after zone offsets are applied. For /L, executing at 11:00+02:00 is 09:00 UTC on
// the 7th, newer than no-target (6th) and old-ready (5th), while other-target is filtered out.
TEST(RemoteVelmarqService, FindsTheNewestRecoverableJobOfTheTarget) {
  const std::vector<QByteArray> finished = {
      jobJson("done", "scanAndPlan", "completed", "2024-03-07T12:00:00Z", "/L"),
      jobJson("bad", "scanAndPlan", "failed", "2024-03-07T12:00:00Z", "/L"),
      jobJson("off", "targetScan", "cancelled", "2024-03-07T12:00:00Z", ""),
  };
  const std::vector<QByteArray> mixed = {
      jobJson("old-ready", "scanAndPlan", "ready", "2024-03-05T10:00:00Z", "/L"),
      jobJson("other-target", "scanAndPlan", "running", "2024-03-08T10:00:00Z", "/Other"),
      jobJson("no-target", "targetScan", "running", "2024-03-06T10:00:00Z", ""),
      jobJson("executing", "scanAndPlan", "executing", "2024-03-07T11:00:00+02:00", "/L"),
      jobJson("newest-done", "scanAndPlan", "completed", "2024-03-09T10:00:00Z", "/L"),
  };
  struct Case {
    std::vector<QByteArray> jobs;
    std::optional<std::string> targetPath;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {finished, "/L", std::nullopt},
      {finished, std::nullopt, std::nullopt},
      {{}, "/L", std::nullopt},
      {mixed, "/L", "executing"},  // 09:00 UTC on the 7th is the newest kept one
      {mixed, "/Other", "other-target"},
      {mixed, "/Elsewhere", "no-target"},
      {mixed, std::nullopt, "other-target"},
      {{mixed[0], mixed[2]}, "/L", "no-target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetPath.value_or("<none>"));
    TestAgent agent;
    agent.enqueue(jsonReply(jobList(c.jobs)));
    auto service = serviceFor(agent);
    const std::optional<AgentJobSnapshot> found =
        waitForTask(service->findRecoverableJob(c.targetPath));
    // Only the chosen job's id is compared, with no match meaning nullopt.
    EXPECT_EQ(found ? std::optional<std::string>(found->id) : std::nullopt, c.expected);
    EXPECT_EQ(targets(agent), "GET /v1/jobs");
  }
}

// Parses a job JSON text into the snapshot type passed to followRecoveredJob.
AgentJobSnapshot snapshotOf(const QByteArray& text) {
  return jobFromJson(AgentJson::parse(text.toStdString()));
}

// A recovered job that is already ready gets one poll for its current snapshot, which brings the
// scan result, yet it reports no progress and leaves no active job.
TEST(RemoteVelmarqService, FollowsARecoveredReadyJobWithOneRequest) {
  ScriptedAgent scripted;
  scripted.polls["plan-1"] = {
      job("plan-1", "scanAndPlan", "ready",
          progressMember("Hashing source files", 4, 4) + R"(,"scanResult":{})")};
  auto service = serviceFor(scripted.agent);
  ProgressLog log;
  const AgentJobSnapshot followed = waitForTask(service->followRecoveredJob(
      snapshotOf(job("plan-1", "scanAndPlan", "ready")), log.callback()));
  EXPECT_EQ(followed.state, "ready");
  EXPECT_TRUE(followed.scanResult.has_value());
  EXPECT_TRUE(log.reports.empty());
  EXPECT_EQ(targets(scripted.agent), "GET /v1/jobs/plan-1");
  EXPECT_FALSE(service->activeJobId());
}

// In every case each poll yields one report, so the request count equals the report count, and no
// creation request is sent for a recovered job.
TEST(RemoteVelmarqService, FollowsRecoveredJobsUntilTheirStates) {
  struct Case {
    QByteArray recovered;
    std::vector<QByteArray> polls;
    std::string expectedState;
    size_t expectedRequests;
  };
  const Case cases[] = {
      // A running scan-and-plan job until it waits with its plan.
      {job("j", "scanAndPlan", "running"),
       {job("j", "scanAndPlan", "ready", progressMember("Hashing source files", 2, 2))},
       "ready",
       1},
      // An executing one until it has completed.
      {job("j", "scanAndPlan", "executing"),
       {job("j", "scanAndPlan", "completed", progressMember("Moving files", 1, 1))},
       "completed",
       1},
      // A target-scan job: "ready" does not end the wait.
      {job("j", "targetScan", "running"),
       {job("j", "targetScan", "ready", progressMember("Checking target library", 1, 2)),
        job("j", "targetScan", "completed", progressMember("Checking target library", 2, 2))},
       "completed",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recovered.toStdString());
    ScriptedAgent scripted;
    scripted.polls["j"] = std::deque<QByteArray>(c.polls.begin(), c.polls.end());
    auto service = serviceFor(scripted.agent);
    ProgressLog log;
    std::optional<std::string> activeDuringWait;
    // Records the active job id as seen from inside the wait, to show it is set while following
    // and cleared afterwards.
    log.also = [&](const OperationProgress&) { activeDuringWait = service->activeJobId(); };
    const AgentJobSnapshot followed =
        waitForTask(service->followRecoveredJob(snapshotOf(c.recovered), log.callback()));
    EXPECT_EQ(followed.state, c.expectedState);
    EXPECT_EQ(scripted.agent.requests().size(), c.expectedRequests);
    EXPECT_EQ(log.reports.size(), c.expectedRequests);
    EXPECT_TRUE(log.allOnUiThread);
    EXPECT_EQ(activeDuringWait, "j");
    EXPECT_FALSE(service->activeJobId());
  }
}

// A failed recovered job fails the task with the agent's error text, accepts a null progress
// callback, and still clears the active job.
TEST(RemoteVelmarqService, AFailedRecoveredJobClearsTheActiveJob) {
  ScriptedAgent scripted;
  scripted.polls["j"] = {job("j", "targetScan", "failed", R"("error":"Disk unplugged.")")};
  auto service = serviceFor(scripted.agent);
  EXPECT_EQ(errorTextOf(service->followRecoveredJob(snapshotOf(job("j", "targetScan", "running")),
                                                    nullptr)),
            "Bad state: Disk unplugged.");
  EXPECT_FALSE(service->activeJobId());
}

}  // namespace
}  // namespace tavrine
