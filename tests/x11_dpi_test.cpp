// The Xft.dpi resource's value as the X11 backend reads it: plain decimal numbers only, rounded,
// within what a screen has; anything else is the default 96.
#include "x11/x11_dpi.h"

#include <gtest/gtest.h>

namespace {

struct TDpiCase {
  const char* value;
  int dpi;
};

TEST(XftDpi, PlainNumbersOnly) {
  const TDpiCase cases[] = {
      {"120", 120},
      {"120.5", 121},
      {"120.4", 120},
      {" 144\t", 144},
      {"96", 96},
      {"24", 24},
      {"960", 960},
      {"23", 96},
      {"961", 96},
      {"", 96},
      {"  ", 96},
      {"abc", 96},
      {"120x", 96},
      {"x120", 96},
      {"1.2.3", 96},
      {"-120", 96},
      {"+120", 96},
      {"12e1", 96},
      {"0x78", 96},
      {"1 20", 96},
      {"inf", 96},
      {"nan", 96},
      {"99999999999999999999", 96},
  };
  for (const TDpiCase& c : cases)
    EXPECT_EQ(platform::x11::ParseDpi(c.value), c.dpi) << "Xft.dpi: \"" << c.value << '"';
}

}  // namespace
