#include "tavrine/widgets/material_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tavrine/widgets/accessible_role.h"
#include "tavrine/widgets/color_scheme.h"

namespace tavrine {
namespace {

constexpr int kInset = 24;
constexpr int kCornerRadius = 16;
constexpr int kSpacing = 16;
// The room a vertical scroll bar takes beside the content.
constexpr int kScrollBarWidth = 12;
// Space kept free between the dialog and the edges of its parent's window.
constexpr int kWindowMargin = 40;
constexpr char kScrimName[] = "dialogScrim";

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

// The dimming over the dialog's parent while the dialog is open. It takes every click beside the
// dialog, so nothing beneath is pressed; `onClick` decides what such a click does.
class Scrim : public QWidget {
 public:
  Scrim(QWidget* host, std::function<void()> onClick)
      : QWidget(host), onClick_(std::move(onClick)) {
    setObjectName(QLatin1String(kScrimName));
    setAttribute(Qt::WA_NoMousePropagation);
    // Not a part of what assistive technology reads: only dims what lies beneath.
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor scrim = lightColorScheme().scrim;
    scrim.setAlphaF(0.32);
    QPainter(this).fillRect(rect(), scrim);
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (onClick_)
      onClick_();
  }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  void wheelEvent(QWheelEvent* event) override { event->accept(); }

 private:
  std::function<void()> onClick_;
};

}  // namespace

MaterialDialog::MaterialDialog(QWidget* parent, const QString& title, int contentWidth,
                               Dismissal dismissal)
    : QDialog(parent),
      dismissal_(dismissal),
      contentWidth_(contentWidth),
      // The title is made first: assistive technology reads a dialog's parts in the order they
      // were made, and the title comes before the content.
      heading_(new QLabel(this)),
      scrollArea_(new QScrollArea(this)),
      contentWidget_(new QWidget),
      content_(new QVBoxLayout(contentWidget_)),
      actions_(new QHBoxLayout) {
  // The roles come first: Qt keeps the accessible interface it made at the first event, and
  // setting a title or a text sends one.
  setAccessibleRole(this, QAccessible::Dialog);
  setAccessibleRole(heading_, QAccessible::Heading);
  keepScrollAreaPartsFixed(scrollArea_);
  // A panel inside its parent's window rather than a window of its own: assistive technology
  // finds it in the window's tree, and no window manager is asked to place or decorate it.
  if (parent != nullptr)
    setWindowFlags(Qt::Widget);
  setWindowTitle(title);
  setAccessibleName(title);
  setAttribute(Qt::WA_StyledBackground, false);
  setAutoFillBackground(false);
  hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kInset, kInset, kInset, kInset);
  layout->setSpacing(kSpacing);

  heading_->setObjectName(QStringLiteral("dialogTitle"));
  heading_->setText(title);
  heading_->setTextFormat(Qt::PlainText);
  heading_->setWordWrap(true);
  setTextRole(heading_, TextRole::headlineSmall);
  layout->addWidget(heading_);

  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(0);
  // Only the top: a horizontal alignment would narrow the content to its size hint, and a
  // wrapped text's hint is far narrower than the dialog.
  content_->setAlignment(Qt::AlignTop);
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

void MaterialDialog::setDefaultAction(QPushButton* button) {
  defaultAction_ = button;
  button->setDefault(true);
}

void MaterialDialog::keyPressEvent(QKeyEvent* event) {
  // The dialog keeps its default itself: Qt's own bookkeeping of default buttons assumes a
  // dialog that is a window, and drops the default once another button had the focus.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    if (defaultAction_ && defaultAction_->isVisible() && defaultAction_->isEnabled())
      defaultAction_->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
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
  if (watched == contentWidget_ && event->type() == QEvent::LayoutRequest && isVisible())
    scheduleRefit();
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) {
      if (scrim_)
        scrim_->setGeometry(parentWidget()->rect());
      scheduleRefit();
    } else if (event->type() == QEvent::ChildAdded && isVisible()) {
      // Whatever the parent gains while the dialog is open lies beneath the dimming; a dialog
      // opened later over the same parent raises itself when it shows.
      stackOverHost();
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MaterialDialog::scheduleRefit() {
  if (refitPending_)
    return;
  refitPending_ = true;
  QTimer::singleShot(0, this, [this]() {
    refitPending_ = false;
    fitToContent();
  });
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
  if (isWindow()) {
    raise();
    activateWindow();
  }
  if (QWidget* first = initialFocus())
    first->setFocus(Qt::TabFocusReason);
}

void MaterialDialog::setContentHeight(int preferred, int minimum) {
  preferredContentHeight_ = preferred;
  minimumContentHeight_ = minimum;
}

QWidget* MaterialDialog::initialFocus() const {
  if (defaultAction_ && defaultAction_->isVisibleTo(this) && defaultAction_->isEnabled())
    return defaultAction_;
  for (QWidget* widget = nextInFocusChain(); widget != nullptr && widget != this;
       widget = widget->nextInFocusChain()) {
    if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
      return widget;
  }
  return nullptr;
}

void MaterialDialog::fitToParentWindow() {
  // Over its parent, in the parent's coordinates; a dialog without a parent is a window of its
  // own on the screen.
  const QRect area = parentWidget() != nullptr
                         ? parentWidget()->rect()
                         : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
  // The content takes the height it needs at its width, up to what the window leaves after the
  // title and the actions; beyond that it scrolls.
  QLayout* content = contentWidget_->layout();
  int needed = content->hasHeightForWidth() ? content->totalHeightForWidth(contentWidth_)
                                            : content->totalSizeHint().height();
  int least = needed;
  if (preferredContentHeight_ > 0) {
    needed = preferredContentHeight_;
    least = minimumContentHeight_;
  }
  const int chrome = 2 * kInset + 2 * kSpacing + heading_->heightForWidth(contentWidth_) +
                     actions_->sizeHint().height();
  const int available = qMax(80, area.height() - 2 * kWindowMargin - chrome);
  const bool scrolls = least > available;
  scrollArea_->setFixedHeight(scrolls ? available : qMin(needed, available));
  scrollArea_->setFixedWidth(contentWidth_ + (scrolls ? kScrollBarWidth : 0));
  adjustSize();
  const QSize size = this->size();
  move(area.left() + (area.width() - size.width()) / 2,
       area.top() + (area.height() - size.height()) / 2);
}

void MaterialDialog::showEvent(QShowEvent* event) {
  QWidget* host = parentWidget();
  if (host != nullptr && !scrim_) {
    scrim_ = new Scrim(host, [this]() {
      if (dismissal_ == Dismissal::byOutsideClick)
        reject();
    });
    scrim_->setGeometry(host->rect());
    scrim_->show();
    host->installEventFilter(this);
    // The keyboard comes back to where it was when the dialog closes.
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr)
      focused = host->window()->focusWidget();
    focusBefore_ = isAncestorOf(focused) ? nullptr : focused;
  }
  stackOverHost();
  fitToParentWindow();
  QDialog::showEvent(event);
  if (host != nullptr && blockedBeneath_.empty()) {
    // The keyboard comes in before the screen beneath is disabled, so that it does not pass
    // through whatever control Qt would hand it to on the way.
    if (QWidget* first = initialFocus())
      first->setFocus(Qt::TabFocusReason);
    blockScreenBeneath();
  }
}

MaterialDialog::~MaterialDialog() {
  // A dialog destroyed while open (with its parent, for example) still gives the screen back.
  unblockScreenBeneath();
}

void MaterialDialog::blockScreenBeneath() {
  QWidget* host = parentWidget();
  for (QObject* child : host->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget == nullptr || widget == this || widget->isWindow() || !widget->isEnabled() ||
        widget->objectName() == QLatin1String(kScrimName))
      continue;
    widget->setEnabled(false);
    blockedBeneath_.emplace_back(widget);
  }
}

void MaterialDialog::unblockScreenBeneath() {
  std::vector<QPointer<QWidget>> blocked = std::exchange(blockedBeneath_, {});
  if (blocked.empty())
    return;
  // Another dialog still open over the same parent keeps the screen disabled until it closes.
  if (QWidget* host = parentWidget()) {
    for (auto* other : host->findChildren<MaterialDialog*>(Qt::FindDirectChildrenOnly)) {
      if (other != this && other->isVisible()) {
        other->blockedBeneath_.insert(other->blockedBeneath_.end(), blocked.begin(), blocked.end());
        return;
      }
    }
  }
  for (const QPointer<QWidget>& widget : blocked) {
    if (widget)
      widget->setEnabled(true);
  }
}

void MaterialDialog::hideEvent(QHideEvent* event) {
  if (QWidget* host = parentWidget())
    host->removeEventFilter(this);
  delete scrim_.data();
  // The screen is usable again before the keyboard goes back to it.
  unblockScreenBeneath();
  QDialog::hideEvent(event);
  if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled()) {
    focusBefore_->setFocus(Qt::OtherFocusReason);
  } else if (QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget()
                                                            : window()->focusWidget();
             isAncestorOf(focused)) {
    // The keyboard was on no control when the dialog opened (the user works with the mouse):
    // it rests on none again, rather than on whatever control Qt would hand it to, ringed.
    focused->clearFocus();
  }
  focusBefore_.clear();
}

void MaterialDialog::stackOverHost() {
  if (scrim_)
    scrim_->raise();
  raise();
}

bool MaterialDialog::focusNextPrevChild(bool next) {
  if (isWindow())
    return QDialog::focusNextPrevChild(next);
  // Tab and Shift+Tab go round the dialog's own controls: the screen beneath is out of reach
  // while the dialog is open.
  std::vector<QWidget*> controls;
  for (QWidget* widget = nextInFocusChain(); widget != nullptr && widget != this;
       widget = widget->nextInFocusChain()) {
    if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
      controls.push_back(widget);
  }
  if (controls.empty())
    return false;
  QWidget* focused = focusWidget();
  auto at = std::find(controls.begin(), controls.end(), focused);
  size_t index = 0;
  if (at != controls.end()) {
    const size_t current = static_cast<size_t>(at - controls.begin());
    index =
        next ? (current + 1) % controls.size() : (current + controls.size() - 1) % controls.size();
  } else if (!next) {
    index = controls.size() - 1;
  }
  controls[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void MaterialDialog::paintEvent(QPaintEvent*) {
  const ColorScheme scheme = lightColorScheme();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(scheme.outlineVariant, 1));
  painter.setBrush(scheme.surfaceContainerHigh);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                          kCornerRadius);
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
