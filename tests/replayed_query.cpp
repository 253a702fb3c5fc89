// The window on a recorded processor: the test build (Project1_replayed) that the window tests
// run, so that the report they compare against does not change under them (line 12, the APIC
// ID, follows whichever virtual CPU the program happens to run on). The dump is the file that
// PROJECT1_TEST_DUMP names; none, or one that cannot be read, ends the program with one line,
// status 2, before anything is drawn.
#include <cstdio>
#include <cstdlib>

#include "cpuid_query.h"
#include "named_dump.h"

TCpuidRegs CpuidQuery(uint32_t leaf) {
  const TCpuidDump* dump = NamedDump("Project1_replayed");
  if (dump == nullptr) {
    std::fprintf(stderr, "Project1_replayed: PROJECT1_TEST_DUMP names no recorded processor\n");
    std::exit(2);
  }
  return dump->Leaf(leaf);
}
