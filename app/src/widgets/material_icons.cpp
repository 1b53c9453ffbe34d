/*
 * Turns the icon code points used across the widgets into drawn icons. A code point is looked up
 * in a fixed table to get a glyph name and whether it mirrors in right-to-left, and that name is
 * drawn as text in the Material Icons font. loadMaterialIconFont registers the font file only when
 * the family is not already installed; applyTheme calls it. materialIcon builds a QIcon from
 * pixmaps, each painted through paintMaterialIcon at the screen's device pixel ratio.
 */
#include "tavrine/widgets/material_icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QRect>

namespace tavrine {
namespace {

// Used both to test whether the family is installed and to request it when drawing.
constexpr char kFontFamily[] = "Material Icons";
constexpr char kFontFile[] =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// One row per icon; in this table only help_outline mirrors in right-to-left.
struct IconEntry {
  char32_t codePoint;
  const char* name;
  bool mirrorsInRightToLeft;
};

// The design names its icons by code points of its own Material icon font; the installed font
// has only the filled style, so an outlined icon of the design is drawn with the filled glyph
// of the same name.
constexpr IconEntry kIcons[] = {
    {icons::kAdd, "add", false},
    {icons::kArrowUpward, "arrow_upward", false},
    {icons::kComputer, "computer", false},
    {icons::kDeleteOutline, "delete_outline", false},
    {icons::kDragHandle, "drag_handle", false},
    {icons::kDriveFileMove, "drive_file_move", false},
    {icons::kDriveFileMoveOutline, "drive_file_move_outline", false},
    {icons::kFolderOpen, "folder_open", false},
    {icons::kHelpOutline, "help_outline", true},
    {icons::kInfoOutline, "info_outline", false},
    {icons::kCheck, "check", false},
    {icons::kNetworkCheck, "network_check", false},
    {icons::kCancelOutlined, "cancel", false},
    {icons::kContentCopyOutlined, "content_copy", false},
    {icons::kCopyAllOutlined, "copy_all", false},
    {icons::kDnsOutlined, "dns", false},
    {icons::kFolderOutlined, "folder", false},
    {icons::kPhotoOutlined, "photo", false},
    {icons::kSettingsOutlined, "settings", false},
    {icons::kStopCircleOutlined, "stop_circle", false},
};

// Linear search; an unknown code point gives nullptr, which turns into an empty name, and
// paintMaterialIcon then draws nothing.
const IconEntry* findIcon(char32_t codePoint) {
  for (const IconEntry& entry : kIcons) {
    if (entry.codePoint == codePoint)
      return &entry;
  }
  return nullptr;
}

// Example: size 24 at ratio 1.5 makes a 36 by 36 device-pixel pixmap, painted through a 24 by 24
// logical rect.
QPixmap iconPixmap(char32_t codePoint, const QColor& color, int size,
                   Qt::LayoutDirection direction) {
  // Without an application object the ratio falls back to 1.
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  QPixmap pixmap(qRound(size * ratio), qRound(size * ratio));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintMaterialIcon(&painter, QRect(0, 0, size, size), codePoint, color, direction);
  return pixmap;
}

}  // namespace

QString materialIconName(char32_t codePoint) {
  const IconEntry* entry = findIcon(codePoint);
  return entry ? QString::fromLatin1(entry->name) : QString();
}

bool materialIconMirrorsInRightToLeft(char32_t codePoint) {
  const IconEntry* entry = findIcon(codePoint);
  return entry && entry->mirrorsInRightToLeft;
}

bool loadMaterialIconFont() {
  const QString family = QString::fromLatin1(kFontFamily);
  if (QFontDatabase::families().contains(family))
    return true;
  // addApplicationFont returns a negative id on failure, so false means the icon font is still
  // unavailable.
  return QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile)) >= 0;
}

QFont materialIconFont(int pixelSize) {
  QFont font(QString::fromLatin1(kFontFamily));
  font.setPixelSize(pixelSize);
  // Keeps Qt from taking characters the icon font lacks from another font.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

void paintMaterialIcon(QPainter* painter, const QRect& rect, char32_t codePoint,
                       const QColor& color, Qt::LayoutDirection direction) {
  const QString name = materialIconName(codePoint);
  if (name.isEmpty())
    return;
  // The glyph fills the largest square that fits, so the pixel size equals the shorter side.
  const int size = qMin(rect.width(), rect.height());
  painter->save();
  painter->setRenderHint(QPainter::TextAntialiasing);
  painter->setPen(color);
  painter->setFont(materialIconFont(size));
  if (direction == Qt::RightToLeft && materialIconMirrorsInRightToLeft(codePoint)) {
    // Mirrors about the rect's vertical centre: with left 10 and width 24, x 10 maps to 34, the
    // right edge.
    painter->translate(rect.left() * 2 + rect.width(), 0);
    painter->scale(-1, 1);
  }
  painter->drawText(rect, Qt::AlignCenter, name);
  painter->restore();
}

QIcon materialIcon(char32_t codePoint, const QColor& color, int size, Qt::LayoutDirection direction,
                   const QColor& disabledColor) {
  QColor disabled = disabledColor;
  if (!disabled.isValid()) {
    disabled = color;
    // Scales the colour's own alpha: an opaque colour becomes 0.38.
    disabled.setAlphaF(color.alphaF() * 0.38);
  }
  QIcon icon;
  icon.addPixmap(iconPixmap(codePoint, color, size, direction), QIcon::Normal);
  icon.addPixmap(iconPixmap(codePoint, color, size, direction), QIcon::Active);
  icon.addPixmap(iconPixmap(codePoint, disabled, size, direction), QIcon::Disabled);
  return icon;
}

}  // namespace tavrine
