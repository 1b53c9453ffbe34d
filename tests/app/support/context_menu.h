#ifndef TAVRINE_TESTS_APP_SUPPORT_CONTEXT_MENU_H_
#define TAVRINE_TESTS_APP_SUPPORT_CONTEXT_MENU_H_

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace tavrine::test_support {

// Opens the context menu of `widget` at `position` as a right click does, and answers the texts
// of its entries. When one is named `trigger`, it is chosen; else the menu is closed. When no
// menu opens, answers an empty list.
inline QStringList useContextMenu(QWidget* widget, const QPoint& position, const QString& trigger) {
  auto entries = std::make_shared<QStringList>();
  // The menu runs its own event loop; the timer answers it from inside that loop.
  auto* poll = new QTimer;
  poll->setInterval(5);
  auto started = std::make_shared<int>(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, entries, trigger, started]() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      if (++*started > 400)  // two seconds without a menu: give up
        poll->stop();
      return;
    }
    poll->stop();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      *entries << action->text();
      if (action->text() == trigger)
        chosen = action;
    }
    if (chosen)
      chosen->trigger();
    menu->close();
  });
  poll->start();
  QContextMenuEvent event(QContextMenuEvent::Mouse, position, widget->mapToGlobal(position));
  QApplication::sendEvent(widget, &event);
  delete poll;
  return *entries;
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_CONTEXT_MENU_H_
