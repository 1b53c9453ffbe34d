#ifndef TAVRINE_DIALOGS_FOLDER_DELETION_DIALOG_H_
#define TAVRINE_DIALOGS_FOLDER_DELETION_DIALOG_H_

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace tavrine {

// Opens the dialog "Remove empty source folder?" for the folder at `folderPath` over `parent`
// (modal; a click beside it does not close it) and completes with true only for
// "Delete folder from disk".
QCoro::Task<bool> askToDeleteEmptySourceFolder(QWidget* parent, QString folderPath);

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_FOLDER_DELETION_DIALOG_H_
