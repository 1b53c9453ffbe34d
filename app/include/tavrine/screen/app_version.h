#ifndef TAVRINE_SCREEN_APP_VERSION_H_
#define TAVRINE_SCREEN_APP_VERSION_H_

#include <QString>

#include <qcoro/qcorotask.h>

#include "tavrine/platform/platform_services.h"

namespace tavrine {

// The version text the screen shows after "App ": "1.4.0+27" with a build number, "1.4.0"
// without, "unknown" when `provider` is none or cannot tell. Never throws.
//
// Thread: UI thread. `provider` is used only before the first wait.
QCoro::Task<QString> readAppVersion(PackageInfoProvider* provider);

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_APP_VERSION_H_
