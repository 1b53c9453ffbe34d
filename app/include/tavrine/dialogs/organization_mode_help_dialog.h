#ifndef TAVRINE_DIALOGS_ORGANIZATION_MODE_HELP_DIALOG_H_
#define TAVRINE_DIALOGS_ORGANIZATION_MODE_HELP_DIALOG_H_

class QWidget;

namespace tavrine {

class MaterialDialog;

// Opens the dialog "Organization modes" over `parent` and returns at once. It is modal while
// open, closes with "Close" or a click outside it, and deletes itself when closed.
MaterialDialog* showOrganizationModeHelp(QWidget* parent);

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_ORGANIZATION_MODE_HELP_DIALOG_H_
