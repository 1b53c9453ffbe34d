#ifndef VELMARQ_TESTS_SUPPORT_TIME_ZONE_H_
#define VELMARQ_TESTS_SUPPORT_TIME_ZONE_H_

#include <optional>
#include <string>

namespace velmarq::test {

// Sets the process's local time zone (TZ, an IANA name such as "Europe/Berlin") for as long as
// the object lives, and then restores the zone before it (or its absence). The zone belongs to the
// whole process: make one on the test's own thread, while no other thread reads local times.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone);
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  ~ScopedTimeZone();

 private:
  std::optional<std::string> previous_;
};

}  // namespace velmarq::test

#endif  // VELMARQ_TESTS_SUPPORT_TIME_ZONE_H_
