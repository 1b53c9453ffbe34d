#ifndef TAVRINE_WIDGETS_MATERIAL_DIALOG_H_
#define TAVRINE_WIDGETS_MATERIAL_DIALOG_H_

#include <QDialog>
#include <QPointer>
#include <QString>

#include <vector>

#include <qcoro/qcorotask.h>

#include "tavrine/widgets/theme.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavrine {

// A modal dialog in the Material look: a title, content of a fixed width that scrolls when it
// is taller than its parent allows, and a row of actions at the end edge.
//
// The dialog is a panel inside its parent widget (give the window's content, the screen), not a
// window of its own, so assistive technology sees it in the window's tree as a modal dialog named
// by its title, with its title (a heading) first, then its texts and buttons. While it is open the
// parent lies under a dimming that takes every click, the parent's other children are disabled
// (so no route, assistive technology included, reaches a control beneath, and the tree says so),
// Tab goes round the dialog's own controls, and the keyboard returns to where it was when the
// dialog closes. A click on the dimming beside a dismissable dialog
// (byOutsideClick) closes it without a result (QDialog::Rejected); any dialog closes without a
// result with Escape. A dialog made without a parent is a window of its own.
class MaterialDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Dismissal { byOutsideClick, onlyByActions };

  MaterialDialog(QWidget* parent, const QString& title, int contentWidth, Dismissal dismissal);
  ~MaterialDialog() override;

  // Where the content goes: a column aligned to the start edge.
  QVBoxLayout* contentLayout() const { return content_; }

  // Adds an action button; pressing it closes the dialog with `resultCode`.
  QPushButton* addAction(const QString& text, ButtonStyle style, int resultCode);

  // Makes `button` the dialog's default: Return and Enter press the focused button, and this one
  // when the focus is on no button. The dialog opens with the focus on its default action, or on
  // its first control when it has none.
  void setDefaultAction(QPushButton* button);

  // Adds an action button that does not close the dialog by itself; the caller connects it.
  QPushButton* addButton(const QString& text, ButtonStyle style);

  // The action whose text is `text`, or null.
  QPushButton* action(const QString& text) const;

  // Shows the dialog over its parent's window without waiting.
  void showOverParent();

  // Sizes and places the dialog again after its content changed while it is on show (it does so
  // by itself when its content's layout changes).
  void fitToContent();

  // Where the keyboard goes when the dialog closes, in place of where it was when it opened.
  void setFocusOnClose(QWidget* widget) { focusBefore_ = widget; }

  // For content that fills what it is given: it takes `preferred` height where its parent has
  // room, shrinks down to `minimum` where it has not, and scrolls only below that.
  void setContentHeight(int preferred, int minimum);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void fitToParentWindow();
  void scheduleRefit();
  void stackOverHost();
  void blockScreenBeneath();
  void unblockScreenBeneath();
  QWidget* initialFocus() const;

  Dismissal dismissal_;
  QPointer<QPushButton> defaultAction_;
  int contentWidth_;
  QLabel* heading_ = nullptr;
  QScrollArea* scrollArea_;
  QWidget* contentWidget_;
  QVBoxLayout* content_;
  QHBoxLayout* actions_;
  int preferredContentHeight_ = 0;
  int minimumContentHeight_ = 0;
  // The dimming over the parent while the dialog is open.
  QPointer<QWidget> scrim_;
  // Where the keyboard was when the dialog opened.
  QPointer<QWidget> focusBefore_;
  // The parent's children this dialog disabled while it is open.
  std::vector<QPointer<QWidget>> blockedBeneath_;
  bool refitPending_ = false;
};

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
