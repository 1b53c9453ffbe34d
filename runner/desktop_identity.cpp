/*
 * Gives the window system the program's app id and an icon assembled from every rendering under
 * the resource icon folder.
 */
#include "desktop_identity.h"

#include <QDir>
#include <QGuiApplication>
#include <QSize>

namespace tavrine {

namespace {

// The icon's renderings, one folder per size ("<size>/<id>.png").
constexpr char kIconFolder[] = ":/icons";

}  // namespace

QString desktopAppId() {
  return QStringLiteral(TAVRINE_APP_ID);
}

QIcon applicationIcon() {
  QIcon icon;
  const QDir folder(QString::fromLatin1(kIconFolder));
  // Each subfolder's name is read as the size in pixels; a name that is not a number gives 0.
  for (const QString& size : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const int pixels = size.toInt();
    icon.addFile(folder.filePath(size + "/" + desktopAppId() + ".png"), QSize(pixels, pixels));
  }
  return icon;
}

void applyDesktopIdentity() {
  QGuiApplication::setDesktopFileName(desktopAppId());
  QGuiApplication::setWindowIcon(applicationIcon());
}

}  // namespace tavrine
