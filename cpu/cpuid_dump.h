// Recorded processors: raw CPUID dumps as the Debian `cpuid -r` tool writes them, e.g.
//    0x00000001 0x00: eax=0x000a0671 ebx=0x01020800 ecx=0xfffa3203 edx=0x1f8bfbff
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "cpuid_query.h"

class TCpuidDump {
 public:
  bool Has(uint32_t leaf) const { return leaves_.count(leaf) != 0; }
  TCpuidRegs Leaf(uint32_t leaf) const;  // zeros for a leaf that was not recorded
  void Set(uint32_t leaf, const TCpuidRegs& regs) { leaves_[leaf] = regs; }

 private:
  std::map<uint32_t, TCpuidRegs> leaves_;
};

// Reads the first processor's block, sub-leaf 0 of each leaf, from text in UTF-8 (or ASCII) or,
// after a UTF-16 byte-order mark, in UTF-16 LE or BE. Fails on a malformed register line, a
// repeated leaf, text without register lines, a leaf the report asks (kReportLeaves) and the
// text lacks, a NUL character, or malformed UTF-16.
// `name` is what the one-line error starts with.
bool ParseCpuidDump(std::string_view text, std::string_view name, TCpuidDump* dump,
                    std::string* error);

// As ParseCpuidDump, from a file; "-" reads standard input.
bool ReadCpuidDump(const std::string& path, TCpuidDump* dump, std::string* error);

// The report's leaves (kReportLeaves), as CpuidQuery answers them: what cpureport --dump
// records, from whichever processor the query seam answers for.
TCpuidDump RecordCpuidDump();

// The report's leaves (kReportLeaves) in the same raw format, under a "CPU:" heading.
std::string FormatCpuidDump(const TCpuidDump& dump);
