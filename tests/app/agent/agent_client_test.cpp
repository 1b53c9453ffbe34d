/*
 * Tests AgentClient against a local TestAgent HTTP server that records every request it receives.
 * Each test makes a fresh agent, queues canned replies or installs a handler for all requests, and
 * runs client operations to completion with waitForTask. It then compares the recorded method,
 * target, headers and body, or the error text that errorTextOf reports. The cases cover endpoint
 * paths and escaping, reply parsing, error replies and their encodings, timeouts, refused and
 * dropped connections, the redirect policy, and token validation.
 */
#include "tavrine/agent/agent_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "support/task_helpers.h"
#include "support/test_agent.h"
#include "tavrine/agent/agent_errors.h"
#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using test_support::AgentScheme;
using test_support::CannedReply;
using test_support::errorTextOf;
using test_support::Hangup;
using test_support::hangupReply;
using test_support::jsonReply;
using test_support::RecordedRequest;
using test_support::TestAgent;
using test_support::TrustedAgentCertificate;
using test_support::waitForTask;

// A distinctive token, so the tests can check that it appears in the authorization header and
// never in an error text.
constexpr char kToken[] = "tok-5ecret-Token";

// A minimal job object that getJob and listJobs accept; the wide-reply test also uses it as its
// prefix.
constexpr char kJob[] =
    R"({"id":"job-1","type":"scanAndPlan","state":"running","createdAt":"2024-03-07T10:15:00Z"})";

std::string text(const QByteArray& bytes) {
  return bytes.toStdString();
}

TEST(AgentClient, EveryRequestCarriesTheTwoHeaders) {
  TestAgent agent;
  agent.setHandler([](const RecordedRequest&) { return jsonReply("{}"); });
  AgentClient client(agent.baseUrl(), kToken);
  waitForTask(client.cancel("job-1"));
  // getInfo fails on the empty object because the info keys are missing, but its request has
  // already been sent and recorded.
  try {
    waitForTask(client.getInfo());
  } catch (const AgentReplyTypeError&) {
    // The empty reply lacks the info keys; only the request matters here.
  }
  ASSERT_EQ(agent.requests().size(), 2u);
  for (const RecordedRequest& request : agent.requests()) {
    SCOPED_TRACE(text(request.method));
    EXPECT_EQ(request.header("authorization"), QByteArray("Bearer tok-5ecret-Token"));
    EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
    // A count of one per name shows that the client sends each header once and does not duplicate
    // it.
    EXPECT_EQ(request.headerCount("authorization"), 1);
    EXPECT_EQ(request.headerCount("content-type"), 1);
    // The names go out exactly as written.
    bool namesAsWritten = false;
    // headers holds the names as received, so an exact match on the lowercase spelling shows how
    // the client wrote it.
    for (const auto& [name, value] : request.headers) {
      if (name == "authorization")
        namesAsWritten = true;
    }
    EXPECT_TRUE(namesAsWritten);
  }
}

TEST(AgentClient, AnEmptyTokenStillSendsBearer) {
  TestAgent agent;
  agent.enqueue(jsonReply("{}"));
  // An empty token is accepted at construction; the header is then "Bearer " with its trailing
  // space.
  AgentClient client(agent.baseUrl(), "");
  waitForTask(client.stopSourceScan("job-1"));
  ASSERT_EQ(agent.requests().size(), 1u);
  EXPECT_EQ(agent.requests()[0].header("authorization"), QByteArray("Bearer "));
}

TEST(AgentClient, EndpointPathsFollowTheAddressAndItsPrefix) {
  TestAgent agent;
  agent.enqueue(jsonReply(R"({"name":"A","version":"1","apiVersion":1})"));
  // Surrounding spaces and trailing slashes are removed from the address, while the "/agent/api"
  // prefix is kept, and every endpoint path is appended after it.
  AgentClient client("  " + agent.baseUrl() + "/agent/api///  ", kToken);
  EXPECT_EQ(client.baseUrl(), agent.baseUrl() + "/agent/api");
  EXPECT_EQ(waitForTask(client.getInfo()).name, "A");
  ASSERT_EQ(agent.requests().size(), 1u);
  EXPECT_EQ(text(agent.requests()[0].target), "/agent/api/v1/info");
}

TEST(AgentClient, RefusesAnUnusableAddress) {
  // A missing scheme, a scheme other than http, and the empty text are each refused at
  // construction with FormatException.
  for (const char* address : {"127.0.0.1:8765", "ftp://127.0.0.1:8765", ""}) {
    SCOPED_TRACE(address);
    EXPECT_THROW(AgentClient(address, kToken), velmarq::FormatException);
  }
}

// Each operation sends one request with this method, path and body.
TEST(AgentClient, OperationsSendTheirRequests) {
  // call runs one operation and reply is a canned body that lets it finish; method, target and
  // body are what the agent must receive.
  struct Case {
    std::function<QCoro::Task<void>(AgentClient&)> call;
    const char* reply;
    const char* method;
    const char* target;
    const char* body;
  };
  using velmarq::PhotoSource;
  // The expected body keeps the sources in the order given, B before A, and writes
  // preserveFolderStructure as false for each source.
  const std::vector<PhotoSource> sources = {
      {"/Photos/B", true, velmarq::SourceOrganizationMode::eventFolders,
       velmarq::ParentFolderDateMode::replaceWithCaptureDate},
      {"/Photos/A", false, velmarq::SourceOrganizationMode::captureDate,
       velmarq::ParentFolderDateMode::keepExisting},
  };
  const Case cases[] = {
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.getInfo(); },
       R"({"name":"A","version":"1","apiVersion":1})", "GET", "/v1/info", ""},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.listJobs(); }, R"({"jobs":[]})", "GET",
       "/v1/jobs", ""},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.getJob("job-1"); }, kJob, "GET",
       "/v1/jobs/job-1", ""},
      {[&sources](AgentClient& c) -> QCoro::Task<void> {
         // The date-folder format is sent as the name of its enum value.
         co_await c.startScanAndPlan(sources, "/Volumes/Library",
                                     velmarq::TargetDateFolderFormat::compactYearDayMonth);
       },
       R"({"id":"job-1"})", "POST", "/v1/jobs/scan-and-plan",
       R"({"sources":[{"path":"/Photos/B","deleteEmptyDirectories":true,)"
       R"("organizationMode":"eventFolders","parentFolderDateMode":"replaceWithCaptureDate",)"
       R"("preserveFolderStructure":false},{"path":"/Photos/A","deleteEmptyDirectories":false,)"
       R"("organizationMode":"captureDate","parentFolderDateMode":"keepExisting",)"
       R"("preserveFolderStructure":false}],"targetPath":"/Volumes/Library",)"
       R"("dateFolderFormat":"compactYearDayMonth"})"},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.startTargetScan("/Volumes/Library"); },
       R"({"id":"job-2"})", "POST", "/v1/jobs/target-scan", R"({"targetPath":"/Volumes/Library"})"},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.execute("job-1"); }, "{}", "POST",
       "/v1/jobs/job-1/execute", R"({"confirm":true})"},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.cancel("job-1"); },
       R"({"state":"cancelling"})", "POST", "/v1/jobs/job-1/cancel", "{}"},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.stopSourceScan("job-1"); }, "{}",
       "POST", "/v1/jobs/job-1/stop", "{}"},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.listDirectories(std::nullopt); },
       R"({"directories":[]})", "GET", "/v1/directories", ""},
      {[](AgentClient& c) -> QCoro::Task<void> {
         // In the query, "/" becomes %2F, a space becomes "+", and a literal "+" becomes %2B so
         // that it is not read back as a space.
         co_await c.listDirectories("/Volumes/My Photos/2024+");
       },
       R"({"directories":[]})", "GET", "/v1/directories?path=%2FVolumes%2FMy+Photos%2F2024%2B", ""},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.listDirectories(""); },
       R"({"directories":[]})", "GET", "/v1/directories?path=", ""},
      {[](AgentClient& c) -> QCoro::Task<void> {
         // Bytes outside ASCII go out as percent escapes of the path's UTF-8 bytes.
         co_await c.getTargetIndexInfo("/Volumes/Fotos M\xC3\xBCller");
       },
       R"({"available":false})", "GET", "/v1/target-index?path=%2FVolumes%2FFotos+M%C3%BCller", ""},
      // Job ids from the agent are escaped as one path segment.
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.getJob("../info"); }, kJob, "GET",
       "/v1/jobs/..%2Finfo", ""},
      {[](AgentClient& c) -> QCoro::Task<void> { co_await c.execute("a/b?c#d"); }, "{}", "POST",
       "/v1/jobs/a%2Fb%3Fc%23d/execute", R"({"confirm":true})"},
  };
  // A new agent for each case keeps the recorded requests of one case apart from the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TestAgent agent;
    agent.enqueue(jsonReply(c.reply));
    AgentClient client(agent.baseUrl(), kToken);
    waitForTask(c.call(client));
    ASSERT_EQ(agent.requests().size(), 1u);
    const RecordedRequest& request = agent.requests()[0];
    EXPECT_EQ(text(request.method), c.method);
    EXPECT_EQ(text(request.target), c.target);
    EXPECT_EQ(text(request.body), c.body);
  }
}

TEST(AgentClient, RefusesJobIdsThatWouldClimbOutOfTheJobsPath) {
  TestAgent agent;
  AgentClient client(agent.baseUrl(), kToken);
  // These ids would change what the path names once resolved, so each one is refused before any
  // request is sent, as the empty request list confirms.
  for (const char* id : {"..", ".", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(errorTextOf(client.execute(id)),
              "FormatException: Invalid agent job id: \"" + std::string(id) + "\".");
  }
  EXPECT_TRUE(agent.requests().empty());
}

TEST(AgentClient, ReadsTheOperationsReplies) {
  TestAgent agent;
  // The jobs array also holds the number 3; the single job read back shows that the entry which is
  // not an object is dropped.
  agent.enqueue(jsonReply(R"({"jobs":[3,)" + QByteArray(kJob) + "]}"));
  agent.enqueue(jsonReply(R"({"id":"job-7"})"));
  agent.enqueue(jsonReply(R"({"currentPath":"/Volumes","parentPath":null,)"
                          R"("directories":[{"name":"Photos","path":"/Volumes/Photos"}]})"));
  agent.enqueue(
      jsonReply(R"({"available":true,"lastUpdated":"2024-03-07T09:00:00.250Z","fileCount":1200})"));
  // "available" is given as a text rather than a boolean; getTargetIndexInfo answers nullopt for
  // this reply.
  agent.enqueue(jsonReply(R"({"available":"true","lastUpdated":"2024-03-07T09:00:00Z"})"));
  AgentClient client(agent.baseUrl(), kToken);

  const std::vector<AgentJobSnapshot> jobs = waitForTask(client.listJobs());
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, "running");
  EXPECT_EQ(waitForTask(client.startTargetScan("/t")), "job-7");
  const AgentDirectoryListing listing = waitForTask(client.listDirectories("/Volumes"));
  EXPECT_EQ(listing.currentPath, "/Volumes");
  EXPECT_EQ(listing.directories, (std::vector<AgentDirectory>{{"Photos", "/Volumes/Photos"}}));
  EXPECT_EQ(waitForTask(client.getTargetIndexInfo("/t")),
            (AgentTargetIndexInfo{*velmarq::DateTime::utc(2024, 3, 7, 9, 0, 0, 250000), 1200}));
  EXPECT_EQ(waitForTask(client.getTargetIndexInfo("/t")), std::nullopt);
}

// Replies as the wire brings them: status, content type and charset, body.
TEST(AgentClient, ErrorRepliesOverTheWire) {
  struct Case {
    CannedReply reply;
    std::string expected;
  };
  auto reply = [](int status, std::optional<QByteArray> contentType, QByteArray body) {
    CannedReply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
  };
  // An "error" text is reported as "Bad state: " followed by that text, a missing one falls back
  // to a fixed message, and a non-object body is an invalid response. A body that is not valid
  // UTF-8 sent as text/plain or without a content type is read byte by byte as Latin-1, so the
  // expected text holds those bytes re-encoded as UTF-8. The same bytes under application/json
  // fail instead: the offset counts the bytes before the bad one, 10 for the error prefix and 7
  // for the id prefix. Nesting deeper than 512 levels fails before the error key is read.
  const Case cases[] = {
      {reply(409, "application/json", R"({"error":"Job is not ready."})"),
       "Bad state: Job is not ready."},
      {reply(500, "application/json", "{}"), "Bad state: Agent request failed."},
      {reply(400, "application/json", "[]"), "Bad state: Invalid response from agent."},
      {reply(401, "application/json", R"({"error":"Invalid token."})"),
       "Bad state: Invalid token."},
      {reply(422, "text/plain", "{\"error\":\"Dossier verrouill\xE9.\"}"),
       "Bad state: Dossier verrouill\xC3\xA9."},
      {reply(422, std::nullopt, "{\"error\":\"\xC5ngstr\xF6m\"}"),
       "Bad state: \xC3\x85ngstr\xC3\xB6m"},
      {reply(404, "application/json; charset=utf-8",
             "{\"error\":\"Ordner \xC3\xBC\x62\x65rpr\xC3\xBC\x66t.\"}"),
       "Bad state: Ordner \xC3\xBC\x62\x65rpr\xC3\xBC\x66t."},
      {reply(500, "application/json", "{\"error\":\"\xFF\"}"),
       "FormatException: The agent's reply is not valid UTF-8: byte 0xFF at offset 10."},
      {reply(200, "application/json", "{\"id\":\"\xC3\"}"),
       "FormatException: The agent's reply is not valid UTF-8: byte 0xC3 at offset 7."},
      {reply(500, "application/json",
             "{\"error\":" + QByteArray(60000, '[') + QByteArray(60000, ']') + "}"),
       "FormatException: The agent's reply is nested deeper than 512 levels."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TestAgent agent;
    agent.enqueue(c.reply);
    AgentClient client(agent.baseUrl(), kToken);
    // startTargetScan serves every case because it is a POST that expects an object with an id.
    EXPECT_EQ(errorTextOf(client.startTargetScan("/t")), c.expected);
  }
}

// A reply object with 200,000 keys (2.4 MB) is read promptly: key lookup must not be linear in
// the number of keys. The deadline is generous; the time itself is measured outside the tests.
TEST(AgentClient, AWideReplyIsReadPromptly) {
  // chopped(1) removes the closing brace of kJob so that more keys can be appended; each key is
  // zero-padded to six digits, so all of them are distinct.
  QByteArray body = QByteArray(kJob).chopped(1);
  for (int i = 0; i < 200000; ++i)
    body += ",\"k" + QByteArray::number(i).rightJustified(6, '0') + "\":1";
  body += "}";
  ASSERT_GT(body.size(), 2300000);
  TestAgent agent;
  agent.enqueue(jsonReply(body));
  AgentClient client(agent.baseUrl(), kToken);
  // The ten-second limit is passed to waitForTask and covers both the transfer and the parsing.
  const AgentJobSnapshot job = waitForTask(client.getJob("job-1"), std::chrono::seconds(10));
  EXPECT_EQ(job.id, "job-1");
  EXPECT_EQ(job.state, "running");
}

TEST(AgentClient, AnHtmlErrorPageFailsAsNoJson) {
  TestAgent agent;
  CannedReply page;
  page.status = 502;
  page.contentType = "text/html";
  page.body = "<html><head><title>502 Bad Gateway</title></head></html>";
  agent.enqueue(page);
  AgentClient client(agent.baseUrl(), kToken);
  // The 502 status is not what fails: the HTML body is not JSON, so the result is a
  // FormatException.
  EXPECT_THROW(waitForTask(client.execute("job-1")), velmarq::FormatException);
}

TEST(AgentClient, ExecuteSucceedsForAnyObjectReply) {
  TestAgent agent;
  agent.enqueue(jsonReply("{}"));
  // A 202 status with unknown keys still counts as success for execute.
  agent.enqueue(jsonReply(R"({"state":"executing","anything":[1,2]})", 202));
  AgentClient client(agent.baseUrl(), kToken);
  waitForTask(client.execute("job-1"));
  waitForTask(client.execute("job-1"));
  EXPECT_EQ(agent.requests().size(), 2u);
}

TEST(AgentClient, AReplyLaterThanTheLimitFailsWithTheTimeout) {
  TestAgent agent;
  CannedReply slow = jsonReply(R"({"id":"job-1"})");
  slow.delay = std::chrono::milliseconds(1500);
  agent.enqueue(slow);
  // The reply is held back for 1500 ms against a limit of 150 ms; the message shows the limit
  // formatted as hours, minutes, seconds and microseconds.
  AgentClient client(agent.baseUrl(), kToken, std::chrono::milliseconds(150));
  try {
    waitForTask(client.startTargetScan("/t"));
    ADD_FAILURE() << "no error";
  } catch (const AgentRequestTimeout& error) {
    EXPECT_STREQ(error.what(), "TimeoutException after 0:00:00.150000: Future not completed");
  }
  // The request was sent once and was not repeated after the timeout.
  EXPECT_EQ(agent.requests().size(), 1u);
}

TEST(AgentClient, TheProductLimitIsFifteenSeconds) {
  EXPECT_EQ(AgentClient::kRequestTimeout, std::chrono::seconds(15));
  EXPECT_STREQ(AgentRequestTimeout(AgentClient::kRequestTimeout).what(),
               "TimeoutException after 0:00:15.000000: Future not completed");
}

// A port on 127.0.0.1 that this test holds without listening on it: connections to it are
// refused, and no other process can start listening there while the socket is open.
class RefusingPort {
 public:
  // Binding with port 0, from the zeroed address, lets the system pick a free port, and
  // getsockname reads that port back. With no listen call, connections to it are refused.
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  // Closing the socket releases the port.
  ~RefusingPort() {
    if (fd_ >= 0)
      ::close(fd_);
  }

  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

 private:
  int fd_;
  uint16_t port_ = 0;
};

TEST(AgentClient, NoAgentListeningFailsWithTheConnectionErrorAndNoToken) {
  RefusingPort refusing;
  AgentClient client(refusing.baseUrl(), kToken);
  try {
    waitForTask(client.getInfo());
    ADD_FAILURE() << "no error";
  } catch (const AgentConnectionError& error) {
    const std::string what = error.what();
    // The error text names the endpoint so the failure can be located, but it must not contain the
    // token.
    EXPECT_NE(what.find("/v1/info"), std::string::npos) << what;
    EXPECT_EQ(what.find(kToken), std::string::npos) << what;
  }
}

// Qt sends a request again on a new connection when the first closes before any byte of the
// reply. One operation must send one request: an "execute" must never reach the agent twice.
TEST(AgentClient, AConnectionDroppedBeforeTheReplyEndsTheCallAfterOneRequest) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(AgentClient&)> call;
  };
  const Case calls[] = {
      {"POST execute", [](AgentClient& c) -> QCoro::Task<void> { co_await c.execute("job-1"); }},
      {"GET info", [](AgentClient& c) -> QCoro::Task<void> { co_await c.getInfo(); }},
  };
  // Each kind of hangup is paired with each call, and every pair uses a fresh agent. A second
  // request would get a successful reply, so a single recorded request together with the
  // connection error shows that nothing was sent again.
  for (const Hangup hangup : {Hangup::close, Hangup::reset}) {
    for (const Case& c : calls) {
      SCOPED_TRACE(std::string(c.name) + (hangup == Hangup::close ? " / close" : " / reset"));
      TestAgent agent;
      agent.enqueue(hangupReply(hangup));
      // What a second request would get: the call would then succeed.
      agent.enqueue(jsonReply(R"({"name":"A","version":"1","apiVersion":1})"));
      AgentClient client(agent.baseUrl(), kToken);
      const std::string error = errorTextOf(c.call(client));
      ASSERT_EQ(agent.requests().size(), 1u);
      // The text names the full URI: the agent's base URL followed by the recorded target.
      EXPECT_EQ(error, "Connection closed before full header was received, uri=" +
                           agent.baseUrl().toStdString() + text(agent.requests()[0].target));
    }
  }
}

// A short-lived client (the screen's agent information, the folder browser) is dropped right
// where its request returns.
TEST(AgentClient, AClientCanBeDroppedWhereItsRequestReturns) {
  TestAgent agent;
  agent.enqueue(jsonReply(R"({"name":"A","version":"1","apiVersion":1})"));
  agent.enqueue(jsonReply(R"({"error":"Busy."})", 503));
  const QString address = agent.baseUrl();
  auto askOnce = [address]() -> QCoro::Task<std::string> {
    // The client is destroyed as soon as the coroutine ends, right after the awaited request
    // returns with either a reply or an error.
    auto client = std::make_unique<AgentClient>(address, kToken);
    const AgentInfo info = co_await client->getInfo();
    co_return info.name;
  };
  EXPECT_EQ(waitForTask(askOnce()), "A");
  auto failOnce = [address]() -> QCoro::Task<void> {
    auto client = std::make_unique<AgentClient>(address, kToken);
    co_await client->execute("job-1");
  };
  EXPECT_EQ(errorTextOf(failOnce()), "Bad state: Busy.");
}

// A bare redirect: the status and a Location header, with no content type and no body.
CannedReply redirectTo(const QString& location, int status = 302) {
  CannedReply reply;
  reply.status = status;
  reply.contentType = std::nullopt;
  reply.headers.append({"Location", location.toUtf8()});
  return reply;
}

// The token travels in a header, so a redirect may only lead to the agent's own origin.
TEST(AgentClient, FollowsRedirectsOnlyWithinTheAgentsOrigin) {
  {
    TestAgent agent;
    // A redirect within the same origin is followed, and the second request carries the token
    // again.
    agent.enqueue(redirectTo(agent.baseUrl() + "/moved/v1/info"));
    agent.enqueue(jsonReply(R"({"name":"Moved","version":"1","apiVersion":1})"));
    AgentClient client(agent.baseUrl(), kToken);
    EXPECT_EQ(waitForTask(client.getInfo()).name, "Moved");
    ASSERT_EQ(agent.requests().size(), 2u);
    EXPECT_EQ(text(agent.requests()[1].target), "/moved/v1/info");
    EXPECT_EQ(agent.requests()[1].header("authorization"), QByteArray("Bearer tok-5ecret-Token"));
  }
  {
    TestAgent agent;
    // The error names the original URI, and elsewhere receives no request.
    TestAgent elsewhere;  // another port: another origin
    elsewhere.setHandler([](const RecordedRequest&) {
      return jsonReply(R"({"name":"Elsewhere","version":"1","apiVersion":1})");
    });
    agent.enqueue(redirectTo(elsewhere.baseUrl() + "/v1/info"));
    AgentClient client(agent.baseUrl(), kToken);
    EXPECT_EQ(errorTextOf(client.getInfo()),
              "Insecure redirect, uri=" + agent.baseUrl().toStdString() + "/v1/info");
    EXPECT_EQ(agent.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the token went to another origin";
  }
}

// The token must never travel in clear text: a redirect to the same host and port with the other
// scheme is refused, above all from https to http. A redirect within the https agent's own origin
// is followed.
TEST(AgentClient, RefusesARedirectToTheOtherScheme) {
  const TrustedAgentCertificate trusted;
  for (const AgentScheme scheme : {AgentScheme::https, AgentScheme::http}) {
    TestAgent agent(scheme);
    SCOPED_TRACE(agent.baseUrl().toStdString());
    QString otherScheme = agent.baseUrl();
    // Replacing the first five characters turns "https" into "http", and replacing the first four
    // turns "http" into "https"; the host and port stay the same.
    if (scheme == AgentScheme::https)
      otherScheme.replace(0, 5, "http");
    else
      otherScheme.replace(0, 4, "https");
    agent.enqueue(redirectTo(agent.baseUrl() + "/moved/v1/info"));
    agent.enqueue(jsonReply(R"({"name":"Moved","version":"1","apiVersion":1})"));
    agent.enqueue(redirectTo(otherScheme + "/v1/info"));
    // The handler answers once the queue is empty, so following the other-scheme redirect would
    // have produced "Other scheme". The count of three requests shows it was not followed.
    agent.setHandler([](const RecordedRequest&) {
      return jsonReply(R"({"name":"Other scheme","version":"1","apiVersion":1})");
    });
    AgentClient client(agent.baseUrl(), kToken);
    EXPECT_EQ(waitForTask(client.getInfo()).name, "Moved");
    EXPECT_EQ(errorTextOf(client.getInfo()),
              "Insecure redirect, uri=" + agent.baseUrl().toStdString() + "/v1/info");
    EXPECT_EQ(agent.requests().size(), 3u);
  }
}

// Each redirect is followed with a request of its own: 307 and 308 repeat the method and body,
// the others go on with a GET without body.
TEST(AgentClient, RedirectsSendANewRequestByTheirStatus) {
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    TestAgent agent;
    agent.enqueue(redirectTo(agent.baseUrl() + "/moved/v1/info", status));
    agent.enqueue(jsonReply(R"({"name":"Moved","version":"1","apiVersion":1})"));
    // A relative Location is resolved against the agent's address.
    agent.enqueue(redirectTo("/moved/v1/jobs/target-scan", status));  // a relative location
    agent.enqueue(jsonReply(R"({"id":"job-2"})"));
    AgentClient client(agent.baseUrl(), kToken);
    EXPECT_EQ(waitForTask(client.getInfo()).name, "Moved");
    EXPECT_EQ(waitForTask(client.startTargetScan("/t")), "job-2");
    ASSERT_EQ(agent.requests().size(), 4u);
    const RecordedRequest& get = agent.requests()[1];
    EXPECT_EQ(text(get.method) + " " + text(get.target), "GET /moved/v1/info");
    const RecordedRequest& post = agent.requests()[3];
    const bool keepsMethod = status == 307 || status == 308;
    EXPECT_EQ(text(post.method) + " " + text(post.target),
              std::string(keepsMethod ? "POST" : "GET") + " /moved/v1/jobs/target-scan");
    // 301, 302 and 303 drop the body along with the POST, while 307 and 308 send the same body
    // again.
    EXPECT_EQ(text(post.body), keepsMethod ? R"({"targetPath":"/t"})" : "");
    EXPECT_EQ(post.header("authorization"), QByteArray("Bearer tok-5ecret-Token"));
  }
}

TEST(AgentClient, StopsFollowingRedirectsAfterFifty) {
  TestAgent agent;
  // Every request is redirected, without end.
  agent.setHandler([&agent](const RecordedRequest&) { return redirectTo(agent.baseUrl() + "/x"); });
  AgentClient client(agent.baseUrl(), kToken);
  EXPECT_EQ(errorTextOf(client.getInfo()),
            "Too many redirects, uri=" + agent.baseUrl().toStdString() + "/x");
  // The first request plus fifty followed redirects make 51 requests before the call gives up.
  EXPECT_EQ(agent.requests().size(), 51u);
}

TEST(AgentClient, RefusesATokenThatWouldBreakTheHeader) {
  TestAgent agent;
  // A CR LF pair in the token would start a new header line; the token is refused before anything
  // is sent.
  AgentClient client(agent.baseUrl(), "tok-5ecret\r\nx-injected: 1");
  const std::string error = errorTextOf(client.getInfo());
  EXPECT_EQ(error,
            "FormatException: The agent token must not contain line breaks or other control "
            "characters.");
  EXPECT_TRUE(agent.requests().empty());
}

}  // namespace
}  // namespace tavrine
