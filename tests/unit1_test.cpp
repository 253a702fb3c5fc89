// The report window TForm1 (Unit1.cpp) with no window and no X server: its picture drawn from
// recorded processors, read pixel by pixel (the cases of picture_checks.h), and the text it
// offers to copy.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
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

// What a screen reader reads: the copied lines that have text, in order, each with a cell that
// holds every pixel of its ink, one below the other.
class ReadLines : public testing::TestWithParam<TPictureCase> {};

TEST_P(ReadLines, AreTheCopiedLinesOverTheirInk) {
  const TShownForm shown(LoadDump(GetParam().dump), GetParam().ppi);
  const std::vector<platform::TAccessibleLine> lines = shown.form->AccessibleLines();
  std::vector<std::string> copied;
  std::istringstream text(shown.form->ClipboardText());
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) copied.push_back(line);
  ASSERT_EQ(lines.size(), copied.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k].text, copied[k]) << "line " << k;
    if (k > 0) {
      EXPECT_GE(lines[k].cell.top, lines[k - 1].cell.bottom) << "line " << k;
    }
  }
  const TBitmap& picture = shown.Picture();
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      if (picture.Pixel(x, y) == kBlue) continue;
      bool inside = false;
      for (const auto& line : lines)
        inside = inside || (x >= line.cell.left && x < line.cell.right && y >= line.cell.top &&
                            y < line.cell.bottom);
      ASSERT_TRUE(inside) << "ink at (" << x << ", " << y << ") is in no line's cell";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadLines, testing::ValuesIn(kPictureCases),
                         [](const testing::TestParamInfo<TPictureCase>& info) {
                           return DumpTestName(info.param.dump) + "_at" +
                                  std::to_string(info.param.ppi);
                         });

}  // namespace
