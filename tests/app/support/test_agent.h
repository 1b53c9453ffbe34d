#ifndef TAVRINE_TESTS_APP_SUPPORT_TEST_AGENT_H_
#define TAVRINE_TESTS_APP_SUPPORT_TEST_AGENT_H_

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTcpSocket;

namespace tavrine::test_support {

// One HTTP request as it arrived at the test agent.
struct RecordedRequest {
  QByteArray method;
  QByteArray target;                             // the path with its query, exactly as sent
  QList<QPair<QByteArray, QByteArray>> headers;  // in order, names as sent
  QByteArray body;
  std::chrono::steady_clock::time_point receivedAt;
  // When the agent finished writing the reply; none when no reply was written.
  std::optional<std::chrono::steady_clock::time_point> repliedAt;

  // The value of the first header named `name` (compared without letter case), or none.
  std::optional<QByteArray> header(const QByteArray& name) const;
  // How many headers are named `name` (compared without letter case).
  int headerCount(const QByteArray& name) const;
};

// How the agent ends a connection instead of replying: not at all, with a normal close (FIN),
// or with a reset (RST). Either way no byte of a reply is written.
enum class Hangup { none, close, reset };

// What the agent answers to one request.
struct CannedReply {
  int status = 200;
  // The Content-Type header; none sends no Content-Type at all.
  std::optional<QByteArray> contentType = QByteArray("application/json");
  // Further headers, such as "Location" of a redirect.
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // The reply is written this long after the request arrived.
  std::chrono::milliseconds delay{0};
  // Ends the connection without a reply instead (after `delay`).
  Hangup hangup = Hangup::none;
  // The reply waits until the test releases the agent's held replies (releaseHeld()).
  bool held = false;
};

// A connection that the agent ends without any byte of a reply.
CannedReply hangupReply(Hangup hangup);

// A JSON reply with status 200 (or `status`).
CannedReply jsonReply(QByteArray body, int status = 200);

// The agent's listing of its top level, which allows the one folder "Photos" at "/srv/Photos".
QByteArray photosTopLevelListing();

// `reply`, written `delay` after the request arrived.
CannedReply delayed(CannedReply reply, std::chrono::milliseconds delay);

// The address of a free loopback port on which nothing listens.
QString unreachableAddress();

// A job object as the agent polls and lists it: "id", "type", "state" and "createdAt", then
// "targetPath" unless `targetPath` is empty, then `extra`: further members as JSON text, such as
// progressMember(...) or "\"error\":\"...\"".
QByteArray jobJson(const std::string& id, const std::string& type, const std::string& state,
                   const std::string& createdAt, const std::string& targetPath = "",
                   const std::string& extra = "");

// A job's "progress" member for jobJson's `extra`; "total" only when one is given.
std::string progressMember(const std::string& phase, int processed,
                           std::optional<int> total = std::nullopt);

// A request target "/v1/jobs/<id>" or "/v1/jobs/<id>/<action>", split into its parts.
struct JobTarget {
  std::string id;
  std::string action;  // empty for the job itself
};
JobTarget jobTargetOf(const std::string& target);

// The answer to a poll of job `id` by a scripted agent: the front snapshot of the job's queue in
// `polls`, which is taken off while more follow (so the last one repeats); 404 "Unknown job."
// when the job has no snapshots.
CannedReply nextJobSnapshot(std::map<std::string, std::deque<QByteArray>>& polls,
                            const std::string& id);

// The agent's answer to "/v1/target-index?...": an index of 5 files last updated at
// 2024-03-07T11:00:00Z.
CannedReply targetIndexOfFiveReply();

// What a test agent speaks: plain HTTP, or HTTPS with a certificate of its own for 127.0.0.1,
// which clients trust while a TrustedAgentCertificate lives.
enum class AgentScheme { http, https };

// While it lives, the clients of this process trust the certificate of the https test agent (on
// top of the system's own).
class TrustedAgentCertificate {
 public:
  TrustedAgentCertificate();
  ~TrustedAgentCertificate();
  TrustedAgentCertificate(const TrustedAgentCertificate&) = delete;
  TrustedAgentCertificate& operator=(const TrustedAgentCertificate&) = delete;

 private:
  QSslConfiguration previous_;
};

// A real HTTP/1.1 server on 127.0.0.1 at a free port, for driving AgentClient over the wire.
// Each test scripts it with a queue of canned replies or a handler, and reads back every request
// it received. Each connection carries one request and is closed after the reply. An unscripted
// request gets status 599 with a JSON error. Runs on the thread that made it; the client's
// awaits (waitForTask) run that thread's event loop.
class TestAgent : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<CannedReply(const RecordedRequest&)>;

  explicit TestAgent(AgentScheme scheme = AgentScheme::http);
  ~TestAgent() override;

  // The address to give AgentClient: "http://127.0.0.1:<port>" ("https://" for an https agent).
  QString baseUrl() const;
  quint16 port() const;

  // Replies are taken from the queue first, then from the handler.
  void enqueue(CannedReply reply);
  void setHandler(Handler handler);

  const std::vector<RecordedRequest>& requests() const { return requests_; }

  // How many replies are held; writes them all, in the order their requests arrived.
  int heldCount() const { return static_cast<int>(held_.size()); }
  void releaseHeld();

 private:
  struct HeldReply {
    QPointer<QTcpSocket> socket;
    size_t requestIndex = 0;
    CannedReply reply;
  };

  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);
  void answer(QTcpSocket* socket, size_t requestIndex, const CannedReply& reply);
  void hangUp(QTcpSocket* socket, Hangup hangup);
  CannedReply replyFor(const RecordedRequest& request);

  AgentScheme scheme_;
  std::unique_ptr<QTcpServer> server_;
  std::deque<CannedReply> queue_;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
  std::vector<HeldReply> held_;
};

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_TEST_AGENT_H_
