// The replay seam: a CpuidQuery that answers from a recorded processor while one is set, and
// from the instruction otherwise. Linked by cpureport and the tests in place of cpuid_query.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "cpuid_dump.h"

// For as long as it lives, later queries are answered from `dump` (not owned; nullptr: from the
// instruction) and, with `asked` (not owned), the leaf of each is appended to it in the order
// asked, so that a test sees what a report asks and when. Its end sets again what was set
// before, also when a throw ends it, so that no query meets a dump that is gone.
class TReplayScope {
 public:
  explicit TReplayScope(const TCpuidDump* dump, std::vector<uint32_t>* asked = nullptr);
  ~TReplayScope();
  TReplayScope(const TReplayScope&) = delete;
  TReplayScope& operator=(const TReplayScope&) = delete;

 private:
  const TCpuidDump* outer_dump_;
  std::vector<uint32_t>* outer_asked_;
};
