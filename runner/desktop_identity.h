#ifndef TAVRINE_RUNNER_DESKTOP_IDENTITY_H_
#define TAVRINE_RUNNER_DESKTOP_IDENTITY_H_

#include <QIcon>
#include <QString>

namespace tavrine {

// The reverse-DNS id under which the desktop knows the program: the name of its desktop entry,
// its icon and its AppStream metadata.
QString desktopAppId();

// The program's icon in every size rendered at build time.
QIcon applicationIcon();

// Gives the window system the program's id and icon, so that it groups the program's windows
// with the program's menu entry. Call once the application object exists and before the first
// window is shown.
void applyDesktopIdentity();

}  // namespace tavrine

#endif  // TAVRINE_RUNNER_DESKTOP_IDENTITY_H_
