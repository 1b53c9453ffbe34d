#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// App and runner tests need a QApplication; test mode keeps them away from the user's profile.
int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TavrineTests"));
  QApplication::setOrganizationName(QStringLiteral("TavrineTests"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
