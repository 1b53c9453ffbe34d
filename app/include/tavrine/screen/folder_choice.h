#ifndef TAVRINE_SCREEN_FOLDER_CHOICE_H_
#define TAVRINE_SCREEN_FOLDER_CHOICE_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>

#include "tavrine/screen/inventory_page_dependencies.h"
#include "tavrine/screen/screen_requests.h"
#include "tavrine/screen/screen_settings.h"

namespace tavrine {

// The folder choice of "Add source folder" and "Choose target folder": the remote folder browser
// in remote mode, the platform's folder chooser and then "saveAccess" on the folder-access
// channel in local mode, one failure scope.
//
// Thread: UI thread. Every asynchronous step checks after each wait that this object still
// exists and ends quietly when it does not.
class FolderChoice : public QObject {
  Q_OBJECT

 public:
  FolderChoice(InventoryPageDependencies dependencies, const ScreenSettings& settings,
               ScreenRequests& requests, QObject* parent = nullptr);

  // The chosen folder; none when none was chosen, `ignored` holds for it, a request began or
  // what requests act on changed while the chooser was open, or the choice failed (then the
  // notice "The folder picker could not be opened: " and the error's text is shown).
  // `remoteTitle` and `remoteInitialPath` are the browser's, `localTitle` and
  // `localConfirmLabel` the chooser's.
  QCoro::Task<std::optional<QString>> choose(QString remoteTitle,
                                             std::optional<QString> remoteInitialPath,
                                             QString localTitle, QString localConfirmLabel,
                                             std::function<bool(const std::string& path)> ignored);

 private:
  // The browser or the chooser; none when closed without a folder. Throws when neither can be
  // opened.
  QCoro::Task<std::optional<QString>> open(QString remoteTitle,
                                           std::optional<QString> remoteInitialPath,
                                           QString localTitle, QString localConfirmLabel);

  InventoryPageDependencies dependencies_;
  const ScreenSettings& settings_;
  ScreenRequests& requests_;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_FOLDER_CHOICE_H_
