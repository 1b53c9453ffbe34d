/*
 * Saves any earlier TZ, sets the new one and calls tzset so the C library rereads it; the
 * destructor restores or unsets TZ the same way.
 */
#include "support/time_zone.h"

#include <stdlib.h>
#include <time.h>

namespace velmarq::test {

ScopedTimeZone::ScopedTimeZone(const std::string& zone) {
  if (const char* previous = ::getenv("TZ"))
    previous_ = previous;
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (previous_)
    ::setenv("TZ", previous_->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace velmarq::test
