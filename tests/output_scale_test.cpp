// The scale the window is drawn at on Wayland, from what each compositor says of an output.
#include "output_scale.h"

#include <gtest/gtest.h>

namespace {

using platform::wayland::OutputScale120;
using platform::wayland::TOutputFacts;

struct TCase {
  const char* name;
  // In the order the table fills it: whole scale, size in pixels, size as laid out; a layout of 0
  // x 0 means none has been said.
  TOutputFacts output;
  bool fractional;  // the compositor offers fractional scales (and viewports)
  // In 120ths, so that fractional scales stay whole numbers: 2400 pixels laid out as 1600 give
  // 2400 * 120 / 1600 = 180, a scale of 1.5.
  int64_t want;
};

// The rotated case tells sides apart: widths alone, 2400 to 1200, would give 240, while the longer
// sides, 2400 to 1600, give 180.
const TCase kCases[] = {
    {"scale 1", {1, 1920, 1080, 1920, 1080}, true, 120},
    {"whole scale 2, laid out at half its pixels (sway, KWin)",
     {2, 2400, 1800, 1200, 900},
     true,
     240},
    {"1.5 laid out (sway, KWin, Mutter with fractional scaling)",
     {2, 2400, 1800, 1600, 1200},
     true,
     180},
    {"1.25 laid out", {2, 2400, 1800, 1920, 1440}, true, 150},
    {"scale 2 laid out in its own pixels (Mutter without fractional scaling)",
     {2, 2400, 1800, 2400, 1800},
     true,
     240},
    {"no fractional scales offered: the whole scale", {2, 2400, 1800, 1600, 1200}, false, 240},
    {"no layout said yet: the whole scale", {2, 2400, 1800, 0, 0}, true, 240},
    {"rotated: the longer sides compared", {1, 2400, 1800, 1200, 1600}, true, 180},
};

class OutputScale : public testing::TestWithParam<TCase> {};

TEST_P(OutputScale, InHundredTwentieths) {
  const TCase& c = GetParam();
  EXPECT_EQ(OutputScale120(c.output, c.fractional), c.want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Compositors, OutputScale, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& info) {
                           // GoogleTest allows no spaces or punctuation in test names, so the
                           // index from 0 stands in, and the failure message carries the case's
                           // name.
                           return "case" + std::to_string(info.index);
                         });

}  // namespace
