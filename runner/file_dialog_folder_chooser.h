#ifndef TAVRINE_RUNNER_FILE_DIALOG_FOLDER_CHOOSER_H_
#define TAVRINE_RUNNER_FILE_DIALOG_FOLDER_CHOOSER_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "tavrine/platform/platform_services.h"

class QFileDialog;

namespace tavrine {

// The system's folder dialog (QFileDialog), opened modal to the active window without blocking the
// event loop.
class FileDialogFolderChooser : public FolderChooser {
 public:
  QCoro::Task<std::optional<QString>> chooseFolder(QString title,
                                                   QString confirmButtonText) override;
};

// Sets `dialog` up for choosing one folder: titled `title`, folders only, the accept button
// labelled `confirmButtonText`, no initial folder.
void configureFolderDialog(QFileDialog& dialog, const QString& title,
                           const QString& confirmButtonText);

}  // namespace tavrine

#endif  // TAVRINE_RUNNER_FILE_DIALOG_FOLDER_CHOOSER_H_
