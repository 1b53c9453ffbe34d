#ifndef TAVRINE_WIDGETS_MATERIAL_DIALOG_H_
#define TAVRINE_WIDGETS_MATERIAL_DIALOG_H_

#include <QDialog>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "tavrine/widgets/theme.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavrine {

// A modal dialog in the Material look: a title, content of a fixed width that scrolls when it
// is taller than the window allows, and a row of actions at the end edge.
//
// A dialog that a click outside closes is a popup window: while it is open every click and key
// goes to it, and a click beside it closes it without a result (QDialog::Rejected). Otherwise
// the dialog is window-modal and closes only through its actions (or the Escape key, again
// without a result).
class MaterialDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Dismissal { byOutsideClick, onlyByActions };

  MaterialDialog(QWidget* parent, const QString& title, int contentWidth, Dismissal dismissal);

  // Where the content goes: a column aligned to the start edge.
  QVBoxLayout* contentLayout() const { return content_; }

  // Adds an action button; pressing it closes the dialog with `resultCode`. Return and Enter
  // press the focused action, and the default one (QPushButton::setDefault) when the focus is on
  // no button. The dialog opens with the focus on its default action, or on its first control.
  QPushButton* addAction(const QString& text, ButtonStyle style, int resultCode);

  // Adds an action button that does not close the dialog by itself; the caller connects it.
  QPushButton* addButton(const QString& text, ButtonStyle style);

  // The action whose text is `text`, or null.
  QPushButton* action(const QString& text) const;

  // Shows the dialog over its parent's window without waiting.
  void showOverParent();

  // Sizes and places the dialog again after its content changed while it is on show.
  void fitToContent();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitToParentWindow();
  QWidget* initialFocus() const;

  int contentWidth_;
  QLabel* heading_ = nullptr;
  QScrollArea* scrollArea_;
  QWidget* contentWidget_;
  QVBoxLayout* content_;
  QHBoxLayout* actions_;
  // The dimming over the parent's window while the dialog is open.
  QPointer<QWidget> scrim_;
  bool refitPending_ = false;
};

// The action row of a dialog that lays itself out: a text button "Cancel" and, after it at the
// end edge, the filled button `confirmText`. Their object names are "cancel" and
// `confirmObjectName`; the caller connects them, and makes the confirm button the dialog's
// default (QPushButton::setDefault) once the row is inside the dialog: only then does the dialog
// keep it as its default while other buttons take the focus.
struct CancelConfirmActions {
  QWidget* row = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* confirm = nullptr;
};
CancelConfirmActions createCancelConfirmActions(const QString& confirmText,
                                                const QString& confirmObjectName);

// Shows `dialog` over its parent and completes with its result code when it closes:
// QDialog::Rejected when it closed without an action, also when it was destroyed first.
QCoro::Task<int> showDialogAndWait(QDialog* dialog);

// Completes when `dialog`, already on show, has finished or has been destroyed (with its parent,
// for example), so the caller never waits for ever; a dialog no longer on show counts as
// finished. Answers its result code, QDialog::Rejected when it was destroyed. The awaiting
// coroutine resumes from the event queue, not inside the dialog's own signal.
QCoro::Task<int> waitForDialogEnd(QDialog* dialog);

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_MATERIAL_DIALOG_H_
