#ifndef TAVRINE_WIDGETS_ACCESSIBLE_ROLE_H_
#define TAVRINE_WIDGETS_ACCESSIBLE_ROLE_H_

#include <QAccessible>
#include <QAccessibleWidget>

class QAbstractButton;
class QAbstractScrollArea;
class QWidget;

namespace tavrine {

// Gives `widget` the accessible role `role` in place of the one Qt infers from its class: a label
// that is a heading, a text that is the status line or a notice, a card that groups the controls
// of one source, a push button that acts as a radio button. Its name stays its accessible name,
// or the text it shows when it has none.
//
// REQUIRES: called before the widget's first accessibility event (before its text or name is
// set, in its constructor or right after it), since Qt makes the interface at the first event or
// question and keeps it.
// Thread: UI thread.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// Gives the scrolling area `area` an accessible interface whose parts are all its own child
// widgets, its scroll bars whether on show or not. Qt's own interface for a scroll area counts a
// scroll bar only while it shows, and answers a question for a part beyond its list by reading
// past the list's end: a screen reader that counts the parts and then asks for each, while a
// scroll bar goes away between the two questions, brings the application down.
//
// REQUIRES: as for setAccessibleRole(), called right after the area is made.
// Thread: UI thread.
void keepScrollAreaPartsFixed(QAbstractScrollArea* area);

// Sends the event that tells assistive technology to read `widget` again: its name changed, even
// when the text is the same as before (a request that ended with the same result as the last).
void announceAccessibleName(QWidget* widget);

// The interface of a widget given a role by setAccessibleRole(). A dialog is modal; a checkable
// button is checkable and checked as it shows, and its press action clicks it while it is
// enabled.
class RoleAccessible : public QAccessibleWidget {
 public:
  RoleAccessible(QWidget* widget, QAccessible::Role role);

  QString text(QAccessible::Text text) const override;
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;

 private:
  QAbstractButton* button() const;
};

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_ACCESSIBLE_ROLE_H_
