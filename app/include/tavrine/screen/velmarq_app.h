#ifndef TAVRINE_SCREEN_VELMARQ_APP_H_
#define TAVRINE_SCREEN_VELMARQ_APP_H_

class QApplication;
class QWidget;

namespace tavrine {

class InventoryPage;
class MethodChannel;
class PlatformServices;

// The application's root: it gives the application its title ("Tavrine") and its theme (the
// Material 3 light scheme of the seed colour #315C4C, the same in light and dark system
// appearance) and makes its one screen. It holds no state of its own.
class VelmarqApp {
 public:
  static constexpr const char* kTitle = "Tavrine";

  // Applies the title and the theme to `application`.
  explicit VelmarqApp(QApplication& application);

  // The home page: the one screen, over the platform's services and the folder-access channel,
  // which must outlive it. Owned by `parent`.
  InventoryPage* createHomePage(PlatformServices& services, MethodChannel& folderAccessChannel,
                                QWidget* parent) const;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_VELMARQ_APP_H_
