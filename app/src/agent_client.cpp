#include "tavrine/agent_client.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "tavrine/agent_errors.h"
#include "tavrine/agent_reply.h"
#include "tavrine/agent_url.h"
#include "tavrine/background_task.h"
#include "velmarq/errors.h"

namespace tavrine {

namespace {

// Replies are owned by the coroutine that awaits them; deleteLater keeps Qt's own signal
// delivery for the reply safe when the coroutine ends in the middle of it.
struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const {
    if (reply != nullptr)
      reply->deleteLater();
  }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, ReplyDeleter>;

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

// A line break in the token would end the header early and start another one.
bool hasControlCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

std::string connectionErrorText(const QNetworkReply& reply, const QUrl& url) {
  return reply.errorString().toStdString() +
         ", uri=" + url.toString(QUrl::RemoveUserInfo).toStdString();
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
  // Redirects are followed only within the agent's own origin, so the token never travels to
  // another host.
  network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

AgentClient::~AgentClient() = default;

QCoro::Task<AgentInfo> AgentClient::getInfo() {
  const AgentJson reply = co_await get("/v1/info");
  co_return agentInfoFromJson(reply);
}

// Job replies may carry a whole scan result and plan; they are read on a background thread so the
// UI thread goes on meanwhile.
QCoro::Task<std::vector<AgentJobSnapshot>> AgentClient::listJobs() {
  const AgentJson reply = co_await get("/v1/jobs");
  co_return co_await runInBackground<std::vector<AgentJobSnapshot>>(
      [&reply]() { return jobListFromJson(reply); });
}

QCoro::Task<AgentJobSnapshot> AgentClient::getJob(std::string jobId) {
  const AgentJson reply = co_await get(jobPath(jobId));
  co_return co_await runInBackground<AgentJobSnapshot>([&reply]() { return jobFromJson(reply); });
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
  const QUrl url(baseUrl_ + QString::fromStdString(path), QUrl::TolerantMode);
  QNetworkRequest request(url);
  request.setRawHeader("authorization", "Bearer " + token_.toUtf8());
  request.setRawHeader("content-type", "application/json");

  ReplyPointer reply(body ? network_->post(request, *body) : network_->get(request));
  bool timedOut = false;
  QTimer limit;
  limit.setSingleShot(true);
  limit.setTimerType(Qt::PreciseTimer);
  QObject::connect(&limit, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
    timedOut = true;
    r->abort();
  });
  limit.start(requestTimeout_);
  co_await reply.get();
  limit.stop();

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const bool failedToConnect = !isHttpReply(*reply);
  const std::string connectionError = failedToConnect ? connectionErrorText(*reply, url) : "";
  const QByteArray contentType = reply->rawHeader("Content-Type");
  const QByteArray bytes = reply->readAll();
  reply.reset();
  // The await above resumed inside the reply's "finished" signal. Going on from the event queue
  // lets the caller drop this client (and with it the reply) as soon as the request returns.
  co_await QueuedResume(QCoreApplication::instance());

  if (timedOut)
    throw AgentRequestTimeout(requestTimeout_);
  if (failedToConnect)
    throw AgentConnectionError(connectionError);
  // A large reply takes a while to parse; the UI thread goes on meanwhile.
  co_return co_await runInBackground<AgentJson>([&]() {
    return decodeReply(status, std::string_view(contentType.data(), contentType.size()),
                       std::string_view(bytes.data(), bytes.size()));
  });
}

}  // namespace tavrine
