// The replay seam: a CpuidQuery that answers from a recorded processor while one is set, and
// from the instruction otherwise. Linked by cpureport and the tests in place of cpuid_query.cpp.
#pragma once

#include <cstdint>

#include "cpuid_dump.h"

// Answers later queries from `dump` (not owned; nullptr goes back to the instruction).
void ReplayCpuid(const TCpuidDump* dump);

// How many queries were made since the last ResetCpuidQueryCount.
unsigned CpuidQueryCount();
void ResetCpuidQueryCount();
