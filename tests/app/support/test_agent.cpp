#include "support/test_agent.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>
#include <utility>

#include <sys/socket.h>

namespace tavrine::test_support {

namespace {

// The buffered bytes of one connection until its request is complete.
constexpr char kPendingProperty[] = "testAgentPending";

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    default:
      return "Status";
  }
}

// The https test agent's certificate for 127.0.0.1 (valid from 2000 to 2999) and its key; made
// for these tests alone.
constexpr char kAgentCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBTDCB86ADAgECAhRiydmb44aIZNLuSnZ09se/PYxZKjAKBggqhkjOPQQDAjAU
MRIwEAYDVQQDDAkxMjcuMC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjk5OTEyMzEw
MDAwMDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49
AwEHA0IABPz97cyY/PV4JVKXZ2S/6tCO1gKU/4a5o426z2P/22uAnGviN3Zt1NY/
AOm8VJlvNDYForKik/zhR7rskqyxeG+jITAfMA8GA1UdEQQIMAaHBH8AAAEwDAYD
VR0TAQH/BAIwADAKBggqhkjOPQQDAgNIADBFAiAclvVkw8wEmxEEkriOw8MSlGo7
JKhCeBX5092W4xRFJwIhANj4dFKUOwWevWyWz9rUVTrno0HHjPdyC3Qm1Ss47wlE
-----END CERTIFICATE-----
)";
constexpr char kAgentKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgeMjb/joMoxfWwJ8W
mtGqXetRrRgZBOsO7JHEd4HBLfGhRANCAAT8/e3MmPz1eCVSl2dkv+rQjtYClP+G
uaONus9j/9trgJxr4jd2bdTWPwDpvFSZbzQ2BaKyopP84Ue67JKssXhv
-----END PRIVATE KEY-----
)";

QSslCertificate agentCertificate() {
  return QSslCertificate(QByteArray(kAgentCertificate), QSsl::Pem);
}

std::unique_ptr<QTcpServer> serverFor(AgentScheme scheme) {
  if (scheme == AgentScheme::http)
    return std::make_unique<QTcpServer>();
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(agentCertificate());
  configuration.setPrivateKey(QSslKey(QByteArray(kAgentKey), QSsl::Ec, QSsl::Pem));
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  auto server = std::make_unique<QSslServer>();
  server->setSslConfiguration(configuration);
  return server;
}

// Parses a complete request out of `buffer`; none while bytes are still missing.
std::optional<RecordedRequest> parseRequest(const QByteArray& buffer) {
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0)
    return std::nullopt;
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  RecordedRequest request;
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  request.method = requestLine.value(0);
  request.target = requestLine.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r'))
      line.chop(1);
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
      continue;
    // Only the blank after the colon is dropped: the tests check values to the last byte, such
    // as "Bearer " for an empty token.
    QByteArray value = line.mid(colon + 1);
    while (value.startsWith(' '))
      value.remove(0, 1);
    request.headers.append({line.left(colon), value});
  }
  const qsizetype length = request.header("content-length").value_or("0").toLongLong();
  const qsizetype bodyStart = headerEnd + 4;
  if (buffer.size() - bodyStart < length)
    return std::nullopt;
  request.body = buffer.mid(bodyStart, length);
  return request;
}

}  // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
  for (const auto& [headerName, value] : headers) {
    if (headerName.compare(name, Qt::CaseInsensitive) == 0)
      return value;
  }
  return std::nullopt;
}

int RecordedRequest::headerCount(const QByteArray& name) const {
  int count = 0;
  for (const auto& entry : headers) {
    if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
      ++count;
  }
  return count;
}

CannedReply jsonReply(QByteArray body, int status) {
  CannedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

QByteArray photosTopLevelListing() {
  QJsonObject listing{
      {"directories", QJsonArray{QJsonObject{{"name", "Photos"}, {"path", "/srv/Photos"}}}}};
  listing["currentPath"] = QJsonValue();
  listing["parentPath"] = QJsonValue();
  return QJsonDocument(listing).toJson(QJsonDocument::Compact);
}

JobTarget jobTargetOf(const std::string& target) {
  const std::string rest = target.substr(std::string("/v1/jobs/").size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos)
    return JobTarget{rest, ""};
  return JobTarget{rest.substr(0, slash), rest.substr(slash + 1)};
}

CannedReply nextJobSnapshot(std::map<std::string, std::deque<QByteArray>>& polls,
                            const std::string& id) {
  std::deque<QByteArray>& queue = polls[id];
  if (queue.empty())
    return jsonReply(R"({"error":"Unknown job."})", 404);
  const QByteArray snapshot = queue.front();
  if (queue.size() > 1)
    queue.pop_front();
  return jsonReply(snapshot);
}

CannedReply targetIndexOfFiveReply() {
  return jsonReply(R"({"available":true,"lastUpdated":"2024-03-07T11:00:00Z","fileCount":5})");
}

CannedReply delayed(CannedReply reply, std::chrono::milliseconds delay) {
  reply.delay = delay;
  return reply;
}

QString unreachableAddress() {
  TestAgent closed;
  return closed.baseUrl();
}

CannedReply hangupReply(Hangup hangup) {
  CannedReply reply;
  reply.hangup = hangup;
  return reply;
}

QByteArray jobJson(const std::string& id, const std::string& type, const std::string& state,
                   const std::string& createdAt, const std::string& targetPath,
                   const std::string& extra) {
  std::string text = R"({"id":")" + id + R"(","type":")" + type + R"(","state":")" + state +
                     R"(","createdAt":")" + createdAt + "\"";
  if (!targetPath.empty())
    text += R"(,"targetPath":")" + targetPath + "\"";
  if (!extra.empty())
    text += "," + extra;
  return QByteArray::fromStdString(text + "}");
}

std::string progressMember(const std::string& phase, int processed, std::optional<int> total) {
  std::string text =
      R"("progress":{"phase":")" + phase + R"(","processed":)" + std::to_string(processed);
  if (total)
    text += R"(,"total":)" + std::to_string(*total);
  return text + "}";
}

TrustedAgentCertificate::TrustedAgentCertificate()
    : previous_(QSslConfiguration::defaultConfiguration()) {
  QSslConfiguration trusting = previous_;
  trusting.addCaCertificate(agentCertificate());
  QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedAgentCertificate::~TrustedAgentCertificate() {
  QSslConfiguration::setDefaultConfiguration(previous_);
}

TestAgent::TestAgent(AgentScheme scheme) : scheme_(scheme), server_(serverFor(scheme)) {
  if (!server_->listen(QHostAddress::LocalHost, 0)) {
    throw std::runtime_error("The test agent could not listen on 127.0.0.1.");
  }
  // A connection is handed over once it is ready for its request (for https: once the TLS
  // handshake is done).
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this,
          &TestAgent::onNewConnection);
}

TestAgent::~TestAgent() {
  server_->close();
}

QString TestAgent::baseUrl() const {
  const QString scheme = scheme_ == AgentScheme::https ? "https" : "http";
  return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server_->serverPort());
}

quint16 TestAgent::port() const {
  return server_->serverPort();
}

void TestAgent::enqueue(CannedReply reply) {
  queue_.push_back(std::move(reply));
}

void TestAgent::setHandler(Handler handler) {
  handler_ = std::move(handler);
}

void TestAgent::onNewConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void TestAgent::onReadyRead(QTcpSocket* socket) {
  QByteArray pending = socket->property(kPendingProperty).toByteArray() + socket->readAll();
  std::optional<RecordedRequest> request = parseRequest(pending);
  if (!request) {
    socket->setProperty(kPendingProperty, pending);
    return;
  }
  socket->setProperty(kPendingProperty, QByteArray());
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  request->receivedAt = std::chrono::steady_clock::now();
  requests_.push_back(*request);
  const size_t index = requests_.size() - 1;
  const CannedReply reply = replyFor(requests_[index]);
  if (reply.held) {
    held_.push_back({socket, index, reply});
    return;
  }
  if (reply.delay.count() == 0) {
    answer(socket, index, reply);
    return;
  }
  QPointer<QTcpSocket> guarded(socket);
  QTimer::singleShot(reply.delay, this, [this, guarded, index, reply] {
    if (guarded)
      answer(guarded, index, reply);
  });
}

void TestAgent::releaseHeld() {
  std::vector<HeldReply> released = std::exchange(held_, {});
  for (HeldReply& held : released) {
    held.reply.held = false;
    if (held.socket)
      answer(held.socket, held.requestIndex, held.reply);
  }
}

CannedReply TestAgent::replyFor(const RecordedRequest& request) {
  if (!queue_.empty()) {
    CannedReply reply = std::exchange(queue_.front(), CannedReply{});
    queue_.pop_front();
    return reply;
  }
  if (handler_)
    return handler_(request);
  return jsonReply(R"({"error":"The test agent has no reply scripted for this request."})", 599);
}

void TestAgent::answer(QTcpSocket* socket, size_t requestIndex, const CannedReply& reply) {
  if (socket->state() != QAbstractSocket::ConnectedState)
    return;
  if (reply.hangup != Hangup::none) {
    hangUp(socket, reply.hangup);
    return;
  }
  QByteArray head =
      "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
  if (reply.contentType)
    head += "Content-Type: " + *reply.contentType + "\r\n";
  for (const auto& [name, value] : reply.headers)
    head += name + ": " + value + "\r\n";
  head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  socket->write(head + reply.body);
  socket->flush();
  requests_[requestIndex].repliedAt = std::chrono::steady_clock::now();
  socket->disconnectFromHost();
}

void TestAgent::hangUp(QTcpSocket* socket, Hangup hangup) {
  if (hangup == Hangup::reset) {
    // A zero linger time makes closing the socket send a reset instead of a normal close.
    const linger resetOnClose{1, 0};
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &resetOnClose,
                 sizeof resetOnClose);
    socket->abort();
    return;
  }
  socket->disconnectFromHost();
}

}  // namespace tavrine::test_support
