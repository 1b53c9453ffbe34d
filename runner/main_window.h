#ifndef TAVRINE_RUNNER_MAIN_WINDOW_H_
#define TAVRINE_RUNNER_MAIN_WINDOW_H_

#include <QMainWindow>

namespace tavrine {

// The program's one window. It hosts the application's screen; closing it ends the program.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  static constexpr int kMinimumWidth = 900;
  static constexpr int kMinimumHeight = 650;
};

}  // namespace tavrine

#endif  // TAVRINE_RUNNER_MAIN_WINDOW_H_
