/*
 * Draws a spinning three-quarter circle in the palette's highlight colour. A timer runs only while
 * the widget is shown; it moves the angle 6 degrees every 16 ms and repaints, which makes one turn
 * about every 960 ms.
 */
#include "tavrine/widgets/busy_indicator.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace tavrine {

namespace {

constexpr int kDiameter = 36;
constexpr int kStrokeWidth = 4;
constexpr int kFrameInterval = 16;
constexpr int kDegreesPerFrame = 6;
// Qt measures arcs in sixteenths of a degree.
constexpr int kArcSpan = 270 * 16;

}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  timer_.setInterval(kFrameInterval);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Wraps at 360, so for example 354 + 6 gives 0 and the angle stays within 0 to 359.
    angle_ = (angle_ + kDegreesPerFrame) % 360;
    update();
  });
}

QSize BusyIndicator::sizeHint() const {
  return QSize(kDiameter, kDiameter);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(palette().color(QPalette::Highlight), kStrokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // The circle fits the smallest of 36 pixels and the widget's two sides, minus the pen width so
  // the stroke is not clipped. At 36×36 the circle is 32 across.
  const int diameter = std::min({kDiameter, width(), height()}) - kStrokeWidth;
  QRect circle(0, 0, diameter, diameter);
  circle.moveCenter(rect().center());
  // The start angle is negated because Qt's positive angles run counter-clockwise, so the arc
  // turns clockwise as angle_ grows.
  painter.drawArc(circle, -angle_ * 16, kArcSpan);
}

void BusyIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

}  // namespace tavrine
