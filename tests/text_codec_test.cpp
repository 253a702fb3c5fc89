// The program's one UTF-8/UTF-16 codec (cpu/text_codec.h), both ways: what the form layer, the
// backends, the dump reader and the Windows programs all convert through.
#include "text_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "text_escape.h"

namespace {

// Which ways a case holds: both (valid text), or only from the side where it is malformed.
enum class TWay { kBoth, kFromUtf16, kFromUtf8 };

struct TCodecCase {
  const char* name;
  TWay way;
  std::u16string utf16;
  std::string utf8;
  // kFromUtf16: the UTF-8 of the text with each lone surrogate as U+FFFD.
  std::string replaced = {};
};

// The case's name, not its bytes, in the test's name.
void PrintTo(const TCodecCase& c, std::ostream* out) {
  *out << c.name;
}

// UTF-16 units in hex, so that a failure shows which units differ.
std::string Units(const std::u16string& text) {
  std::string out;
  char unit[8];
  for (char16_t u : text) {
    std::snprintf(unit, sizeof unit, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(u));
    out += unit;
  }
  return out;
}

class TextCodec : public testing::TestWithParam<TCodecCase> {};

TEST_P(TextCodec, ConvertsEachWayItHolds) {
  const TCodecCase& c = GetParam();
  if (c.way != TWay::kFromUtf8) {
    EXPECT_EQ(Escaped(Utf16ToUtf8(c.utf16)), Escaped(c.utf8)) << "UTF-16 to UTF-8";
    EXPECT_EQ(Escaped(Utf16ToUtf8(c.utf16, TLoneSurrogate::kReplaced)),
              Escaped(c.way == TWay::kBoth ? c.utf8 : c.replaced))
        << "UTF-16 to UTF-8, lone surrogates replaced";
  }
  // The three bytes a lone surrogate stands as are not UTF-8 either: read back, they fail.
  bool valid = c.way != TWay::kBoth;  // the wrong answer, so that the codec must give its own
  const std::u16string back = Utf8ToUtf16(c.utf8, &valid);
  EXPECT_EQ(valid, c.way == TWay::kBoth) << "UTF-8 " << Escaped(c.utf8) << " taken as valid";
  if (c.way != TWay::kFromUtf16) {
    EXPECT_EQ(Units(back), Units(c.utf16)) << "UTF-8 to UTF-16";
  }
}

const std::u16string kFffd = u"\uFFFD";

INSTANTIATE_TEST_SUITE_P(
    Table, TextCodec,
    testing::Values(
        TCodecCase{"Empty", TWay::kBoth, u"", ""},
        TCodecCase{"Ascii", TWay::kBoth, u"Tahoma", "Tahoma"},
        TCodecCase{"Nul", TWay::kBoth, std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        TCodecCase{"TwoBytes", TWay::kBoth, u"\u00e9\u07ff", "\xc3\xa9\xdf\xbf"},
        TCodecCase{"ThreeBytes", TWay::kBoth, u"\u0800\ub9c8\uffff",
                   "\xe0\xa0\x80\xeb\xa7\x88\xef\xbf\xbf"},
        // The window's title.
        TCodecCase{"Hangul", TWay::kBoth, u"\ub9c8\ub354\ubcf4\ub4dc \ud14c\uc2a4\ud2b8",
                   "\xeb\xa7\x88\xeb\x8d\x94\xeb\xb3\xb4\xeb\x93\x9c "
                   "\xed\x85\x8c\xec\x8a\xa4\xed\x8a\xb8"},
        TCodecCase{"SurrogatePair", TWay::kBoth, u"\U0001F600", "\xf0\x9f\x98\x80"},
        TCodecCase{"FirstAndLastPairs", TWay::kBoth, u"\U00010000\U0010FFFF",
                   "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
        // Unpaired halves stand as they are, three bytes each, and take nothing from their
        // neighbours; replaced, each is one U+FFFD.
        TCodecCase{"LoneHigh", TWay::kFromUtf16, std::u16string{0xD83D, u'x'}, "\xed\xa0\xbdx",
                   "\xef\xbf\xbdx"},
        TCodecCase{"LoneLow", TWay::kFromUtf16, std::u16string{0xDE00, 0xD83D},
                   "\xed\xb8\x80\xed\xa0\xbd", "\xef\xbf\xbd\xef\xbf\xbd"},
        TCodecCase{"LowBeforeHigh", TWay::kFromUtf16, std::u16string{u'a', 0xDC00, 0xD800, u'b'},
                   "a\xed\xb0\x80\xed\xa0\x80"
                   "b",
                   "a\xef\xbf\xbd\xef\xbf\xbd"
                   "b"},
        // Bytes that are not UTF-8: one U+FFFD for each start of a sequence they make.
        TCodecCase{"StrayContinuation", TWay::kFromUtf8, u"a" + kFffd + u"b",
                   "a\x80"
                   "b"},
        TCodecCase{"OverlongTwoBytes", TWay::kFromUtf8, kFffd + kFffd, "\xc0\xaf"},
        TCodecCase{"OverlongThreeBytes", TWay::kFromUtf8, kFffd + kFffd + kFffd, "\xe0\x80\xaf"},
        TCodecCase{"OverlongFourBytes", TWay::kFromUtf8, kFffd + kFffd + kFffd + kFffd,
                   "\xf0\x80\x80\xaf"},
        TCodecCase{"EncodedSurrogate", TWay::kFromUtf8, kFffd + kFffd + kFffd, "\xed\xa0\x80"},
        TCodecCase{"AboveU10FFFF", TWay::kFromUtf8, kFffd + kFffd + kFffd + kFffd,
                   "\xf4\x90\x80\x80"},
        TCodecCase{"NoSuchLeadByte", TWay::kFromUtf8, kFffd + u"a",
                   "\xff"
                   "a"},
        TCodecCase{"CutShortAtTheEnd", TWay::kFromUtf8, u"a" + kFffd, "a\xe2\x82"},
        TCodecCase{"CutShortBeforeAscii", TWay::kFromUtf8, kFffd + u"A",
                   "\xf0\x9f\x98"
                   "A"},
        TCodecCase{"CutShortBeforeALead", TWay::kFromUtf8, kFffd + u"\u00e9", "\xe2\xc3\xa9"}),
    [](const testing::TestParamInfo<TCodecCase>& info) { return std::string(info.param.name); });

}  // namespace
