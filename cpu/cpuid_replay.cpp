/*
 * Answers processor queries through two plain globals that scopes swap in and out, so scopes must
 * end in reverse order of creation.
 */
#include "cpuid_replay.h"

namespace {
const TCpuidDump* replayed = nullptr;
std::vector<uint32_t>* recorded = nullptr;
}  // namespace

TReplayScope::TReplayScope(const TCpuidDump* dump, std::vector<uint32_t>* asked)
    : outer_dump_(replayed), outer_asked_(recorded) {
  replayed = dump;
  // Without `asked`, an inner scope pauses the outer one's log until it ends.
  recorded = asked;
}

TReplayScope::~TReplayScope() {
  replayed = outer_dump_;
  recorded = outer_asked_;
}

TCpuidRegs CpuidQuery(uint32_t leaf) {
  if (recorded != nullptr) recorded->push_back(leaf);
  return replayed != nullptr ? replayed->Leaf(leaf) : CpuidInstruction(leaf);
}
