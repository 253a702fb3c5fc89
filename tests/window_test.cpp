// The report picture drawn by the window's own code from recorded processors, with no window and
// no X server, read pixel by pixel (the cases of picture_checks.h); the text it offers to copy;
// and the form definition it is built from.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "picture_checks.h"
#include "test_data.h"

namespace picture_checks {
void PrintTo(const TPictureCase& c, std::ostream* os) {
  *os << c.dump << " at " << c.ppi;
}
}  // namespace picture_checks

namespace {

using namespace picture_checks;

class ReportPicture : public testing::TestWithParam<TPictureCase> {};

TEST_P(ReportPicture, EveryPixelIsWhereTheLineWriterPutsIt) {
  const TShownForm shown(LoadDump(GetParam().dump), GetParam().ppi);
  CheckCase(shown, GetParam(), [](const std::string& fault) { ADD_FAILURE() << fault; });
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportPicture, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<TPictureCase>& info) {
                           return DumpTestName(info.param.dump) + "_at" +
                                  std::to_string(info.param.ppi);
                         });

TEST(BrandLine, StandsAloneAtTheLeftEdge) {
  const TShownForm shown(LoadDump("intel-pentium4-northwood.txt"), 96);
  ASSERT_EQ(shown.lines.size(), 24u);
  const int top = 5 + 23 * 13;  // 304
  int first_ink = -1;
  for (int x = 0; x < 564 && first_ink < 0; ++x)
    for (int y = top; y < top + shown.Canvas().TextHeight("0"); ++y)
      if (shown.Picture().Pixel(x, y) != kBlue) first_ink = x;
  // The value "   - ..." starts at x = 15: its first ink is the hyphen after three spaces.
  EXPECT_GE(first_ink, 15 + shown.Canvas().TextWidth("   "));
  EXPECT_LT(first_ink, 15 + shown.Canvas().TextWidth("   -"));
}

// What Ctrl+C copies is the text twin's report of the same processor: cpureport --fields without
// the TAB between label and value (no other TAB survives the escapes).
class CopiedText : public testing::TestWithParam<std::string> {};

TEST_P(CopiedText, IsWhatCpureportPrints) {
  std::ifstream in(DataPath(GetParam().substr(0, GetParam().find('.')) + ".fields"));
  std::string expected, line;
  while (std::getline(in, line)) expected += line.erase(line.find('\t'), 1) + "\n";
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(TShownForm(LoadDump(GetParam()), 96).form->ClipboardText(), expected);
}

INSTANTIATE_TEST_SUITE_P(Recorded, CopiedText, testing::ValuesIn(RecordedDumps()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return DumpTestName(info.param);
                         });

// The definition the program is built from is the file in the tree, so that a value changed there
// reaches the pictures and windows the tests check.
TEST(FormDefinition, CompiledInIsTheFileUnit1Dfm) {
  std::ifstream in(UNIT1_DFM, std::ios::binary);
  ASSERT_TRUE(in) << UNIT1_DFM << " cannot be read";
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(platform::LoadResource("TFORM1"), file);
}

struct TBadDefinition {
  const char* name;
  std::string text;
  std::string error;
};

void PrintTo(const TBadDefinition& c, std::ostream* os) {
  *os << c.name;
}

class BadDefinitions : public testing::TestWithParam<TBadDefinition> {};

TEST_P(BadDefinitions, AreRefusedWithTheLine) {
  TForm1 form(nullptr);
  try {
    form.LoadDefinition(GetParam().text, 96);
    ADD_FAILURE() << "accepted";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().error);
  }
}

const std::string kHead = "object Form1: TForm1\n  ClientWidth = 564\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BadDefinitions,
    testing::Values(TBadDefinition{"NoEnd", kHead, "line 3: 'end' missing"},
                    TBadDefinition{"NoEquals", kHead + "  ClientHeight 540\nend\n",
                                   "line 3: '=' expected after ClientHeight"},
                    TBadDefinition{"UnterminatedString", kHead + "  Caption = 'abc\nend\n",
                                   "line 3: unterminated string"},
                    TBadDefinition{"CodeTooLarge", kHead + "  Caption = #65536\nend\n",
                                   "line 3: #code of 0 to 65535 expected"},
                    TBadDefinition{"UnknownProperty", kHead + "  Colour = clBlue\nend\n",
                                   "line 3: unknown property Colour"},
                    TBadDefinition{"UnknownHandler", kHead + "  OnShow = FormHide\nend\n",
                                   "line 3: no published method FormHide"},
                    TBadDefinition{
                        "UnknownComponent",
                        kHead + "  object img_other: TImage\n    Align = alClient\n  end\nend\n",
                        "line 3: no published TImage img_other"},
                    TBadDefinition{"NumberForString", kHead + "  Font.Name = 12\nend\n",
                                   "line 3: Font.Name takes a string"},
                    TBadDefinition{"TextAfterEnd", kHead + "end\nobject\n",
                                   "line 4: text after the last 'end'"}),
    [](const testing::TestParamInfo<TBadDefinition>& info) {
      return std::string(info.param.name);
    });

}  // namespace
