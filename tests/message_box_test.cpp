// The message box of the Linux display systems, laid out and drawn with no display, read back
// pixel by pixel: at each resolution the button keeps Windows' 75 x 23 scaled, "OK" sits inside
// it, the text stays above it, and the box grows with the text.
#include "linux/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>

namespace {

using platform::TRect;
using platform::TRgb;
namespace message_box = platform::message_box;

struct TResolution {
  int ppi;
  int button_width, button_height;  // 75 x 23 at 96, rounded to the nearest
};
constexpr TResolution kResolutions[] = {
    {96, 75, 23}, {120, 94, 29}, {144, 113, 35}, {192, 150, 46}};

struct TText {
  const char* name;
  const char* text;
};
// The throwing program's (tests/throwing_query.cpp), and one of several lines, one of them empty
// and one longer than the least width of a box.
constexpr TText kTexts[] = {
    {"short", "CPUID leaf 3 could not be read"},
    {"long",
     "The report could not be read from the processor.\n"
     "Leaf 3, the serial number, failed while the window was being shown, after the "
     "vendor's two lines.\n\nThe window shows what was drawn before."},
};

void PrintTo(const TResolution& r, std::ostream* out) {
  *out << r.ppi;
}
void PrintTo(const TText& t, std::ostream* out) {
  *out << t.name;
}

int Scaled(int length, int ppi) {
  return length * ppi / 96;
}

// The box of the pixels within `area` that are none of the box's greys: ink. Empty (left >
// right) where there is none.
TRect InkBox(const platform::TSurface& picture, const TRect& area) {
  TRect ink = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, picture.Height()); ++y)
    for (int x = std::max(area.left, 0); x < std::min(area.right, picture.Width()); ++x) {
      const TRgb p = picture.Pixels()[y * picture.Width() + x];
      if (p == platform::kButtonFace || p == message_box::kButtonFill ||
          p == message_box::kButtonBorder)
        continue;
      ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
             std::max(ink.bottom, y + 1)};
    }
  return ink;
}

bool Empty(const TRect& r) {
  return r.left >= r.right;
}

class MessageBoxLayout : public testing::TestWithParam<std::tuple<TResolution, TText>> {
 protected:
  const TResolution& resolution = std::get<0>(GetParam());
  const message_box::TPicture box{std::get<1>(GetParam()).text, resolution.ppi};
  const message_box::TLayout& layout = box.Layout();
  const platform::TSurface& picture = box.Surface();
};

TEST_P(MessageBoxLayout, ButtonIsWindowsSizeScaledWithItsWholeBorder) {
  const TRect& b = layout.button;
  EXPECT_EQ(b.right - b.left, resolution.button_width);
  EXPECT_EQ(b.bottom - b.top, resolution.button_height);
  EXPECT_GE(b.left, 0);
  EXPECT_LE(b.right, picture.Width());
  EXPECT_LT(b.bottom, picture.Height());
  // Every pixel of the border ring is the border's grey: nothing drawn over it.
  int wrong = 0;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      const bool ring = x < b.left + layout.border || x >= b.right - layout.border ||
                        y < b.top + layout.border || y >= b.bottom - layout.border;
      wrong += ring && picture.Pixels()[y * picture.Width() + x] != message_box::kButtonBorder;
    }
  EXPECT_EQ(wrong, 0) << "pixels of the border not its grey";
}

TEST_P(MessageBoxLayout, OkIsCentredInsideTheButtonWithRoomAround) {
  const TRect& b = layout.button;
  // Below the text's lines, all ink is "OK"'s, wherever it went.
  const int text_bottom = layout.text_top + layout.line_height * int(layout.lines.size());
  const TRect ok = InkBox(picture, {0, text_bottom, picture.Width(), picture.Height()});
  ASSERT_FALSE(Empty(ok)) << "no ink for OK";
  const int room = layout.border + Scaled(3, resolution.ppi);
  EXPECT_GE(ok.left, b.left + room);
  EXPECT_LE(ok.right, b.right - room);
  EXPECT_GE(ok.top, b.top + room);
  EXPECT_LE(ok.bottom, b.bottom - room);
  const int off = Scaled(2, resolution.ppi);
  EXPECT_NEAR((ok.left + ok.right) / 2.0, (b.left + b.right) / 2.0, off);
  EXPECT_NEAR((ok.top + ok.bottom) / 2.0, (b.top + b.bottom) / 2.0, off);
}

TEST_P(MessageBoxLayout, EveryLineIsDrawnAboveTheButtonWithinTheMargins) {
  const TRect& b = layout.button;
  const std::string_view given = std::get<1>(GetParam()).text;
  ASSERT_EQ(layout.lines.size(), std::count(given.begin(), given.end(), '\n') + 1u);
  const TRect text = InkBox(picture, {0, 0, picture.Width(), b.top});
  ASSERT_FALSE(Empty(text)) << "no text";
  EXPECT_GE(text.left, layout.text_left);
  EXPECT_LE(text.right, picture.Width() - layout.text_left) << "past the right margin";
  EXPECT_GE(text.top, layout.text_top);
  EXPECT_LE(text.bottom, b.top - Scaled(7, resolution.ppi)) << "too close to the button";
  // Each line in its own band: none lost, none over another.
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const int top = layout.text_top + static_cast<int>(i) * layout.line_height;
    const TRect ink = InkBox(picture, {0, top, picture.Width(), top + layout.line_height});
    EXPECT_EQ(Empty(ink), layout.lines[i].empty()) << "line " << i + 1;
  }
}

std::string CaseName(const testing::TestParamInfo<MessageBoxLayout::ParamType>& info) {
  return std::to_string(std::get<0>(info.param).ppi) + "ppi_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(ResolutionsAndTexts, MessageBoxLayout,
                         testing::Combine(testing::ValuesIn(kResolutions),
                                          testing::ValuesIn(kTexts)),
                         CaseName);

class MessageBoxSize : public testing::TestWithParam<TResolution> {};

// More lines make a taller box by their cells; a longer line, a wider one. The short text's box
// keeps its least width, which scales too.
TEST_P(MessageBoxSize, GrowsWithTheText) {
  const int ppi = GetParam().ppi;
  const message_box::TLayout one = message_box::LayOut(kTexts[0].text, ppi);
  const message_box::TLayout more = message_box::LayOut(kTexts[1].text, ppi);
  EXPECT_EQ(more.height - one.height,
            static_cast<int>(more.lines.size() - one.lines.size()) * one.line_height);
  EXPECT_GT(more.width, one.width);
  EXPECT_GE(one.width, Scaled(220, ppi));
}

INSTANTIATE_TEST_SUITE_P(Resolutions, MessageBoxSize, testing::ValuesIn(kResolutions),
                         [](const testing::TestParamInfo<TResolution>& info) {
                           return std::to_string(info.param.ppi) + "ppi";
                         });

// A higher resolution, a larger box, never a smaller one.
TEST(MessageBoxResolution, MakesALargerBoxTheHigherItIs) {
  for (const TText& t : kTexts) {
    message_box::TLayout last;
    for (const TResolution& r : kResolutions) {
      const message_box::TLayout box = message_box::LayOut(t.text, r.ppi);
      EXPECT_GT(box.width, last.width) << t.name << " at " << r.ppi;
      EXPECT_GT(box.height, last.height) << t.name << " at " << r.ppi;
      last = box;
    }
  }
}

}  // namespace
