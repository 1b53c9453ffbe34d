#ifndef TAVRINE_WIDGETS_COPY_MENU_H_
#define TAVRINE_WIDGETS_COPY_MENU_H_

#include <QPoint>
#include <QString>

class QWidget;

namespace tavrine {

// Opens a context menu at `globalPosition` over `parent` with one entry, `actionText`, that puts
// `copiedText` on the clipboard. Returns once the menu has closed.
void showCopyMenu(QWidget* parent, const QPoint& globalPosition, const QString& actionText,
                  const QString& copiedText);

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_COPY_MENU_H_
