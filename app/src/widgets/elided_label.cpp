/*
 * A single-line plain-text label that cuts its text with an ellipsis on the right to fit its
 * width. It shows the full text as a tooltip and offers a Copy menu for it.
 */
#include "tavrine/widgets/elided_label.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "tavrine/widgets/copy_menu.h"

namespace tavrine {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  // Ignored horizontally lets layouts shrink the label below its text width, where the elision
  // takes over.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text) {
  QLabel::setText(text);
  setToolTip(text);
}

QString ElidedLabel::displayedText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
  return QSize(0, fontMetrics().height());
}

QSize ElidedLabel::sizeHint() const {
  // The hint is the full text width, so the label asks for room to show everything and elides only
  // when it is given less.
  return QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, option.palette,
                        isEnabled(), displayedText(), foregroundRole());
}

void ElidedLabel::contextMenuEvent(QContextMenuEvent* event) {
  // With no text there is nothing to copy, so the event goes to QLabel's own handling.
  if (text().isEmpty())
    return QLabel::contextMenuEvent(event);
  // Copies the full text, not the elided form that is shown.
  showCopyMenu(this, event->globalPos(), QStringLiteral("Copy"), text());
}

}  // namespace tavrine
