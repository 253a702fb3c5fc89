// The UTF-16 to UTF-8 conversion (ui/utf8.h) that the form layer and the backends share.
#include "utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TUtf8Case {
  const char* name;
  std::u16string text;
  std::string utf8;
};

// The case's name, not its bytes, in the test's name.
void PrintTo(const TUtf8Case& c, std::ostream* out) {
  *out << c.name;
}

class Utf16ToUtf8Test : public testing::TestWithParam<TUtf8Case> {};

TEST_P(Utf16ToUtf8Test, WritesEachCharacter) {
  EXPECT_EQ(Utf16ToUtf8(GetParam().text), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, Utf16ToUtf8Test,
    testing::Values(TUtf8Case{"Ascii", u"Tahoma", "Tahoma"},
                    TUtf8Case{"Nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
                    TUtf8Case{"TwoBytes", u"\u00e9\u07ff", "\xc3\xa9\xdf\xbf"},
                    TUtf8Case{"ThreeBytes", u"\ub9c8\uffff", "\xeb\xa7\x88\xef\xbf\xbf"},
                    TUtf8Case{"SurrogatePair", u"\U0001F600", "\xf0\x9f\x98\x80"},
                    // Unpaired halves stand as they are, three bytes each, and take nothing
                    // from their neighbours.
                    TUtf8Case{"LoneHigh", std::u16string{0xD83D, u'x'}, "\xed\xa0\xbdx"},
                    TUtf8Case{"LoneLow", std::u16string{0xDE00, 0xD83D},
                              "\xed\xb8\x80\xed\xa0\xbd"}),
    [](const testing::TestParamInfo<TUtf8Case>& info) { return std::string(info.param.name); });

}  // namespace
