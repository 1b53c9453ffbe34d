#include "tavrine/screen/duplicate_group_list.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "tavrine/widgets/material_icons.h"
#include "tavrine/widgets/material_widgets.h"
#include "tavrine/widgets/theme.h"
#include "velmarq/text/byte_format.h"

namespace tavrine {
namespace {

constexpr int kCardMargin = 4;
constexpr int kInset = 16;
constexpr int kFilesBottomPadding = 8;

}  // namespace

DuplicateGroupList::DuplicateGroupList(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void DuplicateGroupList::setGroups(const std::vector<velmarq::DuplicateGroup>* groups) {
  const velmarq::DuplicateGroup* data = groups ? groups->data() : nullptr;
  const size_t size = groups ? groups->size() : 0;
  if (data != shownData_ || size != shownSize_)
    expanded_.clear();
  groups_ = groups;
  shownData_ = data;
  shownSize_ = size;
  setFixedHeight(totalHeight());
  update();
}

int DuplicateGroupList::groupCount() const {
  return groups_ ? static_cast<int>(groups_->size()) : 0;
}

bool DuplicateGroupList::isExpanded(int index) const {
  return expanded_.count(index) > 0;
}

void DuplicateGroupList::setExpanded(int index, bool expanded) {
  if (index < 0 || index >= groupCount() || isExpanded(index) == expanded)
    return;
  if (expanded)
    expanded_.insert(index);
  else
    expanded_.erase(index);
  setFixedHeight(totalHeight());
  update();
}

int DuplicateGroupList::expandedExtraHeight(int index) const {
  return static_cast<int>((*groups_)[index].files.size()) * kFileRowHeight + kFilesBottomPadding;
}

int DuplicateGroupList::totalHeight() const {
  int height = groupCount() * kCardHeight;
  for (int index : expanded_)
    height += expandedExtraHeight(index);
  return height;
}

int DuplicateGroupList::cardTop(int index) const {
  int top = index * kCardHeight;
  for (int expanded : expanded_) {
    if (expanded >= index)
      break;
    top += expandedExtraHeight(expanded);
  }
  return top;
}

QRect DuplicateGroupList::cardRect(int index) const {
  const int height = kCardHeight + (isExpanded(index) ? expandedExtraHeight(index) : 0);
  return QRect(0, cardTop(index), width(), height);
}

QRect DuplicateGroupList::headerRect(int index) const {
  const QRect card = cardRect(index);
  return QRect(card.left(), card.top() + kCardMargin, card.width(), kCardHeight - 2 * kCardMargin);
}

int DuplicateGroupList::groupAt(int y) const {
  if (y < 0 || y >= totalHeight())
    return -1;
  // Collapsed cards have one height; only the (few) expanded ones shift the rest.
  int extraAbove = 0;
  for (int expanded : expanded_) {
    const int top = expanded * kCardHeight + extraAbove;
    if (y < top)
      break;
    const int bottom = top + kCardHeight + expandedExtraHeight(expanded);
    if (y < bottom)
      return expanded;
    extraAbove += expandedExtraHeight(expanded);
  }
  const int index = (y - extraAbove) / kCardHeight;
  return index < groupCount() ? index : -1;
}

QString DuplicateGroupList::titleText(int index) const {
  return QString::number((*groups_)[index].files.size()) + QStringLiteral(" exact copies");
}

QString DuplicateGroupList::subtitleText(int index) const {
  const std::vector<velmarq::MediaFile>& files = (*groups_)[index].files;
  const int64_t size = files.empty() ? 0 : files.front().sizeBytes;
  return QString::fromStdString(velmarq::formatBytes(size)) + QStringLiteral(" per file");
}

QSize DuplicateGroupList::sizeHint() const {
  return QSize(320, totalHeight());
}

QSize DuplicateGroupList::minimumSizeHint() const {
  return QSize(120, totalHeight());
}

void DuplicateGroupList::paintEvent(QPaintEvent* event) {
  lastPaintedCardCount_ = 0;
  if (groupCount() == 0)
    return;
  QPainter painter(this);
  const QRect visible = event->rect();
  int index = groupAt(qMax(0, visible.top()));
  if (index < 0)
    return;
  for (; index < groupCount(); ++index) {
    const QRect card = cardRect(index);
    if (card.top() > visible.bottom())
      break;
    paintGroup(&painter, index, card);
    ++lastPaintedCardCount_;
  }
}

void DuplicateGroupList::paintGroup(QPainter* painter, int index, const QRect& slot) const {
  const ColorScheme scheme = lightColorScheme();
  const QRect card =
      slot.adjusted(0, kCardMargin - Card::kShadowMargin, 0, -(kCardMargin - Card::kShadowMargin));
  Card::paintCard(painter, card);

  const QRect header = headerRect(index);
  const int textLeft = header.left() + kInset;
  const int textWidth = header.width() - 2 * kInset - 32;
  const QFont titleFont = textRoleFont(TextRole::bodyLarge, font());
  const QFont subtitleFont = textRoleFont(TextRole::bodyMedium, font());
  painter->setFont(titleFont);
  painter->setPen(scheme.onSurface);
  painter->drawText(QRect(textLeft, header.top() + 14, textWidth, 24),
                    Qt::AlignLeft | Qt::AlignVCenter, titleText(index));
  painter->setFont(subtitleFont);
  painter->setPen(scheme.onSurfaceVariant);
  painter->drawText(QRect(textLeft, header.top() + 38, textWidth, 20),
                    Qt::AlignLeft | Qt::AlignVCenter, subtitleText(index));

  // The expand indicator: a chevron pointing down, or up when expanded.
  const bool expanded = isExpanded(index);
  const QPointF centre(header.right() - kInset - 12, header.center().y() + 0.5);
  QPainterPath chevron;
  const double direction = expanded ? -1.0 : 1.0;
  chevron.moveTo(centre + QPointF(-6, -3 * direction));
  chevron.lineTo(centre + QPointF(0, 3 * direction));
  chevron.lineTo(centre + QPointF(6, -3 * direction));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(expanded ? scheme.primary : scheme.onSurfaceVariant, 2));
  painter->drawPath(chevron);
  painter->restore();
  if (!expanded)
    return;

  const std::vector<velmarq::MediaFile>& files = (*groups_)[index].files;
  int top = header.bottom() + 1;
  const int rowTextLeft = textLeft + 40;
  const int rowTextWidth = header.width() - (rowTextLeft - header.left()) - kInset;
  for (const velmarq::MediaFile& file : files) {
    paintMaterialIcon(painter, QRect(textLeft, top + (kFileRowHeight - 24) / 2, 24, 24),
                      icons::kPhotoOutlined, scheme.onSurfaceVariant, layoutDirection());
    painter->setFont(subtitleFont);
    painter->setPen(scheme.onSurface);
    const QFontMetrics titleMetrics(subtitleFont);
    painter->drawText(
        QRect(rowTextLeft, top + 10, rowTextWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(QString::fromStdString(file.path), Qt::ElideMiddle, rowTextWidth));
    const QFont hashFont = textRoleFont(TextRole::bodySmall, font());
    painter->setFont(hashFont);
    painter->setPen(scheme.onSurfaceVariant);
    painter->drawText(QRect(rowTextLeft, top + 32, rowTextWidth, 18),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(hashFont).elidedText(QString::fromStdString(file.sha256),
                                                        Qt::ElideMiddle, rowTextWidth));
    top += kFileRowHeight;
  }
}

void DuplicateGroupList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  const int index = groupAt(event->position().toPoint().y());
  if (index >= 0 && headerRect(index).contains(event->position().toPoint()))
    setExpanded(index, !isExpanded(index));
}

}  // namespace tavrine
