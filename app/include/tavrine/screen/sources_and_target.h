#ifndef TAVRINE_SCREEN_SOURCES_AND_TARGET_H_
#define TAVRINE_SCREEN_SOURCES_AND_TARGET_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tavrine/screen/folder_choice.h"
#include "tavrine/screen/folder_deletion_offer.h"
#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/screen/screen_settings.h"
#include "tavrine/stores/app_settings.h"
#include "velmarq/base/models.h"

namespace tavrine {

// The source folders of the current mode in priority order, and its target folder: adding (with
// the local folder chooser or the remote folder browser), removing (in local mode with the offer
// to delete a folder left with only system metadata), reordering, the three source options and
// choosing the target. Each change drops what it invalidates and is stored. The folder choice is
// FolderChoice's, the deletion offer FolderDeletionOffer's, the list's rules source_list_rules.h.
//
// Every operation acts only while the settings can change, and applies what it was asked for
// only when, after its waits (chooser, folder access, the disk, the deletion dialog), no request
// began and nothing requests act on changed meanwhile.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class SourcesAndTarget : public QObject {
  Q_OBJECT

 public:
  SourcesAndTarget(InventoryPageDependencies dependencies, ScreenSettings& settings,
                   ScreenRequests& requests, QObject* parent = nullptr);

  const std::vector<velmarq::PhotoSource>& sources() const { return sources_; }
  const std::optional<std::string>& target() const { return target_; }
  WorkspaceSettings workspace() const { return WorkspaceSettings{sources_, target_}; }
  // Shows `workspace` (a restore, or another mode's workspace); stores nothing.
  void show(const WorkspaceSettings& workspace);

  QCoro::Task<void> addSource();
  void reorderSources(int oldIndex, int newIndex);
  void setOrganizationMode(int index, std::optional<velmarq::SourceOrganizationMode> mode);
  void setParentFolderDateMode(int index, std::optional<velmarq::ParentFolderDateMode> mode);
  void setDeleteEmptyDirectories(int index, std::optional<bool> deleteEmptyDirectories);
  QCoro::Task<void> removeSource(velmarq::PhotoSource source);
  QCoro::Task<void> chooseTarget();

 Q_SIGNALS:
  void changed();

 private:
  // One update after the sources or their options changed: drops the plan and the source scan.
  void sourcesChanged();
  bool canChangeSourceAt(int index) const;
  void replaceSource(int index, velmarq::PhotoSource changed);
  void notifyChanged() { Q_EMIT changed(); }

  InventoryPageDependencies dependencies_;
  ScreenSettings& settings_;
  ScreenRequests& requests_;
  FolderChoice choice_;
  FolderDeletionOffer deletionOffer_;
  std::vector<velmarq::PhotoSource> sources_;
  std::optional<std::string> target_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SOURCES_AND_TARGET_H_
