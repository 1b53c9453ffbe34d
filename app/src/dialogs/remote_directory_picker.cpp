/*
 * Lets the user walk a remote agent's folder tree and pick one folder. Navigation lives in
 * RemoteDirectoryPickerState. The dialog calls its load with the initial path on first show, with
 * a clicked folder, or with the parent folder. Every changed signal from the state makes refresh
 * rebuild the header, the error line, the busy page and the folder list. FolderRowDelegate draws
 * each row from the folder name and the full path kept under kFolderPathRole. "Use this folder"
 * stores the current path in chosenPath_ and accepts the dialog.
 */
#include "tavrine/dialogs/remote_directory_picker.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "tavrine/agent/agent_client.h"
#include "tavrine/dialogs/remote_directory_picker_state.h"
#include "tavrine/widgets/busy_indicator.h"
#include "tavrine/widgets/color_scheme.h"
#include "tavrine/widgets/elided_label.h"
#include "tavrine/widgets/material_dialog.h"
#include "tavrine/widgets/material_icons.h"
#include "tavrine/widgets/material_widgets.h"
#include "tavrine/widgets/theme.h"

namespace tavrine {

namespace {

// Width of the dialog's content area, handed to MaterialDialog.
constexpr int kContentWidth = 620;
// Preferred and minimum content heights for setContentHeight.
constexpr int kContentHeight = 460;
constexpr int kMinimumContentHeight = 240;

// The folder's full path, kept with each row of the list.
constexpr int kFolderPathRole = Qt::UserRole;

// Lays `layout`'s text out in lines of at most `width`, breaking between words where it can and
// anywhere else where it must; returns the height of the lines.
qreal layOutWrapped(QTextLayout& layout, qreal width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal height = 0;
  // Each line is placed directly under the previous one; createLine returns an invalid line once
  // all the text is placed, which ends the loop.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

// Draws one folder of the list: the folder icon, the folder's name wrapped over as many lines as
// it needs, and its full path on one line cut off with an ellipsis.
class FolderRowDelegate : public QStyledItemDelegate {
 public:
  // Parented to the view, the delegate goes with it; the icon is rendered once here and reused for
  // every row.
  explicit FolderRowDelegate(QListWidget* view)
      : QStyledItemDelegate(view),
        view_(view),
        folderIcon_(
            materialIcon(icons::kFolderOutlined, lightColorScheme().onSurfaceVariant, kIconSize)) {}

  // The row height is the wrapped name plus the gap and one line for the path, never less than the
  // icon, plus vertical padding. Example: a name on two 20px lines with a 20px font gives 40 + 2 +
  // 20 = 62, which is over 24, so the row is 62 + 16 = 78 high.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Measured against the viewport width; with setResizeMode(Adjust) the rows are laid out again,
    // and so measured again, when the view is resized.
    const int rowWidth = view_->viewport()->width();
    QTextLayout name(index.data(Qt::DisplayRole).toString(), option.font);
    const int textHeight = qCeil(layOutWrapped(name, textWidth(rowWidth))) + kLineGap +
                           QFontMetrics(option.font).height();
    return QSize(rowWidth, std::max(textHeight, kIconSize) + 2 * kPaddingV);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The style draws only the row background (hover, current) because text and icon are cleared;
    // the delegate draws the content itself.
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.text.clear();
    panel.icon = QIcon();
    QStyle* style = view_->style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, view_);

    const QRect row = option.rect.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV);
    // The icon stays vertically centred however many lines the name takes.
    const QRect iconRect(row.left(), row.center().y() - kIconSize / 2, kIconSize, kIconSize);
    folderIcon_.paint(painter, iconRect);

    const int textLeft = row.left() + kIconSize + kIconGap;
    // Same width rule as sizeHint, so the painted name wraps into the height the row reserved.
    const int width = textWidth(option.rect.width());
    // save and restore keep this row's pen and antialiasing changes out of the rows drawn after
    // it.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    QTextLayout name(index.data(Qt::DisplayRole).toString(), option.font);
    const qreal nameHeight = layOutWrapped(name, width);
    name.draw(painter, QPointF(textLeft, row.top()));

    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    const QFontMetrics metrics(option.font);
    const QString path =
        metrics.elidedText(index.data(kFolderPathRole).toString(), Qt::ElideRight, width);
    // The path line starts kLineGap below the name's last wrapped line.
    const QRect pathRect(textLeft, row.top() + qCeil(nameHeight) + kLineGap, width,
                         metrics.height());
    painter->drawText(pathRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, path);
    // Drawn only when this row is current and the list itself holds focus, so no ring remains once
    // focus moves to the buttons.
    if ((option.state & QStyle::State_HasFocus) && view_->hasFocus()) {
      // The keyboard's place in the list: a ring in the primary colour.
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(QPen(lightColorScheme().primary, 2));
      painter->setBrush(Qt::NoBrush);
      // Inset by 2px so the 2px pen stays inside the row's rectangle.
      painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 8, 8);
    }
    painter->restore();
  }

 private:
  static constexpr int kPaddingH = 16;
  static constexpr int kPaddingV = 8;
  static constexpr int kIconSize = 24;
  static constexpr int kIconGap = 16;
  static constexpr int kLineGap = 2;

  // Space left after both paddings, the icon and its gap: a 600px row leaves 600 - 32 - 24 - 16 =
  // 528. The floor of 1 keeps layout working in a very narrow view.
  static int textWidth(int rowWidth) {
    return std::max(1, rowWidth - 2 * kPaddingH - kIconSize - kIconGap);
  }

  QListWidget* view_;
  QIcon folderIcon_;
};

}  // namespace

// The state is parented to the dialog and owns the client.
RemoteDirectoryPicker::RemoteDirectoryPicker(std::unique_ptr<AgentClient> client,
                                             const QString& title,
                                             std::optional<QString> initialPath, QWidget* parent)
    : MaterialDialog(parent, title, kContentWidth, Dismissal::byOutsideClick),
      state_(new RemoteDirectoryPickerState(std::move(client), this)),
      initialPath_(std::move(initialPath)) {
  setObjectName(QStringLiteral("remoteDirectoryPicker"));

  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("error"));
  // The agent's error texts: never read as markup.
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  // Selectable so that the user can copy the error text.
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  error_->setContentsMargins(0, 0, 0, 8);
  QPalette errorPalette = error_->palette();
  errorPalette.setColor(QPalette::WindowText, lightColorScheme().error);
  error_->setPalette(errorPalette);

  folders_ = new QListWidget;
  folders_->setObjectName(QStringLiteral("folders"));
  folders_->setItemDelegate(new FolderRowDelegate(folders_));
  // Rows differ in height with the wrapped name, so uniform sizes are off and Adjust lays the rows
  // out again when the width changes.
  folders_->setResizeMode(QListView::Adjust);
  folders_->setUniformItemSizes(false);
  folders_->setWordWrap(true);
  // Long names wrap and paths are elided, so horizontal scrolling is never needed.
  folders_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  folders_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  folders_->setFrameShape(QFrame::NoFrame);
  // A click opens a folder instead of selecting it; the current row still moves for keyboard use.
  folders_->setSelectionMode(QAbstractItemView::NoSelection);
  // The rows stand on the dialog's own surface.
  QPalette listPalette = folders_->palette();
  listPalette.setColor(QPalette::Base, Qt::transparent);
  folders_->setPalette(listPalette);
  connect(folders_, &QListWidget::itemClicked, this, &RemoteDirectoryPicker::onFolderClicked);
  // Return and Enter on the current folder open it, as a click does, and are not passed on to
  // the dialog's default button.
  folders_->installEventFilter(this);

  loading_ = new BusyIndicator;
  loading_->setObjectName(QStringLiteral("loading"));
  // Shows either the folder list or the busy indicator; refresh switches between them.
  body_ = new QStackedWidget;
  body_->addWidget(folders_);
  body_->addWidget(loading_);

  // The box takes its full height where the window has room and gives up some of the list's
  // height where it has not.
  setContentHeight(kContentHeight, kMinimumContentHeight);
  QVBoxLayout* contentColumn = contentLayout();
  contentColumn->addWidget(buildHeader());
  contentColumn->addWidget(error_);
  contentColumn->addWidget(body_, 1);
  buildActions();

  connect(state_, &RemoteDirectoryPickerState::changed, this, &RemoteDirectoryPicker::refresh);
  // Brings the widgets into the empty state at once, with the top-level label and Up and "Use this
  // folder" disabled, before the first load starts on show.
  refresh();
}

RemoteDirectoryPicker::~RemoteDirectoryPicker() = default;

// Up button followed by the current path, which takes the rest of the row.
QWidget* RemoteDirectoryPicker::buildHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 8);
  up_ = createIconButton(icons::kArrowUpward, QStringLiteral("Up"));
  up_->setObjectName(QStringLiteral("up"));
  connect(up_, &QToolButton::clicked, this, &RemoteDirectoryPicker::goUp);
  currentPath_ = new ElidedLabel;
  currentPath_->setObjectName(QStringLiteral("currentPath"));
  row->addWidget(up_);
  row->addWidget(currentPath_, 1);
  return header;
}

void RemoteDirectoryPicker::buildActions() {
  cancel_ = addButton(QStringLiteral("Cancel"), ButtonStyle::text);
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(cancel_, &QPushButton::clicked, this, &RemoteDirectoryPicker::reject);
  useThisFolder_ = addButton(QStringLiteral("Use this folder"), ButtonStyle::filled);
  useThisFolder_->setObjectName(QStringLiteral("useThisFolder"));
  // Return outside the list takes the folder on show.
  setDefaultAction(useThisFolder_);
  connect(useThisFolder_, &QPushButton::clicked, this, &RemoteDirectoryPicker::useThisFolder);
}

// The first load waits for the first show instead of the constructor and starts only once, even if
// the dialog is hidden and shown again.
void RemoteDirectoryPicker::showEvent(QShowEvent* event) {
  MaterialDialog::showEvent(event);
  if (!firstLoadStarted_) {
    firstLoadStarted_ = true;
    // The keyboard starts in the list once the first folders are on show.
    listKeepsFocus_ = true;
    // The returned task is not awaited; the load runs on and reports through changed.
    state_->load(initialPath_);
  }
}

// Rebuilds every widget from the state. It runs on each changed signal, and load emits one when it
// starts and one when it ends.
void RemoteDirectoryPicker::refresh() {
  const std::optional<QString> current = state_->currentPath();
  // A listing without a current path stands for the allowed top-level folders.
  currentPath_->setText(current.value_or(QStringLiteral("Allowed server folders")));
  up_->setEnabled(state_->canGoUp());

  const std::optional<QString>& error = state_->error();
  error_->setVisible(error.has_value());
  // The text is cleared as well when there is no error, so a stale message cannot reappear later.
  error_->setText(error.value_or(QString()));

  body_->setCurrentWidget(state_->loading() ? static_cast<QWidget*>(loading_) : folders_);
  refreshFolders();
  // The flag is cleared the first time a load has ended, so focus moves into the list once per
  // request and not on every refresh.
  if (listKeepsFocus_ && !state_->loading()) {
    listKeepsFocus_ = false;
    folders_->setFocus(Qt::TabFocusReason);
    // Making the first row current lets Return open it straight away.
    if (folders_->count() > 0)
      folders_->setCurrentRow(0);
  }
  // Only a listing with a current path can be chosen; the top-level view cannot.
  useThisFolder_->setEnabled(current.has_value());
}

// Rebuilds only when the folders differ from those on show, so a refresh that changes only the
// loading or error state keeps the scroll position and the current row.
void RemoteDirectoryPicker::refreshFolders() {
  const std::optional<AgentDirectoryListing>& listing = state_->listing();
  const std::vector<AgentDirectory> folders =
      listing ? listing->directories : std::vector<AgentDirectory>{};
  if (shownFolders_ == folders)
    return;
  shownFolders_ = folders;
  folders_->clear();
  for (const AgentDirectory& folder : folders) {
    // The list owns each item, because the list is given to the item as its parent.
    auto* item = new QListWidgetItem(QString::fromStdString(folder.name), folders_);
    const QString path = QString::fromStdString(folder.path);
    item->setData(kFolderPathRole, path);
    item->setToolTip(path);
  }
  folders_->scrollToTop();
}

void RemoteDirectoryPicker::onFolderClicked(QListWidgetItem* item) {
  // Ignored while loading, so a second click cannot start an overlapping load.
  if (state_->loading())
    return;
  // A folder opened from the keyboard keeps the keyboard in the list once it is listed.
  listKeepsFocus_ = folders_->hasFocus();
  state_->load(item->data(kFolderPathRole).toString());
}

// Only Return or Enter on the list with a current item is consumed; every other event goes on to
// MaterialDialog's filter.
bool RemoteDirectoryPicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == folders_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        folders_->currentItem() != nullptr) {
      onFolderClicked(folders_->currentItem());
      // Returning true keeps the key from reaching the dialog's default action.
      return true;
    }
  }
  return MaterialDialog::eventFilter(watched, event);
}

void RemoteDirectoryPicker::goUp() {
  // The guard repeats canGoUp, so a call while loading or with no current path does nothing.
  if (!state_->canGoUp())
    return;
  // An empty parentPath loads the top level.
  state_->load(state_->parentPath());
}

void RemoteDirectoryPicker::useThisFolder() {
  const std::optional<QString> current = state_->currentPath();
  if (!current)
    return;
  // Set before accept, so chosenPath can be read once the dialog has finished.
  chosenPath_ = current;
  accept();
}

}  // namespace tavrine
