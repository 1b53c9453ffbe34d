// Reports of the thread-sanitizer build that concern the C library, not our code. The sanitizer
// asks for this function by name; other builds never call it.
//
// tzset_internal: mktime() sets up the zone rules on every call and frees and copies the zone's
// name while doing so, under a lock of the C library's own. The sanitizer sees the allocations
// of two reader threads that date files at once, but not that lock, which it cannot observe.
extern "C" const char* __tsan_default_suppressions() {
  return "race:tzset_internal\n";
}
