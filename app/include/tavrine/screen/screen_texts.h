#ifndef TAVRINE_SCREEN_SCREEN_TEXTS_H_
#define TAVRINE_SCREEN_SCREEN_TEXTS_H_

#include <QString>

#include <cstddef>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "tavrine/agent/agent_records.h"
#include "velmarq/base/models.h"
#include "velmarq/text/date_time.h"

namespace tavrine {

// The texts the screen builds from its state: pure functions of their arguments.

// "<new> new files and <duplicates> exact duplicates found", without a closing full stop.
QString planCountsText(const std::vector<velmarq::MoveAction>& moves);

// "<n> files could not be read.": what a scan could not read, by its errors.
QString unreadFilesText(size_t errorCount);

// `status` followed by " <n> files could not be read." when `result` holds errors, else
// `status` as it is.
QString withUnreadFiles(QString status, const velmarq::ScanResult& result);

// "2024-03-05 09:07": `value` in local time, minutes precision.
QString formatIndexDate(const velmarq::DateTime& value);

// "Target index last updated: <formatIndexDate> · <n> indexed files", or
// "Target index last updated: not available" without an index.
QString targetIndexLine(const std::optional<velmarq::TargetIndexInfo>& info);

// The text under the progress bar: the phase with "<n> found" or "<n> of <total>", else
// `status`, else "Working…".
QString progressLabel(const std::optional<velmarq::OperationProgress>& progress,
                      const std::optional<QString>& status);

// The bar's fraction in 0.0..1.0; none for an indeterminate bar (no report, no total, total 0).
std::optional<double> progressValue(const std::optional<velmarq::OperationProgress>& progress);

// "Stop and review scanned files", or "Stopping…" once pressed.
QString stopControlLabel(bool stopRequested);
// "Cancel target check", or "Cancelling…" once pressed.
QString cancelControlLabel(bool cancelRequested);

// Whether `phase` is one of the target check's phases, which the cancel control belongs to.
bool isTargetCheckPhase(std::string_view phase);

// The status that opens the resumption of an agent job, by the job as found.
QString resumedJobStatus(const AgentJobSnapshot& job);

// The status after the agent's token could not be stored, naming this platform's secure store.
QString tokenNotStoredStatus();

// The error's own text (its what()), as the screen shows it after a fixed prefix.
QString errorText(const std::exception& error);

// "Operation stopped: " and the error's text: the status of a request that `error` ended.
QString operationStoppedStatus(const std::exception& error);

// The last path component (a trailing separator ignored), by POSIX rules: agent paths (remote
// mode) and this host's paths (local mode) both follow them.
QString displayBasename(const QString& path);

// True when the two paths are equal after normalisation or one lies inside the other, by whole
// path components, case-sensitive (POSIX rules).
bool pathsOverlap(const QString& first, const QString& second);

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SCREEN_TEXTS_H_
