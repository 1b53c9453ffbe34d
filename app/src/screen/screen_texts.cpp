/*
 * Turns results, progress reports and agent job states into the texts shown on the screen, and
 * offers a few path helpers. Every function is free and keeps no state. progressLabel and
 * progressValue read the same OperationProgress report, so the label and the bar agree. Paths go
 * through the POSIX path helpers, with QString converted to and from UTF-8.
 */
#include "tavrine/screen/screen_texts.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "velmarq/text/posix_path.h"

namespace tavrine {

namespace {

QString fromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString planCountsText(const std::vector<velmarq::MoveAction>& moves) {
  // Every move that is not a duplicate counts as a new file, and the remaining moves count as
  // duplicates. For example, 5 moves with 2 duplicates give "3 new files and 2 exact duplicates
  // found".
  const int64_t newFiles =
      std::count_if(moves.begin(), moves.end(),
                    [](const velmarq::MoveAction& move) { return !move.isDuplicate; });
  const int64_t duplicates = static_cast<int64_t>(moves.size()) - newFiles;
  return QString::number(newFiles) + QStringLiteral(" new files and ") +
         QString::number(duplicates) + QStringLiteral(" exact duplicates found");
}

QString unreadFilesText(size_t errorCount) {
  return QString::number(errorCount) + QStringLiteral(" files could not be read.");
}

QString withUnreadFiles(QString status, const velmarq::ScanResult& result) {
  // With no read errors the status is returned unchanged. Otherwise the count is appended, as in
  // "Scan done. 4 files could not be read."
  if (result.errors.empty())
    return status;
  return status + QStringLiteral(" ") + unreadFilesText(result.errors.size());
}

QString formatIndexDate(const velmarq::DateTime& value) {
  // The time is converted to local time first. The year is printed as it is, while month, day,
  // hour and minute are zero-padded to two digits, so month 3 prints as "03".
  const velmarq::DateTime local = value.toLocal();
  const QChar zero(u'0');
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(local.year())
      .arg(local.month(), 2, 10, zero)
      .arg(local.day(), 2, 10, zero)
      .arg(local.hour(), 2, 10, zero)
      .arg(local.minute(), 2, 10, zero);
}

QString targetIndexLine(const std::optional<velmarq::TargetIndexInfo>& info) {
  if (!info)
    return QStringLiteral("Target index last updated: not available");
  return QStringLiteral("Target index last updated: ") + formatIndexDate(info->lastUpdated) +
         QStringLiteral(" · ") + QString::number(info->fileCount) +
         QStringLiteral(" indexed files");
}

QString progressLabel(const std::optional<velmarq::OperationProgress>& progress,
                      const std::optional<QString>& status) {
  // Without a report, the status is shown, or "Working…" when there is no status either.
  if (!progress)
    return status.value_or(QStringLiteral("Working…"));
  QString label =
      fromStd(progress->phase) + QStringLiteral(": ") + QString::number(progress->processed);
  // Without a known total the label counts upward, as in "phase: 120 found". With a total of 500
  // it reads "phase: 120 of 500".
  if (!progress->total)
    return label + QStringLiteral(" found");
  return label + QStringLiteral(" of ") + QString::number(*progress->total);
}

std::optional<double> progressValue(const std::optional<velmarq::OperationProgress>& progress) {
  // A missing or zero total gives no value, which also avoids dividing by zero. 120 of 500 gives
  // 0.24, and a processed count above the total is clamped to 1.0.
  if (!progress || !progress->total || *progress->total == 0)
    return std::nullopt;
  const double fraction =
      static_cast<double>(progress->processed) / static_cast<double>(*progress->total);
  return std::clamp(fraction, 0.0, 1.0);
}

QString stopControlLabel(bool stopRequested) {
  return stopRequested ? QStringLiteral("Stopping…")
                       : QStringLiteral("Stop and review scanned files");
}

QString cancelControlLabel(bool cancelRequested) {
  return cancelRequested ? QStringLiteral("Cancelling…") : QStringLiteral("Cancel target check");
}

bool isTargetCheckPhase(std::string_view phase) {
  return phase == velmarq::kPhaseDiscoveringTargetFiles ||
         phase == velmarq::kPhaseOrganisingUnknownTargetFiles ||
         phase == velmarq::kPhaseCheckingTargetLibrary;
}

QString resumedJobStatus(const AgentJobSnapshot& job) {
  // The order of the tests matters: an executing job gets the moving text whatever its type, and a
  // ready scan-and-plan job is caught before the general scan-and-plan text.
  if (job.state == kJobStateExecuting)
    return QStringLiteral("Reconnected to the agent. Files are still being moved…");
  if (job.type == kJobTypeScanAndPlan && job.state == kJobStateReady)
    return QStringLiteral(
        "The remote scan finished while the app was closed. Loading the results…");
  if (job.type == kJobTypeScanAndPlan)
    return QStringLiteral("Reconnected to the agent. The source scan is still running…");
  if (job.type == kJobTypeTargetScan)
    return QStringLiteral("Reconnected to the agent. The target index refresh is still running…");
  return QStringLiteral("Reconnected to the running agent task…");
}

QString tokenNotStoredStatus() {
#if defined(Q_OS_MACOS)
  return QStringLiteral(
      "Remote agent enabled. macOS Keychain is unavailable in this development build, so the API "
      "token must be entered again after restarting the app.");
#elif defined(Q_OS_WIN)
  return QStringLiteral(
      "Remote agent enabled. Windows Credential Manager is unavailable, so the API token must be "
      "entered again after restarting the app.");
#else
  return QStringLiteral(
      "Remote agent enabled. The system keyring (Secret Service) is unavailable, so the API token "
      "must be entered again after restarting the app.");
#endif
}

QString displayBasename(const QString& path) {
  return fromStd(velmarq::posix_path::basename(path.toStdString()));
}

bool pathsOverlap(const QString& first, const QString& second) {
  const std::string a = velmarq::posix_path::normalize(first.toStdString());
  const std::string b = velmarq::posix_path::normalize(second.toStdString());
  // The paths overlap when their normalised forms are equal, or when isWithin holds in either
  // direction, so the order of the two arguments makes no difference.
  return a == b || velmarq::posix_path::isWithin(a, b) || velmarq::posix_path::isWithin(b, a);
}

QString errorText(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

QString operationStoppedStatus(const std::exception& error) {
  return QStringLiteral("Operation stopped: ") + errorText(error);
}

}  // namespace tavrine
