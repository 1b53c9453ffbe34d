#ifndef TAVRINE_WIDGETS_MATERIAL_ICONS_H_
#define TAVRINE_WIDGETS_MATERIAL_ICONS_H_

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QPainter;
class QRect;

namespace tavrine {

// The icons of the screen and its dialogs, by their code points in the design's Material icon
// font. The installed font (Debian's fonts-material-design-icons-iconfont) numbers its glyphs
// differently, so an icon is drawn by its name, which the font turns into the glyph through a
// ligature; materialIconName() holds the one mapping.
namespace icons {
constexpr char32_t kAdd = 0xE047;                   // "Add source folder"
constexpr char32_t kArrowUpward = 0xE0A0;           // parent folder of the remote folder browser
constexpr char32_t kComputer = 0xE185;              // processing chip, local mode
constexpr char32_t kDeleteOutline = 0xE1BB;         // remove button of a source card
constexpr char32_t kDragHandle = 0xE206;            // drag handle of a source card
constexpr char32_t kDriveFileMove = 0xE209;         // "Move to target folder"
constexpr char32_t kDriveFileMoveOutline = 0xE20A;  // plan preview row of a new file
constexpr char32_t kFolderOpen = 0xE2A4;            // "Choose target folder"
constexpr char32_t kHelpOutline = 0xE30B;           // help button of the organisation drop-down
constexpr char32_t kInfoOutline = 0xE33D;           // version chip
constexpr char32_t kCheck = 0xE5CA;                 // selected segment of the mode selector
constexpr char32_t kNetworkCheck = 0xE640;          // "Test connection"
constexpr char32_t kCancelOutlined = 0xEF28;        // cancel button of the target check
constexpr char32_t kContentCopyOutlined = 0xEF7F;   // "Refresh target index"
constexpr char32_t kCopyAllOutlined = 0xEF86;       // plan preview row of a duplicate
constexpr char32_t kDnsOutlined = 0xEFD4;           // processing chip, remote mode
constexpr char32_t kFolderOutlined = 0xF091;        // folder entry of the remote folder browser
constexpr char32_t kPhotoOutlined = 0xF29E;         // file row inside a duplicate group
constexpr char32_t kSettingsOutlined = 0xF36E;      // processing settings button
constexpr char32_t kStopCircleOutlined = 0xF3E9;    // stop button of the source scan
}  // namespace icons

// The name (ligature) of the icon with `codePoint` in the installed font; empty for a code point
// that the table does not hold.
QString materialIconName(char32_t codePoint);

// Whether the icon is drawn mirrored when the layout direction is right to left.
bool materialIconMirrorsInRightToLeft(char32_t codePoint);

// Makes the icon font known to the application. Safe to call more than once; false when the
// font is not installed (icons are then drawn as empty squares of their size).
bool loadMaterialIconFont();

// The icon font at `pixelSize`.
QFont materialIconFont(int pixelSize);

// Paints the icon centred in `rect` in `color`, mirrored when `direction` is right to left and
// the icon mirrors.
void paintMaterialIcon(QPainter* painter, const QRect& rect, char32_t codePoint,
                       const QColor& color, Qt::LayoutDirection direction = Qt::LeftToRight);

// The icon as a QIcon of `size` pixels: `color` when enabled, `disabledColor` when disabled (an
// invalid colour: `color` at 38 % opacity).
QIcon materialIcon(char32_t codePoint, const QColor& color, int size = 24,
                   Qt::LayoutDirection direction = Qt::LeftToRight,
                   const QColor& disabledColor = QColor());

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_MATERIAL_ICONS_H_
