// A processor whose leaf 3 query fails: the window must show the error and still open with the
// two lines drawn before it.
#include <stdexcept>

#include "cpuid_query.h"

TCpuidRegs CpuidQuery(uint32_t leaf) {
  if (leaf == 3) throw std::runtime_error("CPUID leaf 3 could not be read");
  return CpuidInstruction(leaf);
}
