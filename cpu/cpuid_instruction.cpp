#include "cpuid_query.h"

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <intrin.h>
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#else
#error \
    "This program reads the x86 CPUID instruction: build it for an x86 processor (i386 or x86-64) with GCC, Clang, MinGW or MSVC."
#endif

TCpuidRegs CpuidInstruction(uint32_t leaf) {
  TCpuidRegs r;
#if defined(_MSC_VER)
  int regs[4];
  __cpuidex(regs, static_cast<int>(leaf), 0);
  r.eax = static_cast<uint32_t>(regs[0]);
  r.ebx = static_cast<uint32_t>(regs[1]);
  r.ecx = static_cast<uint32_t>(regs[2]);
  r.edx = static_cast<uint32_t>(regs[3]);
#else
  // __cpuid_count, not __get_cpuid: the report asks every leaf without checking the highest one
  // first. The intrinsic keeps EBX intact in 32-bit position-independent code.
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}
