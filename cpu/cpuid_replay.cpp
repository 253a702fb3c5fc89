#include "cpuid_replay.h"

namespace {
const TCpuidDump* replayed = nullptr;
unsigned query_count = 0;
}  // namespace

void ReplayCpuid(const TCpuidDump* dump) {
  replayed = dump;
}
unsigned CpuidQueryCount() {
  return query_count;
}
void ResetCpuidQueryCount() {
  query_count = 0;
}

TCpuidRegs CpuidQuery(uint32_t leaf) {
  ++query_count;
  return replayed != nullptr ? replayed->Leaf(leaf) : CpuidInstruction(leaf);
}
