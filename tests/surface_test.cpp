// The Linux picture's text: the glyph copy over bitmaps of every layout FreeType hands out,
// Wine's Tahoma, whose 8-point glyphs are 1-bit strikes, drawn pixel for pixel, and glyphs made
// ahead while fontconfig's configuration is read. Run with a fontconfig configuration of no fonts
// (FONTCONFIG_FILE), so Tahoma comes from Wine's folder.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "freetype/glyphs.h"
#include "platform.h"

namespace {

using platform::TRgb;
using platform::TSurface;

struct TBitmapCase {
  const char* name;
  unsigned char mode;
  unsigned width, rows;
  int pitch;
  std::vector<unsigned char> bytes;  // exactly rows x |pitch|, so a read past it is caught
  bool ok;
  std::vector<unsigned char> coverage;
};

// The case's name, not its bytes, in the test's name.
void PrintTo(const TBitmapCase& c, std::ostream* out) {
  *out << c.name;
}

class GlyphCopy : public testing::TestWithParam<TBitmapCase> {};

TEST_P(GlyphCopy, ReadsEveryLayoutWithinItsBuffer) {
  const TBitmapCase& c = GetParam();
  std::vector<unsigned char> bytes = c.bytes;
  FT_Bitmap bitmap = {};
  bitmap.pixel_mode = c.mode;
  bitmap.width = c.width;
  bitmap.rows = c.rows;
  bitmap.pitch = c.pitch;
  bitmap.num_grays = c.mode == FT_PIXEL_MODE_GRAY ? 256 : 0;
  bitmap.buffer = bytes.empty() ? nullptr : bytes.data();
  std::vector<unsigned char> coverage = {1, 2, 3};
  EXPECT_EQ(platform::freetype::GlyphCoverage(bitmap, &coverage), c.ok);
  EXPECT_EQ(coverage, c.coverage);
}

constexpr unsigned char X = 255;
const std::vector<unsigned char> kMono10x2 = {X, 0, X, 0, 0, 0, 0, 0, 0, X,  //
                                              0, X, X, X, X, X, X, X, X, 0};

INSTANTIATE_TEST_SUITE_P(
    Table, GlyphCopy,
    testing::Values(
        TBitmapCase{
            "Mono", FT_PIXEL_MODE_MONO, 10, 2, 2, {0xA0, 0x40, 0x7F, 0x80}, true, kMono10x2},
        // Rows stored bottom up: the buffer starts with the last row.
        TBitmapCase{"MonoUpwards",
                    FT_PIXEL_MODE_MONO,
                    10,
                    2,
                    -2,
                    {0x7F, 0x80, 0xA0, 0x40},
                    true,
                    kMono10x2},
        TBitmapCase{"MonoPadded",
                    FT_PIXEL_MODE_MONO,
                    10,
                    2,
                    4,
                    {0xA0, 0x7F, 0xFF, 0xFF, 0x7F, 0xBF, 0xFF, 0xFF},
                    true,
                    kMono10x2},
        TBitmapCase{"Grey2", FT_PIXEL_MODE_GRAY2, 3, 1, 1, {0x1B}, true, {0, 85, 170}},
        TBitmapCase{"Grey4", FT_PIXEL_MODE_GRAY4, 3, 1, 2, {0x0F, 0x8F}, true, {0, 255, 136}},
        TBitmapCase{
            "Grey8", FT_PIXEL_MODE_GRAY, 2, 2, -3, {7, 8, 9, 0, 128, 9}, true, {0, 128, 7, 8}},
        TBitmapCase{"BgraAlpha", FT_PIXEL_MODE_BGRA, 1, 1, 4, {1, 2, 3, 200}, true, {200}},
        TBitmapCase{"PitchShortOfTheRow", FT_PIXEL_MODE_MONO, 10, 2, 1, {0xFF, 0xFF}, false, {}},
        TBitmapCase{"UnknownMode", FT_PIXEL_MODE_LCD, 1, 1, 3, {1, 2, 3}, false, {}},
        TBitmapCase{"Empty", FT_PIXEL_MODE_MONO, 0, 0, 0, {}, true, {}}),
    [](const testing::TestParamInfo<TBitmapCase>& info) { return std::string(info.param.name); });

constexpr TRgb kBlue = 0x0000FF, kWhite = 0xFFFFFF;
const char kTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";

bool InAny(const std::vector<platform::TRect>& boxes, int x, int y) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const platform::TRect& b) {
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
  });
}

// The strike FreeType holds for `c` at `em` pixels, as rows of 0/1.
std::vector<std::vector<int>> Strike(char c, int em, int* left, int* top) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<std::vector<int>> bits;
  if (FT_Init_FreeType(&library) != 0) return bits;
  if (FT_New_Face(library, kTahoma, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, em) == 0 &&
      FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_BITMAP) {
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned y = 0; y < b.rows; ++y) {
      bits.emplace_back();
      for (unsigned x = 0; x < b.width; ++x)
        bits.back().push_back(b.buffer[y * b.pitch + x / 8] >> (7 - x % 8) & 1);
    }
    *left = face->glyph->bitmap_left;
    *top = face->glyph->bitmap_top;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return bits;
}

struct TStrikeCase {
  int ppi, em, height;
};

void PrintTo(const TStrikeCase& c, std::ostream* out) {
  *out << c.ppi << " ppi";
}

class TahomaStrikes : public testing::TestWithParam<TStrikeCase> {};

// 8 points at 96, 120 and 144 pixels per inch are 11, 13 and 16 pixels: each glyph is the
// face's own strike, unsmoothed, at the pen that the text widths give.
TEST_P(TahomaStrikes, AreDrawnBitForBit) {
  if (access(kTahoma, R_OK) != 0) GTEST_SKIP() << "needs fonts-wine";
  const TStrikeCase& c = GetParam();
  TSurface surface(120, 40, c.ppi);
  surface.FillRect({0, 0, 120, 40}, kBlue);
  const std::string text = "0Ag%";
  surface.TextOut(3, 4, text, kWhite, kBlue);
  ASSERT_EQ(surface.TextHeight(), c.height);
  const int ascent = (2049 * c.em + 1024) / 2048;  // the OS/2 Windows ascent, scaled
  std::vector<int> ink(120 * 40, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    int left = 0, top = 0;
    const auto bits = Strike(text[i], c.em, &left, &top);
    ASSERT_FALSE(bits.empty()) << "no strike for " << text[i];
    const int pen = 3 + surface.TextWidth(text.substr(0, i));
    for (size_t y = 0; y < bits.size(); ++y)
      for (size_t x = 0; x < bits[y].size(); ++x)
        if (bits[y][x]) ink[(4 + ascent - top + y) * 120 + pen + left + x] = 1;
  }
  int wrong = 0;
  for (int i = 0; i < 120 * 40; ++i) wrong += surface.Pixels()[i] != (ink[i] ? kWhite : kBlue);
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TahomaStrikes,
                         testing::Values(TStrikeCase{96, 11, 13}, TStrikeCase{120, 13, 16},
                                         TStrikeCase{144, 16, 19}),
                         [](const testing::TestParamInfo<TStrikeCase>& info) {
                           return "At" + std::to_string(info.param.ppi);
                         });

// A window sends only the boxes the picture says it drew in and fills the rest with its
// background, so whatever was drawn, every pixel outside them must be that background: after
// text on the background (whose cells leave no box), over other colours, after a fill in the
// background over earlier drawing, after more boxes than are kept apart, and after a whole fill.
struct TDrawingCase {
  const char* name;
  std::function<void(TSurface&)> draw;
};
void PrintTo(const TDrawingCase& c, std::ostream* os) {
  *os << c.name;
}
class DrawnBoxes : public testing::TestWithParam<TDrawingCase> {};

TEST_P(DrawnBoxes, HoldEveryPixelNotTheBackground) {
  constexpr int kW = 160, kH = 60;
  TSurface surface(kW, kH, 96);
  GetParam().draw(surface);
  const std::vector<platform::TRect> boxes = surface.DrawnBoxes();
  int outside = 0, inked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const TRgb p = surface.Pixels()[y * kW + x];
      inked += p != surface.Background();
      outside += !InAny(boxes, x, y) && p != surface.Background();
    }
  EXPECT_GT(inked, 0) << "the case draws nothing to show";
  EXPECT_EQ(outside, 0);
}

const auto kLines = [](TSurface& s) {
  s.FillRect({0, 0, 160, 60}, kBlue);
  s.TextOut(2, 1, "- Vendor: ", 0xFFFF00, kBlue);
  s.TextOut(2 + s.TextWidth("- Vendor: "), 1, "GenuineIntel", kWhite, kBlue);
  s.TextOut(-3, 14, "Family: 15 (jpgq)", kWhite, kBlue);
  s.TextOut(150, 50, "Off the edge", kWhite, kBlue);
};
INSTANTIATE_TEST_SUITE_P(
    Drawings, DrawnBoxes,
    testing::Values(TDrawingCase{"LinesOnTheBackground", kLines},
                    TDrawingCase{"NeverFilledWhole",
                                 [](TSurface& s) { s.TextOut(5, 5, "Model: 2", kWhite, kBlue); }},
                    TDrawingCase{"TextOnItsOwnCellColour",
                                 [](TSurface& s) {
                                   s.FillRect({0, 0, 160, 60}, kBlue);
                                   s.TextOut(5, 5, "Stepping: 9", kWhite, 0x808080);
                                 }},
                    TDrawingCase{"BackgroundOverEarlierDrawing",
                                 [](TSurface& s) {
                                   kLines(s);
                                   s.FillRect({0, 0, 80, 30}, kBlue);
                                   s.FillRect({100, 20, 140, 40}, 0xFF0000);
                                   s.FillRect({120, 30, 130, 35}, kBlue);
                                 }},
                    TDrawingCase{
                        "MoreBoxesThanKeptApart",
                        [](TSurface& s) {
                          s.FillRect({0, 0, 160, 60}, kBlue);
                          for (int i = 0; i < 150; ++i)
                            s.FillRect({i, (i * 7) % 59, i + 1, (i * 7) % 59 + 1}, 0x00FF00);
                        }},
                    TDrawingCase{"FilledWholeAfterDrawing",
                                 [](TSurface& s) {
                                   kLines(s);
                                   s.FillRect({0, 0, 160, 60}, 0x123456);
                                   s.TextOut(40, 20, "Cache", kWhite, 0x123456);
                                 }}),
    [](const testing::TestParamInfo<TDrawingCase>& info) { return std::string(info.param.name); });

// Every byte at every kind of size (strikes, outlines unsmoothed at 14 pixels, smoothed at 21),
// also where the text runs off the picture: ink only in the text's cell, in blends of the two
// colours, and smoothing only where the face asks for it; outside the boxes the picture says
// it drew in, only the colour it was filled with, which is all a window sends of it.
TEST(TahomaText, StaysInItsCellAtEverySize) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (int ppi : {96, 126, 144, 192}) {
    constexpr int kW = 90, kH = 40;
    constexpr TRgb kOutside = 0x123456;
    for (const auto& [x, y] : {std::pair{2, 3}, {-7, -5}, {kW - 4, kH - 6}}) {
      TSurface surface(kW, kH, ppi);
      surface.FillRect({0, 0, kW, kH}, kOutside);
      surface.TextOut(x, y, all, kWhite, kBlue);
      const int right = x + surface.TextWidth(all), bottom = y + surface.TextHeight();
      const std::vector<platform::TRect> boxes = surface.DrawnBoxes();
      EXPECT_EQ(surface.Background(), kOutside);
      int outside = 0, foreign = 0, smoothed = 0, undrawn = 0;
      for (int py = 0; py < kH; ++py)
        for (int px = 0; px < kW; ++px) {
          const TRgb p = surface.Pixels()[py * kW + px];
          const bool in = px >= x && px < right && py >= y && py < bottom;
          const int r = p >> 16, g = (p >> 8) & 0xFF;
          outside += !in && p != kOutside;
          undrawn += !InAny(boxes, px, py) && p != kOutside;
          foreign += in && (r != g || (p & 0xFF) != 0xFF);
          smoothed += in && r > 0 && r < 255;
        }
      EXPECT_EQ(outside, 0) << ppi << " ppi at " << x << "," << y;
      EXPECT_EQ(foreign, 0) << ppi << " ppi at " << x << "," << y;
      EXPECT_EQ(undrawn, 0) << ppi << " ppi at " << x << "," << y;
      if (x == 2) {
        EXPECT_EQ(smoothed > 0, ppi == 192) << ppi << " ppi";
      }
    }
  }
}

// Glyphs made ahead, before fontconfig has said how to render the face, are the glyphs of a font
// made afterwards, whatever the rules say: kept where they give the rendering guessed, made again
// where they do not. `differs`: the rules surely change Tahoma's glyphs at that size (a strike
// for an outline, grey for 1-bit), so that keeping the early ones would show.
struct TRulesCase {
  const char* name;
  const char* edit;  // what a <match target="font"> sets, or nothing
  int em;
  bool differs;
};

void PrintTo(const TRulesCase& c, std::ostream* out) {
  *out << c.name;
}

class RehearsedGlyphs : public testing::TestWithParam<TRulesCase> {};

// The configuration of the test's fonts (none), with that one rule, made current.
void UseRules(const char* edit) {
  const char* fonts = std::getenv("FONTCONFIG_FILE");
  ASSERT_NE(fonts, nullptr) << "needs FONTCONFIG_FILE, the test's fonts, as CTest sets it";
  const std::string xml =
      std::string("<fontconfig><include ignore_missing=\"yes\">") + fonts + "</include>" +
      (*edit != '\0' ? std::string("<match target=\"font\">") + edit + "</match>" : "") +
      "</fontconfig>";
  FcConfig* config = FcConfigCreate();
  ASSERT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                             FcTrue));
  ASSERT_TRUE(FcConfigBuildFonts(config));
  ASSERT_TRUE(FcConfigSetCurrent(config));
  FcConfigDestroy(config);
}

std::vector<std::string> Glyphs(platform::freetype::TFont& font) {
  std::vector<std::string> glyphs;
  for (int b = 0; b < 256; ++b) {
    const auto& g = font.Glyph(static_cast<unsigned char>(b));
    glyphs.push_back(std::to_string(g.advance) + " " + std::to_string(g.left) + " " +
                     std::to_string(g.top) + " " + std::to_string(g.width) + "x" +
                     std::to_string(g.rows) + " " +
                     std::string(g.coverage.begin(), g.coverage.end()));
  }
  return glyphs;
}

TEST_P(RehearsedGlyphs, AreTheGlyphsTheRulesGive) {
  if (access(kTahoma, R_OK) != 0) GTEST_SKIP() << "needs fonts-wine";
  const TRulesCase& c = GetParam();
  const platform::freetype::TFaceFile tahoma{kTahoma, 0, "Tahoma", false};
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  UseRules("");
  platform::freetype::TFont usual_font(tahoma, c.em);
  const auto usual = Glyphs(usual_font);
  UseRules(c.edit);
  platform::freetype::TFont ahead(tahoma, c.em), after(tahoma, c.em);
  ahead.Rehearse(all, [] { return true; });
  const auto expected = Glyphs(after);
  EXPECT_TRUE(Glyphs(ahead) == expected);
  if (c.differs) {
    EXPECT_FALSE(usual == expected) << "the rule changes nothing: a weak case";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RehearsedGlyphs,
    testing::Values(
        TRulesCase{"NoRules", "", 11, false}, TRulesCase{"NoRulesSmoothed", "", 21, false},
        TRulesCase{"NoBitmaps",
                   "<edit name=\"embeddedbitmap\" mode=\"assign\"><bool>false</bool></edit>", 11,
                   true},
        TRulesCase{"NoAntialias",
                   "<edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>", 21, true},
        TRulesCase{"NoHinting", "<edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>",
                   21, false},
        TRulesCase{"FullHinting",
                   "<edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const></edit>", 21,
                   false},
        TRulesCase{"Autohint", "<edit name=\"autohint\" mode=\"assign\"><bool>true</bool></edit>",
                   21, false}),
    [](const testing::TestParamInfo<TRulesCase>& info) { return info.param.name; });

}  // namespace
