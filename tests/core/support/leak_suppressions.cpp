// Leaks that the leak checker of the address-sanitizer build reports in libraries, not in our
// code. The checker asks for this function by name; other builds never call it.
//
// libx265: the HEVC encoder that libheif uses to write HEIC test images keeps a few allocations
// of every encoder it opens (in x265_encoder_open) after libheif has closed it. The library is
// built without frame pointers, so the report's stack ends inside it and only its name can be
// matched.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n";
}
