#include "tavrine/widgets/transient_notice.h"

#include <QEvent>
#include <QTimer>

#include "tavrine/widgets/accessible_role.h"
#include "tavrine/widgets/color_scheme.h"

namespace tavrine {
namespace {

constexpr char kObjectName[] = "transientNotice";
constexpr int kMargin = 12;
constexpr int kMaximumWidth = 640;

}  // namespace

TransientNotice::TransientNotice(QWidget* window) : QLabel(window), timer_(new QTimer(this)) {
  setObjectName(QLatin1String(kObjectName));
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Assistive technology reads a notification as it appears.
  setAccessibleRole(this, QAccessible::Notification);
  const ColorScheme scheme = lightColorScheme();
  setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px;"
                               " padding: 14px 16px; font-size: 14px; }")
                    .arg(scheme.inverseSurface.name(), scheme.inverseOnSurface.name()));
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &QWidget::hide);
  window->installEventFilter(this);
}

void TransientNotice::show(QWidget* window, const QString& text,
                           std::chrono::milliseconds duration) {
  TransientNotice* notice =
      window->findChild<TransientNotice*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
  if (!notice)
    notice = new TransientNotice(window);
  notice->showText(text, duration);
}

TransientNotice* TransientNotice::current(QWidget* window) {
  TransientNotice* notice =
      window->findChild<TransientNotice*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
  return notice && notice->isVisible() ? notice : nullptr;
}

void TransientNotice::showText(const QString& text, std::chrono::milliseconds duration) {
  // A newer notice replaces the one on show: it appears anew, so that it is read too, even with
  // the same text.
  if (isVisible())
    hide();
  setText(text);
  placeOverBottomEdge();
  QWidget::show();
  raise();
  timer_->start(duration);
}

void TransientNotice::placeOverBottomEdge() {
  QWidget* window = parentWidget();
  // The style sheet's font and padding apply only once polished, which showing would do too
  // late for the height worked out here.
  ensurePolished();
  const int width = qMin(kMaximumWidth, window->width() - 2 * kMargin);
  const int height = heightForWidth(width);
  setGeometry((window->width() - width) / 2, window->height() - height - kMargin, width, height);
}

bool TransientNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
    placeOverBottomEdge();
  return QLabel::eventFilter(watched, event);
}

}  // namespace tavrine
