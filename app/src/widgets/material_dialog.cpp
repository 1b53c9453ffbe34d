#include "tavrine/widgets/material_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>
#include <memory>

#include "tavrine/widgets/color_scheme.h"

namespace tavrine {
namespace {

constexpr int kInset = 24;
constexpr int kSpacing = 16;
// The room a vertical scroll bar takes beside the content.
constexpr int kScrollBarWidth = 12;
// Space kept free between the dialog and the edges of its parent's window.
constexpr int kWindowMargin = 40;

// Awaits the end of a dialog: its finished() signal, or its destruction; a dialog no longer on
// show has ended.
class DialogEndAwaiter {
 public:
  explicit DialogEndAwaiter(QDialog* dialog) : dialog_(dialog) {}

  bool await_ready() const noexcept { return dialog_.isNull() || !dialog_->isVisible(); }

  void await_suspend(std::coroutine_handle<> awaiting) {
    auto resumed = std::make_shared<bool>(false);
    auto finish = [this, awaiting, resumed](int result) {
      if (*resumed)
        return;
      *resumed = true;
      result_ = result;
      QObject::disconnect(*finishedConnection_);
      QObject::disconnect(*destroyedConnection_);
      // Resume from the event queue, not from inside the dialog's own signal.
      QMetaObject::invokeMethod(
          qApp, [awaiting]() { awaiting.resume(); }, Qt::QueuedConnection);
    };
    finishedConnection_ = std::make_shared<QMetaObject::Connection>(
        QObject::connect(dialog_.data(), &QDialog::finished, qApp, finish));
    destroyedConnection_ = std::make_shared<QMetaObject::Connection>(QObject::connect(
        dialog_.data(), &QObject::destroyed, qApp, [finish]() { finish(QDialog::Rejected); }));
  }

  int await_resume() const noexcept { return result_; }

 private:
  QPointer<QDialog> dialog_;
  int result_ = QDialog::Rejected;
  std::shared_ptr<QMetaObject::Connection> finishedConnection_;
  std::shared_ptr<QMetaObject::Connection> destroyedConnection_;
};

}  // namespace

MaterialDialog::MaterialDialog(QWidget* parent, const QString& title, int contentWidth,
                               Dismissal dismissal)
    : QDialog(parent),
      contentWidth_(contentWidth),
      scrollArea_(new QScrollArea(this)),
      contentWidget_(new QWidget),
      content_(new QVBoxLayout(contentWidget_)),
      actions_(new QHBoxLayout) {
  if (dismissal == Dismissal::byOutsideClick) {
    setWindowFlags(Qt::Popup);
  } else {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
  }
  setWindowTitle(title);
  setAttribute(Qt::WA_StyledBackground, false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kInset, kInset, kInset, kInset);
  layout->setSpacing(kSpacing);

  heading_ = new QLabel(title, this);
  heading_->setObjectName(QStringLiteral("dialogTitle"));
  heading_->setTextFormat(Qt::PlainText);
  heading_->setWordWrap(true);
  setTextRole(heading_, TextRole::headlineSmall);
  layout->addWidget(heading_);

  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(0);
  content_->setAlignment(Qt::AlignTop | Qt::AlignLeading);
  contentWidget_->setFixedWidth(contentWidth);
  contentWidget_->installEventFilter(this);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // Tab goes from control to control; the scrolling frame around them is not one.
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidget(contentWidget_);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollArea_->viewport()->setAutoFillBackground(false);
  contentWidget_->setAutoFillBackground(false);
  layout->addWidget(scrollArea_);

  actions_->setSpacing(8);
  actions_->addStretch(1);
  layout->addLayout(actions_);
}

QPushButton* MaterialDialog::addAction(const QString& text, ButtonStyle style, int resultCode) {
  QPushButton* button = addButton(text, style);
  connect(button, &QPushButton::clicked, this, [this, resultCode]() { done(resultCode); });
  return button;
}

QPushButton* MaterialDialog::addButton(const QString& text, ButtonStyle style) {
  auto* button = new QPushButton(text, this);
  setButtonStyle(button, style);
  actions_->addWidget(button);
  return button;
}

void MaterialDialog::fitToContent() {
  if (isVisible())
    fitToParentWindow();
}

bool MaterialDialog::eventFilter(QObject* watched, QEvent* event) {
  // Content shown or hidden while the dialog is open (a result line, a section): size the
  // dialog again once the layout has settled, so nothing is cut or needlessly scrolled.
  if (watched == contentWidget_ && event->type() == QEvent::LayoutRequest && isVisible() &&
      !refitPending_) {
    refitPending_ = true;
    QTimer::singleShot(0, this, [this]() {
      refitPending_ = false;
      fitToContent();
    });
  }
  return QDialog::eventFilter(watched, event);
}

QPushButton* MaterialDialog::action(const QString& text) const {
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (button->text() == text)
      return button;
  }
  return nullptr;
}

void MaterialDialog::showOverParent() {
  show();
  raise();
  activateWindow();
  if (QWidget* first = initialFocus())
    first->setFocus(Qt::TabFocusReason);
}

QWidget* MaterialDialog::initialFocus() const {
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (button->isDefault() && button->isVisibleTo(this) && button->isEnabled())
      return button;
  }
  for (QWidget* widget = nextInFocusChain(); widget != nullptr && widget != this;
       widget = widget->nextInFocusChain()) {
    if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
      return widget;
  }
  return nullptr;
}

void MaterialDialog::fitToParentWindow() {
  QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  const QRect area = window ? window->geometry()
                            : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
  // The content takes the height it needs at its width, up to what the window leaves after the
  // title and the actions; beyond that it scrolls.
  QLayout* content = contentWidget_->layout();
  const int needed = content->hasHeightForWidth() ? content->totalHeightForWidth(contentWidth_)
                                                  : content->totalSizeHint().height();
  const int chrome = 2 * kInset + 2 * kSpacing + heading_->heightForWidth(contentWidth_) +
                     actions_->sizeHint().height();
  const int available = qMax(80, area.height() - 2 * kWindowMargin - chrome);
  const bool scrolls = needed > available;
  scrollArea_->setFixedHeight(qMin(needed, available));
  scrollArea_->setFixedWidth(contentWidth_ + (scrolls ? kScrollBarWidth : 0));
  adjustSize();
  const QSize size = this->size();
  move(area.left() + (area.width() - size.width()) / 2,
       area.top() + (area.height() - size.height()) / 2);
}

void MaterialDialog::showEvent(QShowEvent* event) {
  fitToParentWindow();
  QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
  if (window && !scrim_) {
    // A plain child of the window: it needs no compositor, and the dialog is the window's
    // only input while it is open anyway.
    scrim_ = new QWidget(window);
    scrim_->setObjectName(QStringLiteral("dialogScrim"));
    QColor scrim = lightColorScheme().scrim;
    scrim.setAlphaF(0.32);
    scrim_->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4);")
                              .arg(scrim.red())
                              .arg(scrim.green())
                              .arg(scrim.blue())
                              .arg(scrim.alphaF()));
    scrim_->setAttribute(Qt::WA_TransparentForMouseEvents);
    scrim_->setGeometry(window->rect());
    scrim_->show();
    scrim_->raise();
  }
  QDialog::showEvent(event);
}

void MaterialDialog::hideEvent(QHideEvent* event) {
  delete scrim_.data();
  QDialog::hideEvent(event);
}

void MaterialDialog::paintEvent(QPaintEvent*) {
  const ColorScheme scheme = lightColorScheme();
  QPainter painter(this);
  painter.fillRect(rect(), scheme.surfaceContainerHigh);
  painter.setPen(scheme.outlineVariant);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

CancelConfirmActions createCancelConfirmActions(const QString& confirmText,
                                                const QString& confirmObjectName) {
  CancelConfirmActions actions;
  actions.row = new QWidget;
  auto* row = new QHBoxLayout(actions.row);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  actions.cancel = new QPushButton(QStringLiteral("Cancel"), actions.row);
  actions.cancel->setObjectName(QStringLiteral("cancel"));
  setButtonStyle(actions.cancel, ButtonStyle::text);
  actions.confirm = new QPushButton(confirmText, actions.row);
  actions.confirm->setObjectName(confirmObjectName);
  setButtonStyle(actions.confirm, ButtonStyle::filled);
  row->addWidget(actions.cancel);
  row->addWidget(actions.confirm);
  return actions;
}

QCoro::Task<int> showDialogAndWait(QDialog* dialog) {
  QPointer<QDialog> guarded(dialog);
  if (auto* material = qobject_cast<MaterialDialog*>(dialog))
    material->showOverParent();
  else
    dialog->open();
  if (!guarded)
    co_return QDialog::Rejected;
  co_return co_await waitForDialogEnd(dialog);
}

QCoro::Task<int> waitForDialogEnd(QDialog* dialog) {
  co_return co_await DialogEndAwaiter(dialog);
}

}  // namespace tavrine
