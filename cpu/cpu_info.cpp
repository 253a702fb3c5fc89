/*
 * Turns raw CPUID registers into the lines of the report and hands each to the sink as soon as it
 * is ready. The registers of a leaf are cut into bit fields, and small helpers turn these into
 * text held in stack buffers or in constant storage. The sink gets views of that text, and a view
 * of a stack buffer is valid only during the call, so a sink must copy what it keeps. Basic leaves
 * come first; the answer to leaf 0x80000000 then decides whether the report ends early.
 */
#include "cpu_info.h"

#include <cstddef>
#include <cstdint>

#include "cpuid_query.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A text of at most N bytes built on the stack, so that a report allocates nothing.
template <size_t N>
class TText {
 public:
  // The register's four bytes from the lowest to the highest, NUL included.
  TText& Reg(uint32_t x) {
    // Lowest byte first: 0x756E6547 gives 47 65 6E 75, which reads "Genu".
    for (int shift = 0; shift < 32; shift += 8) Put(static_cast<char>((x >> shift) & 0xFF));
    return *this;
  }
  // hex8(x) with a "-" between the fourth and fifth digit.
  TText& Grouped(uint32_t x) {
    // Takes the highest digit first, with leading zeros kept, so the result is always nine
    // characters: 0x000306A9 becomes "0003-06A9".
    for (int shift = 28; shift >= 0; shift -= 4) {
      Put(kHexDigits[(x >> shift) & 0xF]);
      if (shift == 16) Put('-');
    }
    return *this;
  }
  TText& Char(char c) {
    Put(c);
    return *this;
  }
  TText& Text(std::string_view s) {
    for (char c : s) Put(c);
    return *this;
  }
  // Like Last, needs a text that is not empty, since the length is unsigned and would wrap.
  void DropLast() { --len_; }
  char Last() const { return buf_[len_ - 1]; }
  operator std::string_view() const { return {buf_, len_}; }

 private:
  // Does not check the bound: N must cover the longest text the caller can build.
  void Put(char c) { buf_[len_++] = c; }
  char buf_[N];
  size_t len_ = 0;
};

// Points into the constant digit table, so the view outlives the call.
std::string_view Hex1(uint32_t x) {
  return {kHexDigits + (x & 0xF), 1};
}

// Ten places hold the largest value, 4294967295.
TText<10> Dec(uint32_t x) {
  char digits[10];
  int n = 0;
  // Runs at least once, so that zero gives "0"; digits come out lowest first and are reversed
  // below.
  do {
    digits[n++] = static_cast<char>('0' + x % 10);
    x /= 10;
  } while (x != 0);
  TText<10> text;
  while (n > 0) text.Char(digits[--n]);
  return text;
}

// Both ends are included, and the field must be narrower than 32 bits for the shift to be defined.
// Bits(0x000306A9, 4, 7) is 0xA.
uint32_t Bits(uint32_t x, int low, int high) {
  return (x >> low) & ((uint32_t{1} << (high - low + 1)) - 1);
}

bool Bit(uint32_t x, int bit) {
  return ((x >> bit) & 1) != 0;
}

}  // namespace

void ShowCpuInfo(IInfoSink& sink) {
  const TCpuidRegs leaf0 = CpuidQuery(0);
  sink.WriteInfo("CPU", "");
  // The vendor text lies in ebx, edx, ecx, in that order.
  sink.WriteInfo("   - Vendor ID: ", TText<12>().Reg(leaf0.ebx).Reg(leaf0.edx).Reg(leaf0.ecx));

  const TCpuidRegs leaf1 = CpuidQuery(1);
  const TCpuidRegs leaf3 = CpuidQuery(3);
  sink.WriteInfo("   - Stepping ID: ", Dec(Bits(leaf1.eax, 0, 3)));
  sink.WriteInfo("   - Model Number: ", Hex1(Bits(leaf1.eax, 4, 7)));
  sink.WriteInfo("   - Family Code: ", Dec(Bits(leaf1.eax, 8, 11)));
  sink.WriteInfo("   - Processor Type: ", Dec(Bits(leaf1.eax, 12, 15)));
  sink.WriteInfo("   - Extended Model: ", Dec(Bits(leaf1.eax, 16, 19)));
  sink.WriteInfo("   - Extended Family: ", Dec(Bits(leaf1.eax, 20, 27)));
  sink.WriteInfo("   - Brand ID: ", Dec(Bits(leaf1.ebx, 0, 7)));
  sink.WriteInfo("   - Chunks: ", Dec(Bits(leaf1.ebx, 8, 15)));
  sink.WriteInfo("   - Count: ", Dec(Bits(leaf1.ebx, 16, 23)));
  sink.WriteInfo("   - APIC ID: ", Dec(Bits(leaf1.ebx, 24, 31)));
  sink.WriteInfo("   - Serial Number ", Bit(leaf1.edx, 18) ? "Enabled" : "Disabled");
  sink.WriteInfo(
      "   - Serial Number: ",
      TText<29>().Grouped(leaf1.eax).Char('-').Grouped(leaf3.edx).Char('-').Grouped(leaf3.ecx));
  sink.WriteInfo("", "");
  sink.WriteInfo("MMX ", Bit(leaf1.edx, 23) ? "Supported" : "Not Supported");
  // "Not" belongs to the label here, unlike the neighbouring lines.
  sink.WriteInfo(
      Bit(leaf1.edx, 24) ? "FXSAVE & FXRSTOR Instructions " : "FXSAVE & FXRSTOR Instructions Not ",
      "Supported");
  sink.WriteInfo("SSE ", Bit(leaf1.edx, 25) ? "Supported" : "Not Supported");
  sink.WriteInfo("SSE2 ", Bit(leaf1.edx, 26) ? "Supported" : "Not Supported");
  sink.WriteInfo("", "");

  const TCpuidRegs ext = CpuidQuery(0x80000000);
  if (!HasExtendedLeaves(ext.eax)) {
    sink.WriteInfo("   - Extended CPUID ", "Not Supported.");
    return;
  }
  sink.WriteInfo("Extended CPUID: ", "Supported");
  // The return above ensures a difference of at least 1; 0x80000008 shows as 8.
  sink.WriteInfo("   - Largest Function Supported: ", Dec(ext.eax - 0x80000000));

  // Queried even when the highest extended leaf is below them: whatever they return is shown.
  const TCpuidRegs brand1 = CpuidQuery(0x80000002);
  const TCpuidRegs brand2 = CpuidQuery(0x80000003);
  const TCpuidRegs brand3 = CpuidQuery(0x80000004);
  // Five bytes of prefix and three leaves of sixteen bytes fill all 53 places.
  TText<53> brand;
  brand.Text("   - ");
  brand.Reg(brand1.eax).Reg(brand1.ebx).Reg(brand1.ecx).Reg(brand1.edx);
  brand.Reg(brand2.eax).Reg(brand2.ebx).Reg(brand2.ecx).Reg(brand2.edx);
  brand.Reg(brand3.eax).Reg(brand3.ebx).Reg(brand3.ecx).Reg(brand3.edx);
  if (brand.Last() == '\0') brand.DropLast();  // only the 48th byte; other NULs stay
  sink.WriteInfo("Brand String: ", "");
  sink.WriteInfo("", brand);
}
