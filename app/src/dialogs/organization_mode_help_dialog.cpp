/*
 * Builds a help dialog that explains the organization modes from a fixed table of paragraphs,
 * shows it over its parent and returns it. It closes by an outside click or its Close action, and
 * it deletes itself when closed.
 */
#include "tavrine/dialogs/organization_mode_help_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "tavrine/widgets/material_dialog.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

constexpr int kContentWidth = 560;

// text is a UTF-16 literal read with QString::fromUtf16; heading makes the label bold; gapAfter is
// the spacing added below it, and 0 adds none.
struct HelpParagraph {
  const char16_t* text;
  bool heading;  // weight 700
  int gapAfter;
};

// Each heading sits 4 above its text, and sections are 18 apart. Follow-on paragraphs of the last
// section are 12 apart, and the final one has 0, so no trailing space is added.
constexpr HelpParagraph kParagraphs[] = {
    {u"Organize by capture date", true, 4},
    {u"Places media in the configured date hierarchy. Example: 2024/2024-05/2024-05-18/photo.jpg.",
     false, 18},
    {u"Preserve source folder structure", true, 4},
    {u"Copies the relative source subfolders into the target. Example: Holidays/Italy/photo.jpg "
     u"remains Holidays/Italy/photo.jpg.",
     false, 18},
    {u"Organize event folders", true, 4},
    {u"Uses each file\u2019s capture date. Year-only source folders are removed, undated "
     u"intermediate folders receive the year, and an undated final folder receives the full "
     u"date. Example: Day trips/2002/Zoo becomes 2002/2002 Day trips/2002-12-31 Zoo.",
     false, 12},
    {u"Files with different capture dates can be placed in different event folders. Files "
     u"without a reliable date are placed below _unknown. Duplicates always mirror the resulting "
     u"structure below the duplicates folder.",
     false, 12},
    {u"Dates already present in event folders are kept by default, including the final folder. "
     u"Undated final folders receive the capture date. You can instead replace all existing "
     u"date prefixes with each file\u2019s capture date; this can split one source folder "
     u"across multiple target folders.",
     false, 0},
};

}  // namespace

MaterialDialog* showOrganizationModeHelp(QWidget* parent) {
  auto* dialog = new MaterialDialog(parent, QStringLiteral("Organization modes"), kContentWidth,
                                    MaterialDialog::Dismissal::byOutsideClick);
  dialog->setObjectName(QStringLiteral("organizationModeHelpDialog"));
  // Because of this, the returned pointer is no longer valid once the dialog has closed.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  for (const HelpParagraph& paragraph : kParagraphs) {
    QLabel* label = createText(QString::fromUtf16(paragraph.text), TextRole::bodyMedium, dialog);
    if (paragraph.heading)
      label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    dialog->contentLayout()->addWidget(label);
    if (paragraph.gapAfter > 0)
      dialog->contentLayout()->addSpacing(paragraph.gapAfter);
  }
  // Close ends the dialog as Rejected; as the default action, Return closes it.
  dialog->setDefaultAction(
      dialog->addAction(QStringLiteral("Close"), ButtonStyle::text, QDialog::Rejected));
  dialog->showOverParent();
  return dialog;
}

}  // namespace tavrine
