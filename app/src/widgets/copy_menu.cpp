/*
 * Shows a one-item context menu at a screen position, and its action puts the given text on the
 * clipboard.
 */
#include "tavrine/widgets/copy_menu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace tavrine {

void showCopyMenu(QWidget* parent, const QPoint& globalPosition, const QString& actionText,
                  const QString& copiedText) {
  QMenu menu(parent);
  menu.addAction(actionText, &menu,
                 [copiedText]() { QGuiApplication::clipboard()->setText(copiedText); });
  // exec blocks until the menu closes, so the menu on the stack outlives any use of its action.
  menu.exec(globalPosition);
}

}  // namespace tavrine
