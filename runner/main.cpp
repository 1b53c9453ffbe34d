#include <QApplication>

#include "desktop_identity.h"
#include "main_window.h"
#include "native_platform_services.h"
#include "tavrine/screen/velmarq_app.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavrine"));
  QApplication::setOrganizationName(QStringLiteral("Tavrine"));
  QApplication::setApplicationVersion(QStringLiteral(TAVRINE_VERSION));
  tavrine::applyDesktopIdentity();
  // Closing the window ends the program, and any local request still running with it.
  QApplication::setQuitOnLastWindowClosed(true);

  // The title and the theme, before the first widget is made.
  tavrine::VelmarqApp app(application);

  tavrine::MainWindow window(tavrine::nativePlatformServices());
  window.show();
  return QApplication::exec();
}
