// The report against recorded processors and crafted register sets: every processor in
// tests/data against its .fields file, two of them also written out by hand, the edge cases, and
// the leaves each report asks.
#include "cpu_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cpuid_dump.h"
#include "cpuid_replay.h"
#include "recording_sink.h"
#include "test_data.h"

namespace {

// One report from `dump` (nullptr: this processor), with the leaves it asked in order.
struct TRun {
  // Label and value pairs in the order the report gave them, so comparing two TLines checks order,
  // labels and values at once.
  TLines lines;
  std::vector<uint32_t> asked;
};

// Runs ShowCpuInfo inside a replay scope, so its CPUID queries are answered from the dump and
// noted in `run.asked`. The scope has its own block because it holds a pointer into `run`: it has
// to end before `run` is returned, and before a later query could be answered by this dump.
TRun RunReport(const TCpuidDump* dump) {
  TRun run;
  TRecordingSink sink;
  {
    const TReplayScope replay(dump, &run.asked);
    ShowCpuInfo(sink);
  }
  run.lines = sink.lines;
  return run;
}

// For tests that compare only the text. The list of asked leaves is dropped.
TLines Report(const TCpuidDump& dump) {
  return RunReport(&dump).lines;
}

// What a report of 24 lines asks, and what one of 21 lines asks.
const std::vector<uint32_t> kLeaves24(std::begin(kReportLeaves), std::end(kReportLeaves));
// A short report asks the first four entries and stops there: when the highest extended leaf is
// not above 0x80000000, the brand leaves are not asked.
const std::vector<uint32_t> kLeaves21(std::begin(kReportLeaves), std::begin(kReportLeaves) + 4);

// A .fields file as cpureport --fields writes it: label TAB value a line, each byte outside 0x20
// to 0x7E as \xHH and a backslash doubled.
std::string Unescape(const std::string& text) {
  // Undoes the escaping in one pass. For the text `A\x00B`, the A is copied, the four characters
  // `\x00` become one NUL byte, and the B follows, so the result is three bytes long. A doubled
  // backslash has to be tested before the hex form, and its second half is skipped, or it would be
  // read as the start of another escape.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
    } else if (text.compare(i + 1, 1, "\\") == 0) {
      out += '\\';
      ++i;
    } else {
      EXPECT_EQ(text.compare(i + 1, 1, "x"), 0) << text;
      // The two digits give 0 to 255. The cast keeps that bit pattern, so a byte above 0x7F
      // compares equal to the same byte in the report.
      out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
      // Together with the loop's own step this passes over all four characters of the escape.
      i += 3;
    }
  }
  return out;
}

// Each line is split at its first tab before either half is unescaped. A tab inside a label or
// value is stored as \x09, so it cannot be mistaken for the separator. The checks are EXPECT and
// not ASSERT because an ASSERT can stand only in a function that returns void.
TLines ReadFields(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path << " cannot be read";
  TLines lines;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << path << ": " << line;
    // With no tab, `tab` is npos and `tab + 1` wraps to 0, so both halves take the whole line: the
    // check above has already failed the test, and nothing throws here.
    lines.emplace_back(Unescape(line.substr(0, tab)), Unescape(line.substr(tab + 1)));
  }
  return lines;
}

// The parameter is the file name of a dump, such as intel-486dx4.txt.
class RecordedProcessor : public testing::TestWithParam<std::string> {};

// The expected file is found by swapping the extension: intel-486dx4.txt is checked against
// intel-486dx4.fields. Its number of lines then decides which leaves must have been asked, so the
// text and the queries are held to the same expectation.
TEST_P(RecordedProcessor, ShowsItsFieldsFileAskingTheReportLeavesInOrder) {
  const std::string& dump = GetParam();
  const TLines expected = ReadFields(DataPath(dump.substr(0, dump.rfind('.')) + ".fields"));
  // Only these two lengths have a list of leaves to compare with. Any other length stops here,
  // before the choice below could take it for a short report.
  ASSERT_TRUE(expected.size() == 21 || expected.size() == 24) << expected.size() << " lines";
  const TCpuidDump recorded = LoadDump(dump);
  const TRun run = RunReport(&recorded);
  EXPECT_EQ(run.lines, expected);
  EXPECT_EQ(run.asked, expected.size() == 24 ? kLeaves24 : kLeaves21);
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, and the dump
// names hold hyphens and a dot, so the name goes through DumpTestName.
INSTANTIATE_TEST_SUITE_P(Data, RecordedProcessor, testing::ValuesIn(RecordedDumps()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return DumpTestName(info.param);
                         });

// The first 20 lines, common to every report.
TLines Head(const std::string& vendor, const std::vector<std::string>& fields,
            const std::string& serial_state, const std::string& serial,
            const std::vector<std::string>& features, const std::string& fxsr_label) {
  // `fields` holds ten strings in the order of the lines from Stepping ID to APIC ID, and
  // `features` holds MMX, SSE and SSE2 in that order. FXSR is passed as a label because its value
  // reads "Supported" either way: the word "Not" stands in the label. With these 20 lines, a tail
  // of one line makes a report of 21 and a tail of four makes one of 24.
  return {{"CPU", ""},
          {"   - Vendor ID: ", vendor},
          {"   - Stepping ID: ", fields[0]},
          {"   - Model Number: ", fields[1]},
          {"   - Family Code: ", fields[2]},
          {"   - Processor Type: ", fields[3]},
          {"   - Extended Model: ", fields[4]},
          {"   - Extended Family: ", fields[5]},
          {"   - Brand ID: ", fields[6]},
          {"   - Chunks: ", fields[7]},
          {"   - Count: ", fields[8]},
          {"   - APIC ID: ", fields[9]},
          {"   - Serial Number ", serial_state},
          {"   - Serial Number: ", serial},
          {"", ""},
          {"MMX ", features[0]},
          {fxsr_label, "Supported"},
          {"SSE ", features[1]},
          {"SSE2 ", features[2]},
          {"", ""}};
}

// `head` is taken by value, so the copy can be extended and returned.
TLines Concat(TLines head, const TLines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// These two reports were written by hand from the report's table and the dumps' registers, not
// from the .fields files: so the table was read twice, independently, and a .fields file that
// merely copied the program's output would not pass unnoticed.
TEST(HandWrittenReport, Intel486HasNoFeaturesAndNoExtendedLeaves) {
  // The first two groups of the serial number are EAX of leaf 1, here 0x00000480. Read from the
  // lowest hex digit, the same register gives stepping 0, model 8 and family 4.
  EXPECT_EQ(Report(LoadDump("intel-486dx4.txt")),
            Concat(Head("GenuineIntel", {"0", "8", "4", "0", "0", "0", "0", "0", "0", "0"},
                        "Disabled", "0000-0480-0000-0000-0000-0000",
                        {"Not Supported", "Not Supported", "Not Supported"},
                        "FXSAVE & FXRSTOR Instructions Not "),
                   {{"   - Extended CPUID ", "Not Supported."}}));
}

TEST(HandWrittenReport, RyzenBrandStringFillsAll48Bytes) {
  // EAX of leaf 1 is 0x00A40F41: stepping 1, model 4, family 0xF shown as 15, type 0, extended
  // model 4, and extended family 0x0A shown as 10. The largest function, 35, is 0x80000023 less
  // 0x80000000. The brand text has 39 characters and 9 trailing spaces, which must all be kept.
  EXPECT_EQ(Report(LoadDump("amd-ryzen7-6800hs-rembrandt.txt")),
            Concat(Head("AuthenticAMD", {"1", "4", "15", "0", "4", "10", "0", "8", "16", "0"},
                        "Disabled", "00A4-0F41-0000-0000-0000-0000",
                        {"Supported", "Supported", "Supported"}, "FXSAVE & FXRSTOR Instructions "),
                   {{"Extended CPUID: ", "Supported"},
                    {"   - Largest Function Supported: ", "35"},
                    {"Brand String: ", ""},
                    {"", "   - AMD Ryzen 7 6800HS with Radeon Graphics         "}}));
}

// Register sets built on a plain modern processor, each changed in one place.
TCpuidDump BaseProcessor() {
  // Registers are given as EAX, EBX, ECX, EDX. Text lies in them lowest byte first: 0x68747541
  // holds the bytes 41 75 74 68, which read "Auth".
  TCpuidDump dump;
  dump.Set(0x00000000, {0x0000000d, 0x68747541, 0x444d4163, 0x69746e65});  // "AuthenticAMD"
  // In EDX, bits 23 to 26 are set (MMX, FXSR, SSE, SSE2) and bit 18, the serial number flag, is
  // clear.
  dump.Set(0x00000001, {0x00b00f21, 0x39fe0800, 0xfed83203, 0x178bfbff});
  dump.Set(0x00000003, {0, 0, 0, 0});
  // Above 0x80000000, so a case that leaves this leaf alone gets the report of 24 lines.
  dump.Set(0x80000000, {0x80000028, 0, 0, 0});
  dump.Set(0x80000002, {0x20444d41, 0x43595045, 0x34393920, 0x36312034});  // "AMD EPYC 9944 16"
  dump.Set(0x80000003, {0x726f432d, 0x72502065, 0x7365636f, 0x20726f73});  // "-Core Processor "
  dump.Set(0x80000004, {0x20202020, 0x20202020, 0x20202020, 0x00202020});  // spaces, then NUL
  return dump;
}

// One leaf of BaseProcessor is replaced and one line of the resulting report is checked, along
// with the report's length.
struct TEdgeCase {
  const char* name;
  uint32_t leaf;
  // All four registers of the leaf. A case for one field of leaf 1 also replaces the base's other
  // registers, mostly with zeros.
  TCpuidRegs regs;
  size_t line_count;
  size_t line;  // 1-based
  std::string label;
  std::string value;
};

// GoogleTest finds this function by the argument's type. Without it, a failure would show the
// struct as raw bytes.
void PrintTo(const TEdgeCase& c, std::ostream* os) {
  *os << c.name;
}

class EdgeCases : public testing::TestWithParam<TEdgeCase> {};

// The length is asserted first because the next line indexes the report, and a shorter one would
// be read past its end.
TEST_P(EdgeCases, ShowTheExpectedLine) {
  const TEdgeCase& c = GetParam();
  TCpuidDump dump = BaseProcessor();
  dump.Set(c.leaf, c.regs);
  const TLines report = Report(dump);
  ASSERT_EQ(report.size(), c.line_count);
  EXPECT_EQ(report[c.line - 1], std::make_pair(c.label, c.value));
}

using namespace std::string_literals;
// Two full brand leaves give 32 characters and the last gives 15 spaces. The 48th byte is a NUL,
// which the report drops.
const std::string kModernBrand = "   - AMD EPYC 9944 16-Core Processor "s + std::string(15, ' ');

// The largest function is what lies above 0x80000000, so 0xFFFFFFFF shows 2147483647. The serial
// number is EAX of leaf 1, then EDX and ECX of leaf 3. In the vendor case with NULs, EBX
// 0x00002020 gives two spaces and two NULs, EDX 0x20000000 three NULs and a space, and ECX four
// NULs. Of the brand's 48 bytes only a NUL in the last place is removed: 16 zero bytes at the end
// leave 15, and a final "A" keeps all 48. Strings with NULs need the `s` suffix, or they would end
// at the first.
INSTANTIATE_TEST_SUITE_P(
    Table, EdgeCases,
    testing::Values(
        TEdgeCase{"ExtendedLeafEqualToBase",
                  0x80000000,
                  {0x80000000, 0, 0, 0},
                  21,
                  21,
                  "   - Extended CPUID ",
                  "Not Supported."},
        TEdgeCase{"ExtendedLeafBelowBase",
                  0x80000000,
                  {0x03020101, 0, 0, 0},
                  21,
                  21,
                  "   - Extended CPUID ",
                  "Not Supported."},
        TEdgeCase{"ExtendedLeafZero",
                  0x80000000,
                  {0, 0, 0, 0},
                  21,
                  21,
                  "   - Extended CPUID ",
                  "Not Supported."},
        TEdgeCase{"ExtendedLeafOneAboveBase",
                  0x80000000,
                  {0x80000001, 0, 0, 0},
                  24,
                  22,
                  "   - Largest Function Supported: ",
                  "1"},
        TEdgeCase{"ExtendedLeafHighest",
                  0x80000000,
                  {0xFFFFFFFF, 0, 0, 0},
                  24,
                  22,
                  "   - Largest Function Supported: ",
                  "2147483647"},
        TEdgeCase{"ExtendedSupported",
                  0x80000000,
                  {0x80000008, 0, 0, 0},
                  24,
                  21,
                  "Extended CPUID: ",
                  "Supported"},
        TEdgeCase{"ModelShownInHex", 0x1, {0x000000A0, 0, 0, 0}, 24, 4, "   - Model Number: ", "A"},
        TEdgeCase{
            "FamilyShownInDecimal", 0x1, {0x00000F00, 0, 0, 0}, 24, 5, "   - Family Code: ", "15"},
        TEdgeCase{"ProcessorTypeIsFourBits",
                  0x1,
                  {0x0000F000, 0, 0, 0},
                  24,
                  6,
                  "   - Processor Type: ",
                  "15"},
        TEdgeCase{"ExtendedFamilyIsEightBits",
                  0x1,
                  {0x0FF00000, 0, 0, 0},
                  24,
                  8,
                  "   - Extended Family: ",
                  "255"},
        TEdgeCase{
            "ApicIdIsTheTopByte", 0x1, {0, 0xFF000000, 0, 0}, 24, 12, "   - APIC ID: ", "255"},
        TEdgeCase{"SerialFlagClearKeepsTheNumber",
                  0x3,
                  {0, 0, 0x89ABCDEF, 0x01234567},
                  24,
                  14,
                  "   - Serial Number: ",
                  "00B0-0F21-0123-4567-89AB-CDEF"},
        TEdgeCase{
            "SerialFlagClear", 0x1, {0, 0, 0, 0x0}, 24, 13, "   - Serial Number ", "Disabled"},
        TEdgeCase{
            "SerialFlagSet", 0x1, {0, 0, 0, 1u << 18}, 24, 13, "   - Serial Number ", "Enabled"},
        TEdgeCase{"FxsrAbsentPutsNotInTheLabel",
                  0x1,
                  {0, 0, 0, 0},
                  24,
                  17,
                  "FXSAVE & FXRSTOR Instructions Not ",
                  "Supported"},
        TEdgeCase{"FxsrPresent",
                  0x1,
                  {0, 0, 0, 1u << 24},
                  24,
                  17,
                  "FXSAVE & FXRSTOR Instructions ",
                  "Supported"},
        TEdgeCase{"MmxAbsent", 0x1, {0, 0, 0, ~(1u << 23)}, 24, 16, "MMX ", "Not Supported"},
        TEdgeCase{"SseAbsent", 0x1, {0, 0, 0, ~(1u << 25)}, 24, 18, "SSE ", "Not Supported"},
        TEdgeCase{"Sse2Absent", 0x1, {0, 0, 0, ~(1u << 26)}, 24, 19, "SSE2 ", "Not Supported"},
        TEdgeCase{"VendorOrderIsEbxEdxEcx",
                  0x0,
                  {0, 0x41414141, 0x43434343, 0x42424242},
                  24,
                  2,
                  "   - Vendor ID: ",
                  "AAAABBBBCCCC"},
        TEdgeCase{"VendorKeepsNulsAndSpaces",
                  0x0,
                  {0, 0x00002020, 0, 0x20000000},
                  24,
                  2,
                  "   - Vendor ID: ",
                  "  \0\0\0\0\0 \0\0\0\0"s},
        TEdgeCase{"BrandLastByteNulRemovedOnly",
                  0x80000004,
                  {0, 0, 0, 0},
                  24,
                  24,
                  "",
                  "   - AMD EPYC 9944 16-Core Processor "s + std::string(15, '\0')},
        TEdgeCase{"BrandLastByteNotNulKeepsAll48",
                  0x80000004,
                  {0x00000000, 0x20202020, 0x20202020, 0x41202020},
                  24,
                  24,
                  "",
                  "   - AMD EPYC 9944 16-Core Processor "s + std::string(4, '\0') +
                      std::string(11, ' ') + "A"},
        TEdgeCase{"BrandLeadingSpacesStay",
                  0x80000002,
                  {0x20202020, 0x20202020, 0, 0},
                  24,
                  24,
                  "",
                  "   - "s + std::string(8, ' ') + std::string(8, '\0') + "-Core Processor " +
                      std::string(15, ' ')},
        TEdgeCase{"BrandHeadingStandsAlone",
                  0x80000004,
                  {0x20202020, 0x20202020, 0x20202020, 0x00202020},
                  24,
                  23,
                  "Brand String: ",
                  ""},
        TEdgeCase{"BrandUnchangedBase",
                  0x80000004,
                  {0x20202020, 0x20202020, 0x20202020, 0x00202020},
                  24,
                  24,
                  "",
                  kModernBrand}),
    [](const testing::TestParamInfo<TEdgeCase>& info) { return std::string(info.param.name); });

// The two processors differ only in the highest extended leaf. In the second it equals 0x80000000,
// which is not above the base, so the brand leaves must stay unasked although the dump still holds
// them.
TEST(AskedLeaves, EachReportAsksItsLeavesOnceInOrder) {
  TCpuidDump full = BaseProcessor();
  TCpuidDump short_report = BaseProcessor();
  short_report.Set(0x80000000, {0x80000000, 0, 0, 0});
  const TRun run24 = RunReport(&full), run21 = RunReport(&short_report);
  ASSERT_EQ(run24.lines.size(), 24u);
  EXPECT_EQ(run24.asked, kLeaves24);
  ASSERT_EQ(run21.lines.size(), 21u);
  EXPECT_EQ(run21.asked, kLeaves21);
}

// Two reports in one scope must ask every leaf twice, which would fail if the first run's answers
// were kept and used again. No dump is replayed, so the length depends on the machine that runs
// the test.
TEST(AskedLeaves, EveryRunAsksAfresh) {
  std::vector<uint32_t> asked;
  TRecordingSink sink;
  {
    const TReplayScope record(nullptr, &asked);  // the real instruction
    ShowCpuInfo(sink);
    ShowCpuInfo(sink);
  }
  // Both reports went into the same sink, so half of its lines belong to one report.
  const size_t lines = sink.lines.size() / 2;
  ASSERT_TRUE(lines == 21 || lines == 24) << lines;
  const std::vector<uint32_t>& once = lines == 24 ? kLeaves24 : kLeaves21;
  std::vector<uint32_t> twice = once;
  // `twice` is a copy and `once` refers to the constant, so the inserted range does not belong to
  // the vector that grows.
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(asked, twice);
}

}  // namespace
