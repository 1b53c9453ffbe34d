#include <QApplication>

#include "main_window.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavrine"));
  QApplication::setOrganizationName(QStringLiteral("Tavrine"));
  QApplication::setQuitOnLastWindowClosed(true);

  tavrine::MainWindow window;
  window.show();
  return QApplication::exec();
}
