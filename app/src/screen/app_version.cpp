#include "tavrine/screen/app_version.h"

#include <exception>

namespace tavrine {

// The task is made in a statement of its own and awaited by name: GCC 12 destroys a temporary
// awaited in a try block twice.
QCoro::Task<QString> readAppVersion(PackageInfoProvider* provider) {
  if (!provider)
    co_return QStringLiteral("unknown");
  try {
    QCoro::Task<PackageInfo> reading = provider->packageInfo();
    const PackageInfo info = co_await reading;
    if (info.buildNumber.isEmpty())
      co_return info.version;
    co_return info.version + QStringLiteral("+") + info.buildNumber;
  } catch (const std::exception&) {
    co_return QStringLiteral("unknown");
  }
}

}  // namespace tavrine
