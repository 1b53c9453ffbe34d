#include "tavrine/screen/sources_and_target.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

#include "tavrine/screen/screen_texts.h"
#include "tavrine/services/background_task.h"
#include "velmarq/move/metadata_only_folder.h"

namespace tavrine {

namespace {

using velmarq::PhotoSource;

QString errorText(const std::exception& error) {
  return QString::fromUtf8(error.what());
}

}  // namespace

// Every awaited task below is made in a statement of its own and then awaited by name, so that
// no temporary of the call lives across the suspension: GCC 12 destroys such temporaries twice
// when the co_await stands in a try block.

SourcesAndTarget::SourcesAndTarget(InventoryPageDependencies dependencies, ScreenSettings& settings,
                                   ScreenRequests& requests, QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      settings_(settings),
      requests_(requests),
      choice_(dependencies_, settings, requests) {}

void SourcesAndTarget::show(const WorkspaceSettings& workspace) {
  sources_ = workspace.sources;
  target_ = workspace.targetPath;
  notifyChanged();
}

// ---- Sources ----

QCoro::Task<void> SourcesAndTarget::addSource() {
  if (!settings_.canChange())
    co_return;
  QPointer<SourcesAndTarget> self(this);
  const uint64_t mark = requests_.changeMark();
  QCoro::Task<std::optional<QString>> choosing = choice_.choose(
      QStringLiteral("Choose source folder on server"), std::nullopt, QStringLiteral("Add folder"),
      [this](const std::string& path) {
        // A folder that is already a source is ignored without a message.
        return std::any_of(sources_.begin(), sources_.end(),
                           [&path](const PhotoSource& source) { return source.path == path; });
      });
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen || !requests_.unchangedSince(mark))
    co_return;
  if (target_ && pathsOverlap(*chosen, QString::fromStdString(*target_))) {
    dependencies_.ui->showNotice(
        QStringLiteral("A source folder must not overlap the target folder."));
    co_return;
  }
  PhotoSource source;
  source.path = chosen->toStdString();
  source.deleteEmptyDirectories = true;
  source.organizationMode = velmarq::SourceOrganizationMode::captureDate;
  source.parentFolderDateMode = velmarq::ParentFolderDateMode::keepExisting;
  sources_.push_back(std::move(source));
  sourcesChanged();
  co_await settings_.save();
}

void SourcesAndTarget::reorderSources(int oldIndex, int newIndex) {
  if (!settings_.canChange())
    return;
  const int count = static_cast<int>(sources_.size());
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count)
    return;
  if (newIndex > oldIndex)
    newIndex -= 1;
  PhotoSource moved = sources_[oldIndex];
  sources_.erase(sources_.begin() + oldIndex);
  sources_.insert(sources_.begin() + newIndex, std::move(moved));
  sourcesChanged();
  settings_.startSave();
}

void SourcesAndTarget::setOrganizationMode(int index,
                                           std::optional<velmarq::SourceOrganizationMode> mode) {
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
  if (settings_.processingMode() == ProcessingMode::local) {
    QCoro::Task<bool> offering = offerFolderDeletion(path, mark);
    const bool goOn = co_await offering;
    if (!self || !goOn)
      co_return;
  }
  std::erase_if(sources_, [&path](const PhotoSource& kept) { return kept.path == path; });
  sourcesChanged();
  co_await settings_.save();
}

QCoro::Task<bool> SourcesAndTarget::offerFolderDeletion(std::string path, uint64_t mark) {
  QPointer<SourcesAndTarget> self(this);
  // The factory holds the environment; the background steps keep it alive.
  std::shared_ptr<ProcessingServiceFactory> factory = dependencies_.serviceFactory;
  bool offer = false;
  std::function<bool()> emptinessTest = [factory, path]() {
    return velmarq::isEffectivelyEmpty(factory->env(), path);
  };
  QCoro::Task<bool> testing = runInBackground<bool>(std::move(emptinessTest));
  try {
    offer = co_await testing;
  } catch (const std::exception&) {
    // A folder that cannot be looked at is simply not offered for deletion.
    offer = false;
  }
  if (!self || !requests_.unchangedSince(mark))
    co_return false;
  if (!offer)
    co_return true;

  requests_.dialogOpened();
  QCoro::Task<bool> asking = dependencies_.ui->offerFolderDeletion(QString::fromStdString(path));
  const bool deleteFolder = co_await asking;
  if (!self)
    co_return false;
  requests_.dialogClosed();
  if (!requests_.unchangedSince(mark))
    co_return false;
  if (!deleteFolder)
    co_return true;

  std::optional<QString> failure;
  std::function<void()> removal = [factory, path]() {
    velmarq::removeMetadataOnlyFolder(factory->env(), path);
  };
  QCoro::Task<void> removing = runInBackground<void>(std::move(removal));
  try {
    co_await removing;
  } catch (const std::exception& error) {
    failure = errorText(error);
  }
  if (!self)
    co_return false;
  if (failure) {
    dependencies_.ui->showNotice(QStringLiteral("The source folder could not be deleted: ") +
                                 *failure);
    co_return false;
  }
  // The folder is gone from the disk: it leaves the list whatever began meanwhile, once no
  // request runs that could act on it.
  co_return !requests_.busy();
}

// ---- Target ----

QCoro::Task<void> SourcesAndTarget::chooseTarget() {
  if (!settings_.canChange())
    co_return;
  QPointer<SourcesAndTarget> self(this);
  const uint64_t mark = requests_.changeMark();
  const std::optional<QString> current =
      target_ ? std::optional<QString>(QString::fromStdString(*target_)) : std::nullopt;
  QCoro::Task<std::optional<QString>> choosing = choice_.choose(
      QStringLiteral("Choose target folder on server"), current,
      QStringLiteral("Choose target folder"), [](const std::string&) { return false; });
  const std::optional<QString> chosen = co_await choosing;
  if (!self || !chosen || !requests_.unchangedSince(mark))
    co_return;
  for (const PhotoSource& source : sources_) {
    if (pathsOverlap(QString::fromStdString(source.path), *chosen)) {
      dependencies_.ui->showNotice(
          QStringLiteral("The target folder must not overlap a source folder."));
      co_return;
    }
  }
  target_ = chosen->toStdString();
  requests_.markChanged();
  requests_.dropResultsOfTarget();
  settings_.markActiveWorkspaceChanged();
  notifyChanged();
  co_await settings_.save();
  if (!self)
    co_return;
  co_await requests_.loadTargetIndexInfo();
}

// ---- Shared steps ----

void SourcesAndTarget::sourcesChanged() {
  requests_.markChanged();
  requests_.dropPlanAndScanResult();
  settings_.markActiveWorkspaceChanged();
  notifyChanged();
}

bool SourcesAndTarget::canChangeSourceAt(int index) const {
  return settings_.canChange() && index >= 0 && index < static_cast<int>(sources_.size());
}

void SourcesAndTarget::replaceSource(int index, PhotoSource changed) {
  sources_[index] = std::move(changed);
  sourcesChanged();
  settings_.startSave();
}

}  // namespace tavrine
