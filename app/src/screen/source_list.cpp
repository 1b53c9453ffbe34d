/*
 * Shows the photo sources as a column of cards and lets the user reorder them by dragging a card's
 * handle. SourceList keeps one SourceCard for each source in InventoryPageState. On redraw it adds
 * or deletes cards at the end, then redraws each card with its index and source. A card writes the
 * user's choices straight back into the state by that index. Dragging runs through an event filter
 * installed on every handle: a press lifts the card, moving shows a drop line, and a release asks
 * the state to reorder. While the state refuses changes, the controls are disabled and any drag
 * ends.
 */
#include "tavrine/screen/source_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "tavrine/screen/inventory_page_state.h"
#include "tavrine/widgets/accessible_role.h"
#include "tavrine/widgets/material_icons.h"
#include "tavrine/widgets/material_widgets.h"

namespace tavrine {
namespace {

constexpr int kCardPadding = 12;
constexpr int kHandleSize = 24;

struct OrganizationModeEntry {
  velmarq::SourceOrganizationMode mode;
  const char* label;
};

// The order of the entries is the order of the drop-down items, so a drop-down index is also an
// index into this table, in both directions.
constexpr OrganizationModeEntry kOrganizationModes[] = {
    {velmarq::SourceOrganizationMode::captureDate, "Organize by capture date"},
    {velmarq::SourceOrganizationMode::preserveFolderStructure, "Preserve source folder structure"},
    {velmarq::SourceOrganizationMode::eventFolders, "Organize event folders"},
};

struct DateModeEntry {
  velmarq::ParentFolderDateMode mode;
  const char* label;
};

constexpr DateModeEntry kDateModes[] = {
    {velmarq::ParentFolderDateMode::keepExisting, "Keep existing dates (recommended)"},
    {velmarq::ParentFolderDateMode::replaceWithCaptureDate,
     "Replace with each file's capture date"},
};

// The drag handle: the handle icon in the card's first row.
class DragHandle : public QLabel {
 public:
  explicit DragHandle(QWidget* parent) : QLabel(parent) {
    setFixedSize(kHandleSize, kHandleSize);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag to reorder"));
    setAccessibleName(QStringLiteral("Drag to reorder"));
    const QIcon icon =
        materialIcon(icons::kDragHandle, lightColorScheme().onSurfaceVariant, kHandleSize);
    // Both pixmaps are made once, and changeEvent switches between them when the handle is enabled
    // or disabled.
    enabledPixmap_ = icon.pixmap(kHandleSize, kHandleSize, QIcon::Normal);
    disabledPixmap_ = icon.pixmap(kHandleSize, kHandleSize, QIcon::Disabled);
    setPixmap(enabledPixmap_);
  }

 protected:
  // Keeps the shown pixmap in step with the enabled state, so a disabled handle looks disabled.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::EnabledChange)
      setPixmap(isEnabled() ? enabledPixmap_ : disabledPixmap_);
    QLabel::changeEvent(event);
  }

 private:
  QPixmap enabledPixmap_;
  QPixmap disabledPixmap_;
};

}  // namespace

// ---- SourceCard ----

SourceCard::SourceCard(InventoryPageState* state, QWidget* parent)
    : Card(kCardPadding, parent),
      state_(state),
      dragHandle_(new DragHandle(this)),
      title_(new ClampedLabel(ClampedLabel::kNoLineLimit, this)),
      path_(new ClampedLabel(2, this)),
      organizationField_(new OutlinedDropDown(QStringLiteral("Organization mode"), this)),
      helpButton_(createIconButton(icons::kHelpOutline,
                                   QStringLiteral("Explain organization modes"), this)),
      dateField_(new OutlinedDropDown(QStringLiteral("Dates in event folders"), this)),
      removeEmptyFolders_(new QCheckBox(QStringLiteral("Remove empty folders after moving"), this)),
      removeButton_(
          createIconButton(icons::kDeleteOutline, QStringLiteral("Remove source"), this)) {
  setObjectName(QStringLiteral("sourceCard"));
  setAccessibleRole(this, QAccessible::Grouping);
  QVBoxLayout* column = contentLayout();

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(10);
  titleRow->addWidget(dragHandle_);
  title_->setStyleSheet(QStringLiteral("font-weight: 600;"));
  titleRow->addWidget(title_, 1);
  column->addLayout(titleRow);
  column->addSpacing(2);
  setTextRole(path_, TextRole::bodySmall);
  path_->setTextColor(lightColorScheme().onSurfaceVariant);
  column->addWidget(path_);
  column->addSpacing(12);

  for (const OrganizationModeEntry& entry : kOrganizationModes)
    organizationField_->comboBox()->addItem(QString::fromLatin1(entry.label));
  helpButton_->setIconSize(QSize(20, 20));
  organizationField_->setTrailingWidget(helpButton_);
  column->addWidget(organizationField_);

  for (const DateModeEntry& entry : kDateModes)
    dateField_->comboBox()->addItem(QString::fromUtf8(entry.label));
  dateField_->setSupportingText(QStringLiteral(
      "Replacing dates may split one source folder across multiple dated target folders."));
  // The gap above the date drop-down is shown and hidden with it.
  dateBlock_ = withSpaceAbove(12, dateField_, this);
  column->addWidget(dateBlock_);

  column->addSpacing(4);
  // Reached with Tab like the buttons; a click ticks it without leaving a focus mark behind.
  removeEmptyFolders_->setFocusPolicy(Qt::TabFocus);
  column->addWidget(removeEmptyFolders_);
  column->addWidget(removeButton_, 0, Qt::AlignTrailing);

  // The range check keeps an index outside the table, such as -1, from reaching the state.
  connect(organizationField_->comboBox(), &QComboBox::activated, this, [this](int choice) {
    if (choice >= 0 && choice < int(std::size(kOrganizationModes)))
      state_->setOrganizationMode(index_, kOrganizationModes[choice].mode);
  });
  connect(dateField_->comboBox(), &QComboBox::activated, this, [this](int choice) {
    if (choice >= 0 && choice < int(std::size(kDateModes)))
      state_->setParentFolderDateMode(index_, kDateModes[choice].mode);
  });
  connect(removeEmptyFolders_, &QCheckBox::clicked, this,
          [this](bool checked) { state_->setDeleteEmptyDirectories(index_, checked); });
  // The source is looked up when the click happens. If the card's index is past the end of the
  // list, the click does nothing.
  connect(removeButton_, &QToolButton::clicked, this, [this]() {
    const std::vector<velmarq::PhotoSource>& sources = state_->sources();
    if (index_ < int(sources.size()))
      state_->removeSource(sources[index_]);
  });
  connect(helpButton_, &QToolButton::clicked, this, &SourceCard::helpRequested);
}

void SourceCard::redraw(int index, const velmarq::PhotoSource& source) {
  index_ = index;
  const QString path = QString::fromStdString(source.path);
  const QString title =
      QString::number(index + 1) + QStringLiteral(". ") + state_->displayBasename(path);
  // The accessible names and descriptions are set again only when the title changes, for example
  // when the card moves from "1." to "2.".
  if (title_->text() != title)
    tieControlsTo(title);
  title_->setText(title);
  path_->setText(path);

  const bool canChange = state_->canChangeSettings();
  setEnabledIfChanged(dragHandle_, canChange);
  // The drop-downs themselves; the help button inside the organisation field stays usable.
  setEnabledIfChanged(organizationField_->comboBox(), canChange);
  setEnabledIfChanged(dateField_->comboBox(), canChange);
  setEnabledIfChanged(removeEmptyFolders_, canChange);
  setEnabledIfChanged(removeButton_, canChange);

  // The drop-down is moved only when it differs from the source. The signal blocker keeps a change
  // that came from the state from firing the drop-down's signals.
  for (int choice = 0; choice < int(std::size(kOrganizationModes)); ++choice) {
    if (kOrganizationModes[choice].mode == source.organizationMode &&
        organizationField_->comboBox()->currentIndex() != choice) {
      const QSignalBlocker blocker(organizationField_->comboBox());
      organizationField_->comboBox()->setCurrentIndex(choice);
    }
  }
  for (int choice = 0; choice < int(std::size(kDateModes)); ++choice) {
    if (kDateModes[choice].mode == source.parentFolderDateMode &&
        dateField_->comboBox()->currentIndex() != choice) {
      const QSignalBlocker blocker(dateField_->comboBox());
      dateField_->comboBox()->setCurrentIndex(choice);
    }
  }
  const bool eventFolders =
      source.organizationMode == velmarq::SourceOrganizationMode::eventFolders;
  // isVisibleTo(this) is used rather than isVisible, so the test still works while the card itself
  // is hidden.
  if (dateBlock_->isVisibleTo(this) != eventFolders)
    dateBlock_->setVisible(eventFolders);
  if (removeEmptyFolders_->isChecked() != source.deleteEmptyDirectories) {
    const QSignalBlocker blocker(removeEmptyFolders_);
    removeEmptyFolders_->setChecked(source.deleteEmptyDirectories);
  }
}

// With two sources each control is there twice: each says which card it belongs to, and the card
// is a group named so, for assistive technology.
void SourceCard::tieControlsTo(const QString& title) {
  const QString source = QStringLiteral("Source folder ") + title;
  setAccessibleName(source);
  for (QWidget* control :
       {dragHandle_, static_cast<QWidget*>(organizationField_->comboBox()),
        static_cast<QWidget*>(helpButton_), static_cast<QWidget*>(dateField_->comboBox()),
        static_cast<QWidget*>(removeEmptyFolders_), static_cast<QWidget*>(removeButton_)})
    control->setAccessibleDescription(source);
}

// ---- SourceList ----

SourceList::SourceList(InventoryPageState* state, QWidget* parent)
    : QWidget(parent),
      state_(state),
      layout_(new QVBoxLayout(this)),
      dropIndicator_(new QFrame(this)) {
  // The drop line is a 3-pixel bar in the primary colour. It stays hidden until a drag moves over
  // a place where a drop would change the order.
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(4);
  dropIndicator_->setFixedHeight(3);
  dropIndicator_->setStyleSheet(
      QStringLiteral("background: %1; border: none;").arg(lightColorScheme().primary.name()));
  dropIndicator_->hide();
}

void SourceList::redraw() {
  const std::vector<velmarq::PhotoSource>& sources = state_->sources();
  // Surplus cards are taken from the end. If the dragged card is among them, the drag is ended
  // first without a drop, and endDrag no longer touches the removed card because it is past
  // count().
  while (count() > int(sources.size())) {
    SourceCard* card = cards_.back();
    cards_.pop_back();
    if (draggedIndex_ >= count())
      endDrag(false, 0);
    delete card;
  }
  // Each new card's handle gets this list as its event filter, and the card's help request is
  // passed on.
  while (count() < int(sources.size())) {
    auto* card = new SourceCard(state_, this);
    card->dragHandle()->installEventFilter(this);
    connect(card, &SourceCard::helpRequested, this, &SourceList::helpRequested);
    layout_->addWidget(card);
    card->show();
    cards_.push_back(card);
  }
  // Redrawn by position, so after a reorder each card simply shows the source now at its index.
  for (int index = 0; index < count(); ++index)
    cards_[index]->redraw(index, sources[index]);
  // A drag ends when the sources can no longer change.
  if (draggedIndex_ >= 0 && !state_->canChangeSettings())
    endDrag(false, 0);
}

// Chains the focusable controls of every card after previous and returns the last one, so the
// caller can go on from there. The drag handles are left out of the chain.
QWidget* SourceList::chainTabOrder(QWidget* previous) const {
  for (SourceCard* card : cards_) {
    for (QWidget* control : {static_cast<QWidget*>(card->organizationField()->comboBox()),
                             static_cast<QWidget*>(card->helpButton()),
                             static_cast<QWidget*>(card->dateField()->comboBox()),
                             static_cast<QWidget*>(card->removeEmptyFolders()),
                             static_cast<QWidget*>(card->removeButton())}) {
      QWidget::setTabOrder(previous, control);
      previous = control;
    }
  }
  return previous;
}

bool SourceList::isHelpButton(const QWidget* widget) const {
  return std::any_of(cards_.begin(), cards_.end(),
                     [widget](const SourceCard* card) { return card->helpButton() == widget; });
}

// Counts the cards whose centre lies above y. For cards centred at 30, 90 and 150, y = 100 gives
// 2, which means a drop before the third card.
int SourceList::insertionIndexAt(int y) const {
  int insertion = 0;
  for (SourceCard* card : cards_) {
    if (y > card->geometry().center().y())
      ++insertion;
  }
  return insertion;
}

void SourceList::showDropIndicator(int insertionIndex) {
  // No line where the card already is: dropping there changes nothing.
  if (insertionIndex == draggedIndex_ || insertionIndex == draggedIndex_ + 1) {
    dropIndicator_->hide();
    return;
  }
  // The line goes 2 pixels above the card it would precede, or at the bottom of the last card when
  // past the end. qMax keeps it inside the list above the first card.
  int y = 0;
  if (insertionIndex < count())
    y = cards_[insertionIndex]->geometry().top() - 2;
  else if (!cards_.empty())
    y = cards_.back()->geometry().bottom();
  dropIndicator_->setGeometry(8, qMax(0, y), width() - 16, 3);
  dropIndicator_->show();
  dropIndicator_->raise();
}

// Restores the card's look in every case. Only when drop is true does it ask the state to reorder,
// and only when the order would really change.
void SourceList::endDrag(bool drop, int y) {
  const int from = draggedIndex_;
  if (from < 0)
    return;
  draggedIndex_ = -1;
  dropIndicator_->hide();
  // The card may already have been deleted by redraw, so it is touched only while the index is
  // still in range.
  if (from < count()) {
    cards_[from]->setGraphicsEffect(nullptr);
    cards_[from]->dragHandle()->setCursor(Qt::OpenHandCursor);
  }
  if (!drop)
    return;
  const int to = insertionIndexAt(y);
  // The state is given the insertion index as it is, not the card's final position. Moving the
  // first of three cards to the end passes from 0 and to 3.
  if (to != from && to != from + 1)
    state_->reorderSources(from, to);
}

// Finds the card whose handle sent the event. Events from any other object go to the default
// handling.
bool SourceList::eventFilter(QObject* watched, QEvent* event) {
  auto* handle = qobject_cast<QWidget*>(watched);
  int index = -1;
  for (int i = 0; i < count(); ++i) {
    if (cards_[i]->dragHandle() == handle)
      index = i;
  }
  if (index < 0)
    return QWidget::eventFilter(watched, event);

  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Returning false for a refused press leaves the event to the handle's own handling.
      if (mouse->button() != Qt::LeftButton || !handle->isEnabled() || !state_->canChangeSettings())
        return false;
      draggedIndex_ = index;
      // The card is shown at 60% opacity while it is dragged, until endDrag removes the effect.
      auto* lifted = new QGraphicsOpacityEffect(cards_[index]);
      lifted->setOpacity(0.6);
      cards_[index]->setGraphicsEffect(lifted);
      handle->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      if (draggedIndex_ < 0)
        return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      // The mouse position is mapped from handle coordinates into the list's coordinates, because
      // insertionIndexAt compares it with the card positions within the list.
      showDropIndicator(insertionIndexAt(handle->mapTo(this, mouse->position().toPoint()).y()));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (draggedIndex_ < 0)
        return false;
      auto* mouse = static_cast<QMouseEvent*>(event);
      endDrag(true, handle->mapTo(this, mouse->position().toPoint()).y());
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace tavrine
