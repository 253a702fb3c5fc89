// The processor query. The report calls CpuidQuery; which definition it meets is chosen at link
// time: Project1 links the instruction itself, while cpureport and the tests link the replay seam
// (cpuid_replay.h), so that a recorded processor can stand in for the real one.
#pragma once

#include <cstdint>

struct TCpuidRegs {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// What the report asks; defined by exactly one of cpuid_query.cpp or cpuid_replay.cpp.
TCpuidRegs CpuidQuery(uint32_t leaf);

// The real CPUID instruction, sub-leaf 0.
TCpuidRegs CpuidInstruction(uint32_t leaf);
