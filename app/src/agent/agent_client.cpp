#include "tavrine/agent/agent_client.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "tavrine/agent/agent_errors.h"
#include "tavrine/agent/agent_reply.h"
#include "tavrine/agent/agent_url.h"
#include "tavrine/services/background_task.h"
#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

// Replies are owned by the coroutine that awaits them; deleteLater keeps Qt's own signal
// delivery for the reply safe when the coroutine ends in the middle of it.
using ReplyPointer = std::unique_ptr<QNetworkReply, DeleteLater>;

// A request body that is read once and cannot be rewound. Qt sends a request again on a new
// connection when the first one closes before any byte of the reply, rewinding the body for it;
// with a body that refuses to rewind it fails the request instead (ContentReSendError). So one
// operation sends at most one request, and an "execute" never reaches the agent twice.
class SendOnceBody : public QIODevice {
 public:
  explicit SendOnceBody(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }

  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  qint64 bytesAvailable() const override {
    return bytes_.size() - position_ + QIODevice::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 count = std::min<qint64>(maxSize, bytes_.size() - position_);
    std::memcpy(data, bytes_.constData() + position_, size_t(count));
    position_ += count;
    return count;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 position_ = 0;
};

// The path of a job. The id comes from the agent, so it is escaped as one path segment: an id
// holding "/", "?" or "#" cannot steer the request to another endpoint.
std::string jobPath(const std::string& jobId) {
  if (!isUsablePathSegment(jobId)) {
    throw velmarq::FormatException("Invalid agent job id: \"" + jobId + "\".");
  }
  return "/v1/jobs/" + escapePathSegment(jobId);
}

// A reply whose status line arrived is read by the reply rules, whatever the status, unless the
// transfer broke off after it (the body may then be incomplete). Qt reports HTTP error statuses
// as error codes from 200 on, and status 407 as a proxy error.
bool isHttpReply(const QNetworkReply& reply) {
  if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
    return false;
  switch (reply.error()) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
      return true;
    case QNetworkReply::ProtocolFailure:
      return false;
    default:
      return reply.error() >= QNetworkReply::ContentAccessDenied;
  }
}

// The longest chain of redirects that a request follows, as Qt's own default.
constexpr int kMaxRedirects = 50;

std::string uriSuffix(const QUrl& url) {
  return ", uri=" + url.toString(QUrl::RemoveUserInfo).toStdString();
}

// What went wrong with a request that got no HTTP reply, followed by its URL.
std::string connectionErrorText(const QNetworkReply& reply, const QUrl& url) {
  // Qt reports a connection that closed before any byte of the reply as a failed resend, since
  // the body cannot be sent again (SendOnceBody).
  const std::string what = reply.error() == QNetworkReply::ContentReSendError
                               ? "Connection closed before full header was received"
                               : reply.errorString().toStdString();
  return what + uriSuffix(url);
}

// One HTTP exchange as it ended.
struct Exchange {
  bool timedOut = false;
  std::optional<std::string> connectionError;  // set when no HTTP reply arrived
  int status = 0;
  QByteArray contentType;
  QByteArray location;
  // The body in the pieces in which it arrived (joinedBody).
  std::vector<QByteArray> body;
};

// The pieces of a body as one. Joining a large body takes a while, so it is done off the UI
// thread.
QByteArray joinedBody(std::vector<QByteArray> pieces) {
  if (pieces.size() == 1)
    return std::move(pieces.front());
  qsizetype size = 0;
  for (const QByteArray& piece : pieces)
    size += piece.size();
  QByteArray body;
  body.reserve(size);
  for (const QByteArray& piece : pieces)
    body.append(piece);
  return body;
}

// Sends one request with `method` and waits at most `limit` for its complete reply. The body
// goes out from a SendOnceBody, also the empty one of a GET, so Qt cannot send the request
// twice. REQUIRES: `network` outlives the exchange.
QCoro::Task<Exchange> exchangeOnce(QNetworkAccessManager& network, QNetworkRequest request,
                                   QByteArray method, std::optional<QByteArray> body,
                                   std::chrono::milliseconds limit) {
  // With the length given and buffering off, Qt reads the body from the device as it sends it,
  // instead of from a copy that it could rewind.
  request.setHeader(QNetworkRequest::ContentLengthHeader, body ? body->size() : 0);
  request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  auto bodyDevice = std::make_unique<SendOnceBody>(body.value_or(QByteArray()));
  ReplyPointer reply(network.sendCustomRequest(request, method, bodyDevice.get()));
  bodyDevice.release()->setParent(reply.get());

  Exchange exchange;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [&exchange, r = reply.get()] {
    exchange.timedOut = true;
    r->abort();
  });
  timer.start(limit);
  // The body is taken piece by piece as it arrives. Reading all that is buffered with
  // read(bytesAvailable()) takes over the buffer Qt holds, without a copy, when it holds one
  // piece (readAll() always copies); joining a large body at its end would copy tens of
  // megabytes on the UI thread. The reading ends with this frame (the reply itself is deleted
  // later), so it never writes into an exchange that is gone.
  QObject bodyReader;
  QObject::connect(reply.get(), &QIODevice::readyRead, &bodyReader, [&exchange, r = reply.get()] {
    exchange.body.push_back(r->read(r->bytesAvailable()));
  });
  co_await reply.get();
  timer.stop();
  QObject::disconnect(reply.get(), nullptr, &bodyReader, nullptr);

  if (!isHttpReply(*reply))
    exchange.connectionError = connectionErrorText(*reply, request.url());
  exchange.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  exchange.contentType = reply->rawHeader("Content-Type");
  exchange.location = reply->rawHeader("Location");
  if (reply->bytesAvailable() > 0)
    exchange.body.push_back(reply->read(reply->bytesAvailable()));
  reply.reset();
  // The await above resumed inside the reply's "finished" signal. Going on from the event queue
  // lets the caller drop the client (and with it the reply) as soon as the request returns.
  co_await QueuedResume(QCoreApplication::instance());
  co_return exchange;
}

// 307 and 308 repeat the request as it was; 301, 302 and 303 go on with a GET without a body.
bool keepsMethod(int status) {
  return status == 307 || status == 308;
}

// Where a redirect reply sends the request; none for any other reply.
std::optional<QUrl> redirectTarget(const Exchange& exchange, const QUrl& from) {
  const int status = exchange.status;
  const bool isRedirect = status == 301 || status == 302 || status == 303 || keepsMethod(status);
  if (!isRedirect || exchange.location.isEmpty())
    return std::nullopt;
  return from.resolved(QUrl::fromEncoded(exchange.location));
}

int effectivePort(const QUrl& url) {
  return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool isSameOrigin(const QUrl& a, const QUrl& b) {
  return a.isValid() && a.scheme() == b.scheme() && a.host() == b.host() &&
         effectivePort(a) == effectivePort(b);
}

// A line break in the token would end the header early and start another one.
bool hasControlCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

std::string awaitedStatesText(const std::set<std::string>& states) {
  std::string text;
  for (const std::string& state : states) {
    if (!text.empty())
      text += " or ";
    text += "\"" + state + "\"";
  }
  return text;
}

}  // namespace

AgentClient::AgentClient(const QString& address, QString token,
                         std::chrono::milliseconds requestTimeout)
    : baseUrl_(normalizeBaseUrl(address)),
      token_(std::move(token)),
      requestTimeout_(requestTimeout),
      network_(std::make_unique<QNetworkAccessManager>()) {
  // The client follows redirects itself (send), each with a request of its own: Qt would have
  // to rewind a body that cannot be rewound.
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

AgentClient::~AgentClient() = default;

QCoro::Task<AgentInfo> AgentClient::getInfo() {
  const AgentJson reply = co_await get("/v1/info");
  co_return agentInfoFromJson(reply);
}

// Job replies may carry a whole scan result and plan; they are read on a background thread so the
// UI thread goes on meanwhile. The reply's document is taken into that thread and freed there:
// freeing millions of JSON values takes as long as reading them.
QCoro::Task<std::vector<AgentJobSnapshot>> AgentClient::listJobs() {
  AgentJson reply = co_await get("/v1/jobs");
  co_return co_await runInBackground<std::vector<AgentJobSnapshot>>([&reply]() {
    const AgentJson taken = std::move(reply);
    return jobListFromJson(taken);
  });
}

QCoro::Task<AgentJobSnapshot> AgentClient::getJob(std::string jobId) {
  AgentJson reply = co_await get(jobPath(jobId));
  co_return co_await runInBackground<AgentJobSnapshot>([&reply]() {
    const AgentJson taken = std::move(reply);
    return jobFromJson(taken);
  });
}

QCoro::Task<std::string> AgentClient::startScanAndPlan(
    std::vector<velmarq::PhotoSource> sources, std::string targetPath,
    velmarq::TargetDateFolderFormat dateFolderFormat) {
  const AgentJson reply = co_await post("/v1/jobs/scan-and-plan",
                                        scanAndPlanRequest(sources, targetPath, dateFolderFormat));
  co_return jobIdFromJson(reply);
}

QCoro::Task<std::string> AgentClient::startTargetScan(std::string targetPath) {
  const AgentJson reply = co_await post("/v1/jobs/target-scan", targetScanRequest(targetPath));
  co_return jobIdFromJson(reply);
}

QCoro::Task<void> AgentClient::execute(std::string jobId) {
  co_await post(jobPath(jobId) + "/execute", executeRequest());
}

QCoro::Task<void> AgentClient::cancel(std::string jobId) {
  co_await post(jobPath(jobId) + "/cancel", emptyRequest());
}

QCoro::Task<void> AgentClient::stopSourceScan(std::string jobId) {
  co_await post(jobPath(jobId) + "/stop", emptyRequest());
}

QCoro::Task<AgentDirectoryListing> AgentClient::listDirectories(std::optional<std::string> path) {
  std::string endpoint = "/v1/directories";
  if (path)
    endpoint += "?path=" + escapeQueryValue(*path);
  const AgentJson reply = co_await get(endpoint);
  co_return directoryListingFromJson(reply);
}

QCoro::Task<std::optional<AgentTargetIndexInfo>> AgentClient::getTargetIndexInfo(
    std::string targetPath) {
  const AgentJson reply = co_await get("/v1/target-index?path=" + escapeQueryValue(targetPath));
  co_return targetIndexSummaryFromJson(reply);
}

QCoro::Task<AgentJobSnapshot> AgentClient::waitForJob(std::string jobId,
                                                      std::set<std::string> successStates,
                                                      velmarq::ProgressCallback onProgress) {
  for (;;) {
    AgentJobSnapshot job = co_await getJob(jobId);
    if (job.progress && onProgress)
      onProgress(*job.progress);
    if (successStates.contains(job.state))
      co_return job;
    if (job.state == kJobStateFailed) {
      throw velmarq::StateError(job.error.value_or("Agent job failed."));
    }
    if (job.state == kJobStateCancelled)
      throw AgentJobCancelled();
    if (job.state == kJobStateCompleted) {
      // A completed job never changes again; polling it further would never end.
      throw velmarq::StateError("Agent job completed without reaching the state " +
                                awaitedStatesText(successStates) + ".");
    }
    QTimer pause;
    pause.setSingleShot(true);
    pause.setTimerType(Qt::PreciseTimer);
    pause.start(kPollInterval);
    co_await pause;
  }
}

QCoro::Task<AgentJson> AgentClient::get(std::string path) {
  co_return co_await send(std::move(path), std::nullopt);
}

QCoro::Task<AgentJson> AgentClient::post(std::string path, AgentRequestJson body) {
  const std::string text = requestText(body);
  co_return co_await send(std::move(path), QByteArray(text.data(), qsizetype(text.size())));
}

QCoro::Task<AgentJson> AgentClient::send(std::string path, std::optional<QByteArray> body) {
  if (hasControlCharacter(token_)) {
    throw velmarq::FormatException(
        "The agent token must not contain line breaks or other control characters.");
  }
  QUrl url(baseUrl_ + QString::fromStdString(path), QUrl::TolerantMode);
  QByteArray method = body ? "POST" : "GET";
  // One limit for the complete reply, redirects included.
  const auto deadline = std::chrono::steady_clock::now() + requestTimeout_;
  for (int redirects = 0;; ++redirects) {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (remaining.count() <= 0)
      throw AgentRequestTimeout(requestTimeout_);
    Exchange exchange = co_await exchangeOnce(*network_, requestTo(url), method, body, remaining);
    if (exchange.timedOut)
      throw AgentRequestTimeout(requestTimeout_);
    if (exchange.connectionError)
      throw AgentConnectionError(*exchange.connectionError);
    const std::optional<QUrl> target = redirectTarget(exchange, url);
    if (!target) {
      // A large reply takes a while to join and parse; the UI thread goes on meanwhile. Its
      // body is freed there too.
      co_return co_await runInBackground<AgentJson>([&exchange]() {
        const QByteArray body = joinedBody(std::move(exchange.body));
        return decodeReply(
            exchange.status,
            std::string_view(exchange.contentType.data(), exchange.contentType.size()),
            std::string_view(body.data(), body.size()));
      });
    }
    // The token travels in a header, so a redirect may only lead to the agent's own origin.
    if (!isSameOrigin(*target, url))
      throw AgentConnectionError("Insecure redirect" + uriSuffix(url));
    if (redirects == kMaxRedirects)
      throw AgentConnectionError("Too many redirects" + uriSuffix(url));
    if (!keepsMethod(exchange.status)) {
      method = "GET";
      body.reset();
    }
    url = *target;
  }
}

QNetworkRequest AgentClient::requestTo(const QUrl& url) const {
  QNetworkRequest request(url);
  request.setRawHeader("authorization", "Bearer " + token_.toUtf8());
  request.setRawHeader("content-type", "application/json");
  return request;
}

}  // namespace tavrine
