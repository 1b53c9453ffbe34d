#ifndef TAVRINE_SCREEN_SOURCE_LIST_H_
#define TAVRINE_SCREEN_SOURCE_LIST_H_

#include <QWidget>

#include <vector>

#include "tavrine/widgets/material_widgets.h"
#include "velmarq/base/models.h"

class QCheckBox;
class QFrame;
class QLabel;
class QToolButton;

namespace tavrine {

class InventoryPageState;

// The card of one source folder: the drag handle and the numbered title, the full path, the
// organisation drop-down with its help button, the date drop-down (event-folder mode only), the
// check box for removing empty folders and the remove button. Each control calls one handler of
// the screen state with the card's index.
class SourceCard : public Card {
  Q_OBJECT

 public:
  SourceCard(InventoryPageState* state, QWidget* parent = nullptr);

  // Draws the source at `index` of the state's list.
  void redraw(int index, const velmarq::PhotoSource& source);

  QWidget* dragHandle() const { return dragHandle_; }
  ClampedLabel* title() const { return title_; }
  ClampedLabel* path() const { return path_; }
  OutlinedDropDown* organizationField() const { return organizationField_; }
  QToolButton* helpButton() const { return helpButton_; }
  OutlinedDropDown* dateField() const { return dateField_; }
  QCheckBox* removeEmptyFolders() const { return removeEmptyFolders_; }
  QToolButton* removeButton() const { return removeButton_; }

 Q_SIGNALS:
  // The help button was pressed.
  void helpRequested();

 private:
  void tieControlsTo(const QString& title);

  InventoryPageState* state_;
  int index_ = 0;
  QWidget* dragHandle_;
  ClampedLabel* title_;
  ClampedLabel* path_;
  OutlinedDropDown* organizationField_;
  QToolButton* helpButton_;
  OutlinedDropDown* dateField_;
  QWidget* dateBlock_ = nullptr;  // the date drop-down with the gap above it
  QCheckBox* removeEmptyFolders_;
  QToolButton* removeButton_;
};

// The reorderable list of source cards, one per source in list order. A card moves only by its
// drag handle: pressing the handle picks the card up, a line shows where it would go, and
// releasing it there calls the state's reorder handler with the old index and the insertion
// point counted before the card is taken out.
class SourceList : public QWidget {
  Q_OBJECT

 public:
  explicit SourceList(InventoryPageState* state, QWidget* parent = nullptr);

  // Draws the state's sources.
  void redraw();

  // Puts the controls of the cards into the Tab order after `previous`, card by card in list
  // order and top to bottom in each card; answers the last one (`previous` without cards).
  QWidget* chainTabOrder(QWidget* previous) const;

  // Whether `widget` is the help button of one of the cards.
  bool isHelpButton(const QWidget* widget) const;

  int count() const { return static_cast<int>(cards_.size()); }
  SourceCard* card(int index) const { return cards_.at(index); }
  // The index of the card being dragged, or -1.
  int draggedIndex() const { return draggedIndex_; }

 Q_SIGNALS:
  void helpRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The insertion point (0..count) for a drop at `y` in this widget's coordinates.
  int insertionIndexAt(int y) const;
  void showDropIndicator(int insertionIndex);
  void endDrag(bool drop, int y);

  InventoryPageState* state_;
  QVBoxLayout* layout_;
  std::vector<SourceCard*> cards_;
  QFrame* dropIndicator_;
  int draggedIndex_ = -1;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SOURCE_LIST_H_
