// The window on a recorded processor: the test build (Project1_replayed) that the desktop tests
// run, so that the report they compare against does not change under them (line 12, the APIC
// ID, follows whichever virtual CPU the program happens to run on). The dump is the file that
// PROJECT1_TEST_DUMP names; one that cannot be read ends the program with one line, status 2,
// before anything is drawn.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpuid_dump.h"
#include "cpuid_query.h"

namespace {

TCpuidDump LoadNamedDump() {
  const char* path = std::getenv("PROJECT1_TEST_DUMP");
  TCpuidDump dump;
  std::string error;
  if (path == nullptr || *path == '\0') {
    error = "PROJECT1_TEST_DUMP names no recorded processor";
  } else if (ReadCpuidDump(path, &dump, &error)) {
    return dump;
  }
  std::fprintf(stderr, "Project1_replayed: %s\n", error.c_str());
  std::exit(2);
}

}  // namespace

TCpuidRegs CpuidQuery(uint32_t leaf) {
  static const TCpuidDump dump = LoadNamedDump();
  return dump.Leaf(leaf);
}
