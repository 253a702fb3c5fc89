// The report picture drawn by the window's own code from recorded processors, with no window and
// no X server, read pixel by pixel; and the form definition it is built from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "picture_checks.h"

namespace {

using namespace picture_checks;

TCpuidDump LoadDump(const std::string& name) {
  TCpuidDump dump;
  std::string error;
  EXPECT_TRUE(ReadCpuidDump(std::string(TEST_DATA_DIR) + "/" + name, &dump, &error)) << error;
  return dump;
}

void CheckPicture(const TShownForm& shown, const TLayout& layout) {
  picture_checks::CheckPicture(shown, layout,
                               [](const std::string& fault) { ADD_FAILURE() << fault; });
}

const TLayout kDesigned = {15, 5, 13};

struct TPictureCase {
  const char* dump;
  size_t lines;
};

class ReportPicture : public testing::TestWithParam<TPictureCase> {};

TEST_P(ReportPicture, LinesSitWhereTheLineWriterPutsThem) {
  const TShownForm shown(LoadDump(GetParam().dump), 96);
  ASSERT_EQ(shown.lines.size(), GetParam().lines);
  EXPECT_EQ(shown.Picture().Width(), 564);
  EXPECT_EQ(shown.Picture().Height(), 540);
  CheckPicture(shown, kDesigned);
}

INSTANTIATE_TEST_SUITE_P(
    RecordedProcessors, ReportPicture,
    testing::Values(TPictureCase{"intel-486dx4.txt", 21},  // FXSR absent: "Not " in yellow
                    TPictureCase{"intel-alderlake-i7-12800hx.txt", 24},  // NULs in the brand
                    TPictureCase{"via-cna-isaiah.txt", 24},              // leading spaces
                    TPictureCase{"amd-ryzen7-6800hs-rembrandt.txt", 24}),
    [](const testing::TestParamInfo<TPictureCase>& info) {
      std::string name = info.param.dump;
      name = name.substr(0, name.find('.'));
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(ReportPicture, FixedPositionsOfTheDesign) {
  const TShownForm shown(LoadDump("intel-486dx4.txt"), 96);
  TCanvas& canvas = shown.Canvas();
  EXPECT_EQ(canvas.TextWidth(""), 0);
  // Line 17's "Not " belongs to the label, so its value starts after it.
  const int label17 = canvas.TextWidth("FXSAVE & FXRSTOR Instructions Not ");
  EXPECT_GT(label17, canvas.TextWidth("FXSAVE & FXRSTOR Instructions "));
  int line = 0;
  EXPECT_EQ(CellAt(shown, kDesigned, 15 + label17 - 1, 5 + 16 * 13, &line), kLabel);
  EXPECT_EQ(line, 17);
  // Line 21 is the last of a short report: nothing below it.
  const int bottom = 5 + 20 * 13 + canvas.TextHeight("0");
  for (int y = bottom; y < 540; ++y)
    for (int x = 0; x < 564; ++x) ASSERT_EQ(shown.Picture().Pixel(x, y), kBlue) << x << "," << y;
}

TEST(ReportPicture, BrandLineStandsAloneAtTheLeftEdge) {
  const TShownForm shown(LoadDump("intel-pentium4-northwood.txt"), 96);
  ASSERT_EQ(shown.lines.size(), 24u);
  const int top = 5 + 23 * 13;  // 304
  int first_ink = -1;
  for (int x = 0; x < 564 && first_ink < 0; ++x)
    for (int y = top; y < top + shown.Canvas().TextHeight("0"); ++y)
      if (shown.Picture().Pixel(x, y) != kBlue) first_ink = x;
  // The value "   - ..." starts at x = 15: its first ink is the hyphen after three spaces.
  EXPECT_EQ(first_ink >= 15 + shown.Canvas().TextWidth("   "), true) << first_ink;
  EXPECT_LT(first_ink, 15 + shown.Canvas().TextWidth("   -"));
}

TEST(ScaledPicture, At120PixelsPerInchLinesKeepApart) {
  const TShownForm shown(LoadDump("amd-epyc-7742-rome.txt"), 120);
  TForm1& form = *shown.form;
  ASSERT_GT(form.ClientWidth, 564) << "the form did not scale";
  EXPECT_EQ(shown.Picture().Width(), form.ClientWidth);
  EXPECT_EQ(shown.Picture().Height(), form.ClientHeight);
  const TLayout scaled = ScaledLayout(shown);
  EXPECT_LE(shown.Canvas().TextHeight("0"), scaled.pitch) << "a line would cover the one above";
  EXPECT_GT(shown.Canvas().TextHeight("0"), 13) << "the canvas font did not grow";
  CheckPicture(shown, scaled);
}

TEST(FormDefinition, HoldsTheDesignedWindow) {
  TForm1 form(nullptr);
  form.LoadDefinition(platform::LoadResource("TFORM1"), 96);
  EXPECT_EQ(Utf16ToUtf8(form.Caption), "마더보드 테스트");
  EXPECT_EQ(form.ClientWidth, 564);
  EXPECT_EQ(form.ClientHeight, 540);
  EXPECT_EQ(form.Left, 0);
  EXPECT_EQ(form.Top, 0);
  EXPECT_EQ(form.Color, clBtnFace);
  EXPECT_EQ(form.Font->Name, "Tahoma");
  EXPECT_EQ(form.Font->Height, -11);
  EXPECT_EQ(form.Font->Color, clWindowText);
  EXPECT_EQ(form.PixelsPerInch, 96);
  EXPECT_EQ(form.TextHeight, 13);
  EXPECT_EQ(form.Position, poDefaultPosOnly);
  EXPECT_TRUE(form.OnShow);
  ASSERT_NE(form.img_info, nullptr);
  EXPECT_EQ(form.img_info->Align, alClient);
  EXPECT_EQ(form.img_info->Width, 564);
  EXPECT_EQ(form.img_info->Height, 540);
  EXPECT_EQ(form.img_info->Picture(), nullptr) << "the picture comes with the first canvas use";
}

struct TBadDefinition {
  const char* name;
  std::string text;
  std::string error;
};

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
