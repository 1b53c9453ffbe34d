#ifndef TAVRINE_AGENT_AGENT_CLIENT_H_
#define TAVRINE_AGENT_AGENT_CLIENT_H_

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tavrine/agent/agent_json.h"
#include "tavrine/agent/agent_records.h"
#include "velmarq/base/models.h"

class QNetworkAccessManager;

namespace tavrine {

// The client of the agent's HTTP API, version 1: one request per operation, nothing cached,
// nothing retried. Every request carries "authorization: Bearer <token>" and
// "content-type: application/json" and fails when its complete reply has not arrived within the
// time limit. Replies are read by the rules of agent_reply.h and agent_json.h.
//
// Errors, passed to the caller unchanged: AgentConnectionError (no HTTP reply),
// AgentRequestTimeout, velmarq::FormatException (bad charset bytes, non-JSON body, malformed
// date-time), velmarq::StateError (error status, failed job), AgentReplyTypeError (missing or
// mistyped key) and AgentJobCancelled. No error text and no log line holds the token.
//
// Thread: create, use and destroy the client on one thread with a Qt event loop (the UI thread).
// The client must outlive every request it has in flight. Coroutine arguments are taken by value.
class AgentClient {
 public:
  static constexpr std::chrono::milliseconds kRequestTimeout{15000};
  static constexpr std::chrono::milliseconds kPollInterval{500};

  // Normalises `address` (see normalizeBaseUrl) and throws velmarq::FormatException
  // "Agent address must be a complete http:// or https:// URL." for an unusable one.
  // `requestTimeout` is the limit for each complete reply; tests shorten it.
  AgentClient(const QString& address, QString token,
              std::chrono::milliseconds requestTimeout = kRequestTimeout);
  ~AgentClient();

  AgentClient(const AgentClient&) = delete;
  AgentClient& operator=(const AgentClient&) = delete;

  // The normalised address that endpoint paths are appended to.
  const QString& baseUrl() const { return baseUrl_; }

  // GET /v1/info.
  QCoro::Task<AgentInfo> getInfo();
  // GET /v1/jobs: the agent's jobs in its order.
  QCoro::Task<std::vector<AgentJobSnapshot>> listJobs();
  // GET /v1/jobs/<id>.
  QCoro::Task<AgentJobSnapshot> getJob(std::string jobId);
  // POST /v1/jobs/scan-and-plan; returns the new job's id.
  QCoro::Task<std::string> startScanAndPlan(std::vector<velmarq::PhotoSource> sources,
                                            std::string targetPath,
                                            velmarq::TargetDateFolderFormat dateFolderFormat);
  // POST /v1/jobs/target-scan; returns the new job's id.
  QCoro::Task<std::string> startTargetScan(std::string targetPath);
  // POST /v1/jobs/<id>/execute with {"confirm": true}.
  QCoro::Task<void> execute(std::string jobId);
  // POST /v1/jobs/<id>/cancel with {}.
  QCoro::Task<void> cancel(std::string jobId);
  // POST /v1/jobs/<id>/stop with {}.
  QCoro::Task<void> stopSourceScan(std::string jobId);
  // GET /v1/directories, with "?path=" and the escaped path when a path is given (also an empty
  // one).
  QCoro::Task<AgentDirectoryListing> listDirectories(std::optional<std::string> path);
  // GET /v1/target-index?path=<escaped target path>; none when the agent has no index for it.
  QCoro::Task<std::optional<AgentTargetIndexInfo>> getTargetIndexInfo(std::string targetPath);

  // Polls the job until its state is one of `successStates` and returns that snapshot. The first
  // request goes out at once; each reply's progress (when it has one) goes to `onProgress`
  // before its state is looked at; then a success state ends the wait, "failed" throws
  // velmarq::StateError with the job's "error" or "Agent job failed.", "cancelled" throws
  // AgentJobCancelled, and "completed" when it is not awaited throws velmarq::StateError (the
  // job can no longer reach an awaited state). Any other state is polled again
  // kPollInterval after the reply. There is no overall limit; a failed poll ends the wait.
  QCoro::Task<AgentJobSnapshot> waitForJob(std::string jobId, std::set<std::string> successStates,
                                           velmarq::ProgressCallback onProgress);

 private:
  QCoro::Task<AgentJson> get(std::string path);
  QCoro::Task<AgentJson> post(std::string path, AgentRequestJson body);
  // Sends one request and applies the reply rules. `body` is sent as a POST when present.
  // Nothing is sent twice: a connection that closes before the reply fails the request
  // (AgentConnectionError). Redirects within the agent's origin are followed, each with a new
  // request, all within the one time limit; a redirect to another origin fails the request.
  QCoro::Task<AgentJson> send(std::string path, std::optional<QByteArray> body);
  // A request to `url` with the client's two headers.
  QNetworkRequest requestTo(const QUrl& url) const;

  QString baseUrl_;
  QString token_;
  std::chrono::milliseconds requestTimeout_;
  std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace tavrine

#endif  // TAVRINE_AGENT_AGENT_CLIENT_H_
