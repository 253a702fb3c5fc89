// A processor whose leaf 3 query fails: the window must show the error and still open with the
// two lines drawn before it. The other leaves come from the recorded processor that
// PROJECT1_TEST_DUMP names, so that those lines are known before the program starts, or else
// from this one.
#include <stdexcept>

#include "cpuid_query.h"
#include "named_dump.h"

TCpuidRegs CpuidQuery(uint32_t leaf) {
  if (leaf == 3) throw std::runtime_error("CPUID leaf 3 could not be read");
  if (const TCpuidDump* dump = NamedDump("Project1_throwing")) return dump->Leaf(leaf);
  return CpuidInstruction(leaf);
}
