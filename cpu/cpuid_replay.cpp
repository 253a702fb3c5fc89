#include "cpuid_replay.h"

namespace {
const TCpuidDump* replayed = nullptr;
std::vector<uint32_t>* recorded = nullptr;
}  // namespace

void ReplayCpuid(const TCpuidDump* dump) {
  replayed = dump;
}
void RecordCpuidQueries(std::vector<uint32_t>* asked) {
  recorded = asked;
}

TCpuidRegs CpuidQuery(uint32_t leaf) {
  if (recorded != nullptr) recorded->push_back(leaf);
  return replayed != nullptr ? replayed->Leaf(leaf) : CpuidInstruction(leaf);
}
