// The window program's query: straight to the instruction.
#include "cpuid_query.h"

TCpuidRegs CpuidQuery(uint32_t leaf) {
  return CpuidInstruction(leaf);
}
