// The replay seam: a CpuidQuery that answers from a recorded processor while one is set, and
// from the instruction otherwise. Linked by cpureport and the tests in place of cpuid_query.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "cpuid_dump.h"

// Answers later queries from `dump` (not owned; nullptr goes back to the instruction).
void ReplayCpuid(const TCpuidDump* dump);

// Appends the leaf of each later query to `asked`, in the order asked (not owned; nullptr stops
// recording), so that a test sees what a report asks and when.
void RecordCpuidQueries(std::vector<uint32_t>* asked);
