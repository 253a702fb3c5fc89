// The reader of raw `cpuid -r` dumps: what it takes, and the one-line errors for what it cannot
// use.
#include "cpuid_dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cpu_info.h"
#include "cpuid_replay.h"
#include "test_data.h"

namespace {

const std::string kSeven =
    "   0x00000000 0x00: eax=0x0000000d ebx=0x68747541 ecx=0x444d4163 edx=0x69746e65\n"
    "   0x00000001 0x00: eax=0x00b00f21 ebx=0x39fe0800 ecx=0xfed83203 edx=0x178bfbff\n"
    "   0x00000003 0x00: eax=0x00000000 ebx=0x00000000 ecx=0x00000000 edx=0x00000000\n"
    "   0x80000000 0x00: eax=0x80000028 ebx=0x00000000 ecx=0x00000000 edx=0x00000000\n"
    "   0x80000002 0x00: eax=0x20444d41 ebx=0x43595045 ecx=0x34343920 edx=0x36312034\n"
    "   0x80000003 0x00: eax=0x726f432d ebx=0x72502065 ecx=0x7365636f edx=0x20726f73\n"
    "   0x80000004 0x00: eax=0x20202020 ebx=0x20202020 ecx=0x20202020 edx=0x00202020\n";

// The fixed name is what the expected errors begin with.
bool Parse(const std::string& text, TCpuidDump* dump, std::string* error) {
  return ParseCpuidDump(text, "dump.txt", dump, error);
}

// Each extra line would show in the result if it were used. The comment holds an 0x number, the
// line for sub-leaf 1 would put 0xdeadbeef in EAX of leaf 1, and the second processor would put
// 0x11111111 there. The last line is malformed, yet it lies under CPU 1, where it must not cause
// an error.
TEST(DumpReader, TakesTheFirstProcessorsSubLeafZero) {
  const std::string text =
      "# a comment 0x00000001\n"
      "\n"
      "CPU 0:\n" +
      kSeven +
      "   0x00000001 0x01: eax=0xdeadbeef ebx=0x00000000 ecx=0x00000000 edx=0x00000000\n"
      "CPU 1:\n"
      "   0x00000001 0x00: eax=0x11111111 ebx=0x00000000 ecx=0x00000000 edx=0x00000000\n"
      "   not even a register line 0x\n";
  TCpuidDump dump;
  std::string error;
  ASSERT_TRUE(Parse(text, &dump, &error)) << error;
  EXPECT_EQ(dump.Leaf(1).eax, 0x00b00f21u);
  EXPECT_EQ(dump.Leaf(1).edx, 0x178bfbffu);
  EXPECT_EQ(dump.Leaf(0x80000004).edx, 0x00202020u);
}

// The text starts straight at a register line, so this also covers a dump without a CPU heading.
TEST(DumpReader, AcceptsCrlfUpperCaseHexAndNoHeading) {
  std::string text;
  for (char c : kSeven) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Both spellings have 10 characters and the same value, so only the case of the digits changes.
  text.replace(text.find("0x178bfbff"), 10, "0x178BFBFF");
  TCpuidDump dump;
  std::string error;
  ASSERT_TRUE(Parse(text, &dump, &error)) << error;
  EXPECT_EQ(dump.Leaf(1).edx, 0x178bfbffu);
}

// EAX of leaf 0x80000000 is not above 0x80000000, so four leaves make a complete dump. With the
// 0x80000028 of kSeven, a dump that lacks a brand leaf is refused, as the MissingBrandLeaf case
// shows.
TEST(DumpReader, WithoutExtendedLeavesTheBrandLeavesAreNotNeeded) {
  const std::string text =
      "   0x00000000 0x00: eax=0x00000001 ebx=0x756e6547 ecx=0x6c65746e edx=0x49656e69\n"
      "   0x00000001 0x00: eax=0x00000480 ebx=0x00000000 ecx=0x00000000 edx=0x00000003\n"
      "   0x00000003 0x00: eax=0x00000000 ebx=0x00000000 ecx=0x00000000 edx=0x00000000\n"
      "   0x80000000 0x00: eax=0x80000000 ebx=0x00000000 ecx=0x00000000 edx=0x00000000\n";
  TCpuidDump dump;
  std::string error;
  EXPECT_TRUE(Parse(text, &dump, &error)) << error;
}

// Checks both directions: the formatter's exact text, and that the reader accepts it.
TEST(DumpReader, FormattedDumpReadsBackTheSame) {
  TCpuidDump dump, again;
  std::string error;
  ASSERT_TRUE(Parse(kSeven, &dump, &error));
  const std::string text = FormatCpuidDump(dump);
  // The very text that was read, under a heading the reader takes: so it reads back the same.
  EXPECT_EQ(text, "CPU:\n" + kSeven);
  EXPECT_TRUE(Parse(text, &again, &error)) << error;
}

// What cpureport --dump records of a recorded processor: the recorded file's register lines,
// byte for byte, under the heading, each leaf asked once in the report's order.
class RecordedDump : public testing::TestWithParam<std::string> {};

// Passes over the lines that begin with `#` and gives the others back unchanged. `rfind` with
// position 0 looks only at the start of the line, so a `#` further on does not drop it. The file
// is opened as binary so that its line endings are compared as they are.
std::string RegisterLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path << " cannot be read";
  std::string lines, line;
  while (std::getline(in, line))
    if (line.rfind('#', 0) != 0) lines += line + "\n";
  return lines;
}

// RecordCpuidDump sends its queries through the same seam as the report, so a recorded processor
// can stand in for the real one. The leaves expected are the whole of kReportLeaves, whatever the
// processor: a recording does not stop after four as a short report does.
TEST_P(RecordedDump, RecordsItsFileBackThroughTheQuerySeam) {
  const TCpuidDump recorded = LoadDump(GetParam());
  std::vector<uint32_t> asked;
  std::string text;
  {
    // `recorded` and `asked` are declared outside the block, so they outlive the scope that points
    // to them.
    const TReplayScope replay(&recorded, &asked);
    text = FormatCpuidDump(RecordCpuidDump());
  }
  EXPECT_EQ(text, "CPU:\n" + RegisterLines(DataPath(GetParam())));
  EXPECT_EQ(asked, std::vector<uint32_t>(std::begin(kReportLeaves), std::end(kReportLeaves)));
}

INSTANTIATE_TEST_SUITE_P(Data, RecordedDump, testing::ValuesIn(RecordedDumps()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return DumpTestName(info.param);
                         });

// A text the reader must refuse, with the whole error it must give.
struct TBadDump {
  const char* name;
  std::string text;
  std::string error;
};

// Changes the first match only. `from` has to occur in the text: otherwise `find` gives npos and
// `replace` throws, so a case that no longer matches kSeven cannot pass as an unchanged dump.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

void PrintTo(const TBadDump& c, std::ostream* os) {
  *os << c.name;
}

class BadDumps : public testing::TestWithParam<TBadDump> {};

// The error is compared in full, then checked for a newline, so that it can be printed as one
// line.
TEST_P(BadDumps, FailWithOneClearLine) {
  TCpuidDump dump;
  std::string error;
  EXPECT_FALSE(Parse(GetParam().text, &dump, &error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

const std::string kLine2 = "   0x00000001 0x00: eax=0x00b00f21 ebx=0x39fe0800 ecx=0xfed83203 ";

// An error in a line names the line, while a missing leaf has none to name and gives only the
// leaf. TruncatedLastLine cuts 20 characters: 16 take away the EDX field and the newline, and 4
// more leave ECX as 0x2020. MissingLeaf3 renames the leaf to 2, so seven lines still parse but a
// needed leaf is absent. In the last case CPU 0 lacks leaf 0 and CPU 1 has it, which must not
// count.
INSTANTIATE_TEST_SUITE_P(
    Table, BadDumps,
    testing::Values(
        TBadDump{"NoRegisterLines", "# nothing here\nCPU:\n", "dump.txt: no CPUID register lines"},
        TBadDump{"MissingRegister", Replace(kSeven, "edx=0x178bfbff", ""),
                 "dump.txt: line 2: malformed register line"},
        TBadDump{"NineHexDigits", Replace(kSeven, "edx=0x178bfbff", "edx=0x178bfbff0"),
                 "dump.txt: line 2: malformed register line"},
        TBadDump{"NotHex", Replace(kSeven, "edx=0x178bfbff", "edx=0x178bfbfg"),
                 "dump.txt: line 2: malformed register line"},
        TBadDump{"NoDigits", Replace(kSeven, "edx=0x178bfbff", "edx=0x"),
                 "dump.txt: line 2: malformed register line"},
        TBadDump{"RegistersOutOfOrder", Replace(kSeven, kLine2 + "edx", kLine2 + "ebx"),
                 "dump.txt: line 2: malformed register line"},
        TBadDump{"TrailingText", Replace(kSeven, "edx=0x178bfbff", "edx=0x178bfbff x"),
                 "dump.txt: line 2: malformed register line"},
        TBadDump{"NoColon", Replace(kSeven, "0x00000003 0x00:", "0x00000003 0x00"),
                 "dump.txt: line 3: malformed register line"},
        TBadDump{"TruncatedLastLine", kSeven.substr(0, kSeven.size() - 20),
                 "dump.txt: line 7: malformed register line"},
        TBadDump{"RepeatedLeaf", kSeven + kSeven.substr(0, kSeven.find('\n') + 1),
                 "dump.txt: line 8: leaf 0x00000000 repeated"},
        TBadDump{"MissingLeaf3", Replace(kSeven, "0x00000003 0x00", "0x00000002 0x00"),
                 "dump.txt: leaf 0x00000003 is missing"},
        TBadDump{"MissingBrandLeaf", kSeven.substr(0, kSeven.rfind("   0x80000004")),
                 "dump.txt: leaf 0x80000004 is missing"},
        TBadDump{"OnlySubLeafOne", Replace(kSeven, "0x00000000 0x00", "0x00000000 0x01"),
                 "dump.txt: leaf 0x00000000 is missing"},
        TBadDump{"SecondProcessorDoesNotFillTheFirst",
                 "CPU 0:\n" + kSeven.substr(kSeven.find('\n') + 1) + "CPU 1:\n" + kSeven,
                 "dump.txt: leaf 0x00000000 is missing"}),
    [](const testing::TestParamInfo<TBadDump>& info) { return std::string(info.param.name); });

// Text as Notepad's "Unicode" (LE) or its big-endian twin saves it: a byte-order mark, then
// 16-bit units. The units are the ASCII bytes of `text`, with `extra` units after the first line.
std::string Utf16(bool big_endian, const std::string& text, std::u16string extra = u"") {
  // The mark goes through the same byte order as the text: U+FEFF becomes the bytes FF FE in
  // little-endian and FE FF in big-endian.
  std::u16string units = u"\uFEFF";
  const size_t first_line = text.find('\n') + 1;
  // Each char becomes one unit of the same value, which holds only for ASCII. Anything beyond that
  // has to come in through `extra`.
  units += std::u16string(text.begin(), text.begin() + first_line) + extra +
           std::u16string(text.begin() + first_line, text.end());
  std::string bytes;
  for (char16_t u : units) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// The reference is the same dump read as plain text. The emoji U+1F600 takes two units, D83D and
// DE00, so a valid pair must be accepted where the cases below refuse a lone half.
TEST(DumpReader, Utf16WithAByteOrderMarkReadsAsItsText) {
  TCpuidDump utf8, dump;
  std::string error;
  ASSERT_TRUE(Parse(kSeven, &utf8, &error)) << error;
  for (bool big_endian : {false, true}) {
    // CR LF as Windows writes it, and a comment beyond ASCII: Korean and a surrogate pair.
    std::string crlf;
    for (char c : kSeven) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A comment of 4000 characters, 8000 bytes here, is as short as it is in UTF-8.
    const std::u16string comments =
        u"# \uD14C\uC2A4\uD2B8 \U0001F600\r\n#" + std::u16string(4000, u'x') + u"\n";
    ASSERT_TRUE(Parse(Utf16(big_endian, crlf, comments), &dump, &error)) << error;
    // Comparing the formatted texts covers every leaf and register at once.
    EXPECT_EQ(FormatCpuidDump(dump), FormatCpuidDump(utf8)) << big_endian;
  }
}

// A fixture of its own, so that its table and its test stay apart from those of BadDumps.
class BadUtf16Dumps : public testing::TestWithParam<TBadDump> {};

TEST_P(BadUtf16Dumps, FailWithOneClearLine) {
  TCpuidDump dump;
  std::string error;
  EXPECT_FALSE(Parse(GetParam().text, &dump, &error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadUtf16Dumps,
    testing::Values(TBadDump{"OddLength", Utf16(false, kSeven) + "x",
                             "dump.txt: line 8: malformed UTF-16: an odd number of bytes"},
                    TBadDump{"LoneLowSurrogate", Utf16(false, kSeven, u"# \xDC00\n"),
                             "dump.txt: line 2: malformed UTF-16: a lone surrogate"},
                    TBadDump{"HighSurrogateWithoutLow", Utf16(true, kSeven, u"# \xD800x\n"),
                             "dump.txt: line 2: malformed UTF-16: a lone surrogate"},
                    TBadDump{"HighSurrogateAtTheEnd", Utf16(false, kSeven, u"\xD800"),
                             "dump.txt: line 2: malformed UTF-16: a lone surrogate"},
                    TBadDump{"NulCharacter", Utf16(false, kSeven, std::u16string(u"# \0\n", 4)),
                             "dump.txt: line 2: a NUL byte: not a text file"},
                    TBadDump{"NonAsciiInARegisterLine",  // a full-width digit
                             Utf16(true, kSeven, u"   0x00000002 0x00: eax=0x\uFF10\n"),
                             "dump.txt: line 2: malformed register line"},
                    // The bound is the text's, as in UTF-8: 4097 characters, whatever their bytes.
                    TBadDump{"LongLine",
                             Utf16(false, kSeven, u"#" + std::u16string(4096, u'x') + u"\n"),
                             "dump.txt: line 2: longer than any line of a CPUID dump"},
                    TBadDump{"NoMarkNoUtf16", Utf16(false, kSeven).substr(2),
                             "dump.txt: line 1: a NUL byte: not a text file"}),
    [](const testing::TestParamInfo<TBadDump>& info) { return std::string(info.param.name); });

class DumpFiles : public testing::Test {
 protected:
  // A file of each test's own: CTest runs the tests of this fixture in parallel processes.
  std::string Write(const std::string& text) {
    // The name depends on the test alone, so a second Write in the same test replaces the first
    // file and returns the same path.
    const std::string path = testing::TempDir() + "dump_test_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // Binary mode, so that CR and LF reach the file exactly as given.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }
  // GoogleTest builds a new fixture object for each test, so both members start out fresh.
  TCpuidDump dump;
  std::string error;
};

// A file with only blanks and line ends gets the same error as one with no bytes. `empty` and
// `blank` are the same path, so the first file has to be checked before the second is written. For
// a file that cannot be opened, the system's own reason follows the name.
TEST_F(DumpFiles, ErrorsNameTheFile) {
  const std::string empty = Write("");
  EXPECT_FALSE(ReadCpuidDump(empty, &dump, &error));
  EXPECT_EQ(error, empty + ": empty file");
  const std::string blank = Write("\n  \r\n\t\n");
  EXPECT_FALSE(ReadCpuidDump(blank, &dump, &error));
  EXPECT_EQ(error, blank + ": empty file");
  EXPECT_FALSE(ReadCpuidDump("/nonexistent/dump.txt", &dump, &error));
  EXPECT_EQ(error, "/nonexistent/dump.txt: cannot open: No such file or directory");
  EXPECT_FALSE(ReadCpuidDump(testing::TempDir(), &dump, &error));
  EXPECT_EQ(error, testing::TempDir() + ": cannot open: Is a directory");
}

// The other reader tests pass their text directly. This one takes a good dump by way of the disk
// and checks one register from it.
TEST_F(DumpFiles, ReadsAWholeFile) {
  ASSERT_TRUE(ReadCpuidDump(Write(kSeven), &dump, &error)) << error;
  EXPECT_EQ(dump.Leaf(0x80000000).eax, 0x80000028u);
}

}  // namespace
