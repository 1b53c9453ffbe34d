/*
 * Keeps the screen's editable copy of the source list and the target folder, and applies user
 * edits to it. show loads both from a workspace. Each edit checks settings_.canChange, changes the
 * local copy, then marks requests and settings changed, notifies listeners and saves. The
 * coroutines that ask for a folder take requests_.changeMark before waiting, and they drop the
 * answer if the object is gone or something changed meanwhile. Sources and target are kept from
 * overlapping in both directions.
 */
#include "tavrine/screen/sources_and_target.h"

#include <QPointer>

#include <utility>

#include "tavrine/screen/screen_texts.h"
#include "tavrine/screen/source_list_rules.h"

namespace tavrine {

using velmarq::PhotoSource;

SourcesAndTarget::SourcesAndTarget(InventoryPageDependencies dependencies, ScreenSettings& settings,
                                   ScreenRequests& requests, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      settings_(settings),
      requests_(requests),
      choice_(dependencies_, settings, requests),
      deletionOffer_(dependencies_, requests) {}

// Replaces both values without marking anything changed or saving; only listeners are notified.
void SourcesAndTarget::show(const WorkspaceSettings& workspace) {
  sources_ = workspace.sources;
  target_ = workspace.targetPath;
  notifyChanged();
}

// ---- Sources ----

QCoro::Task<void> SourcesAndTarget::addSource() {
  if (!settings_.canChange())
    co_return;
  // self turns null if this object is deleted while the dialog is open, so it is checked after
  // each wait before members are touched.
  QPointer<SourcesAndTarget> self(this);
  const uint64_t mark = requests_.changeMark();
  QCoro::Task<std::optional<QString>> choosing =
      choice_.choose(QStringLiteral("Choose source folder on server"), std::nullopt,
                     QStringLiteral("Select a source folder to add"), QStringLiteral("Add folder"),
                     // A folder that is already a source is ignored without a message.
                     [this](const std::string& path) { return isSource(sources_, path); });
  const std::optional<QString> chosen = co_await choosing;
  // The answer is dropped when the dialog gave nothing, the object is gone, or another change came
  // after the mark, so a stale choice cannot overwrite newer state.
  if (!self || !chosen || !requests_.unchangedSince(mark))
    co_return;
  if (target_ && pathsOverlap(*chosen, QString::fromStdString(*target_))) {
    dependencies_.ui->showNotice(
        QStringLiteral("A source folder must not overlap the target folder."));
    co_return;
  }
  sources_.push_back(newSource(chosen->toStdString()));
  // Adding and removing wait for the save to finish, while reordering and the per-source setters
  // only start one.
  sourcesChanged();
  co_await settings_.save();
}

void SourcesAndTarget::reorderSources(int oldIndex, int newIndex) {
  // Out-of-range indexes make moveSource return false, and then nothing is marked changed or
  // saved.
  if (!settings_.canChange() || !moveSource(sources_, oldIndex, newIndex))
    return;
  sourcesChanged();
  settings_.startSave();
}

void SourcesAndTarget::setOrganizationMode(int index,
                                           std::optional<velmarq::SourceOrganizationMode> mode) {
  // A missing mode or an index outside the list leaves the source as it was.
  if (mode && canChangeSourceAt(index))
    replaceSource(index, sources_[index].copyWith(std::nullopt, mode));
}

void SourcesAndTarget::setParentFolderDateMode(int index,
                                               std::optional<velmarq::ParentFolderDateMode> mode) {
  if (mode && canChangeSourceAt(index))
    replaceSource(index, sources_[index].copyWith(std::nullopt, std::nullopt, mode));
}

void SourcesAndTarget::setDeleteEmptyDirectories(int index,
                                                 std::optional<bool> deleteEmptyDirectories) {
  if (deleteEmptyDirectories && canChangeSourceAt(index))
    replaceSource(index, sources_[index].copyWith(deleteEmptyDirectories));
}

QCoro::Task<void> SourcesAndTarget::removeSource(PhotoSource source) {
  if (!settings_.canChange())
    co_return;
  QPointer<SourcesAndTarget> self(this);
  const uint64_t mark = requests_.changeMark();
  const std::string path = source.path;
  // Only local processing makes the deletion offer first, and a false answer ends the removal.
  // Remote mode removes the source at once.
  if (settings_.processingMode() == ProcessingMode::local) {
    QCoro::Task<bool> offering = deletionOffer_.offer(path, mark);
    const bool goOn = co_await offering;
    if (!self || !goOn)
      co_return;
  }
  // Removal goes by path, not by index, so every entry with that path is removed even if the list
  // moved while the offer was awaited.
  std::erase_if(sources_, [&path](const PhotoSource& kept) { return kept.path == path; });
  sourcesChanged();
  co_await settings_.save();
}

// ---- Target ----

QCoro::Task<void> SourcesAndTarget::chooseTarget() {
  if (!settings_.canChange())
    co_return;
  QPointer<SourcesAndTarget> self(this);
  const uint64_t mark = requests_.changeMark();
  const std::optional<QString> current =
      target_ ? std::optional<QString>(QString::fromStdString(*target_)) : std::nullopt;
  // The current target, if any, is passed to choose, and the filter returns false so no folder is
  // ignored.
  QCoro::Task<std::optional<QString>> choosing = choice_.choose(
      QStringLiteral("Choose target folder on server"), current,
      QStringLiteral("Select the target folder"), QStringLiteral("Choose target folder"),
      [](const std::string&) { return false; });
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen || !requests_.unchangedSince(mark))
    co_return;
  if (overlapsASource(sources_, *chosen)) {
    dependencies_.ui->showNotice(
        QStringLiteral("The target folder must not overlap a source folder."));
    co_return;
  }
  target_ = chosen->toStdString();
  requests_.markChanged();
  // Unlike sourcesChanged, a new target drops the results tied to the target rather than the plan
  // and scan result.
  requests_.dropResultsOfTarget();
  settings_.markActiveWorkspaceChanged();
  notifyChanged();
  co_await settings_.save();
  // Index info is loaded only after the save has finished, and only if this object still exists.
  if (!self)
    co_return;
  co_await requests_.loadTargetIndexInfo();
}

// ---- Shared steps ----

void SourcesAndTarget::sourcesChanged() {
  // Runs after every change to sources_, because the plan and scan result were made from the old
  // list and are dropped.
  requests_.markChanged();
  requests_.dropPlanAndScanResult();
  settings_.markActiveWorkspaceChanged();
  notifyChanged();
}

bool SourcesAndTarget::canChangeSourceAt(int index) const {
  // Guards the per-source setters: changes must be allowed and the index must lie inside sources_.
  return settings_.canChange() && index >= 0 && index < static_cast<int>(sources_.size());
}

void SourcesAndTarget::replaceSource(int index, PhotoSource changed) {
  // The caller has already checked the index with canChangeSourceAt.
  sources_[index] = std::move(changed);
  sourcesChanged();
  settings_.startSave();
}

}  // namespace tavrine
