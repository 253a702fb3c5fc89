// The picture's pixels converted for X visuals of every TrueColor kind, read back through the
// visual's masks and byte order as an X server would.
#include "x11/x11_pixels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::TPixelFormat;
using platform::TRgb;
using platform::TVisualMasks;

// Two cases can share masks and bits per pixel and still differ: rgb888 and argb8888 are told
// apart only by depth, 24 against 32, and that difference is what makes the top byte alpha.
struct TFormatCase {
  const char* name;
  TVisualMasks masks;
  int depth, bits_per_pixel;
};

// GoogleTest finds this function through the argument's namespace and prints a failing case by
// name instead of as raw bytes.
void PrintTo(const TFormatCase& format, std::ostream* out) {
  *out << format.name;
}

// Depths 8 (Xvfb's 3-3-2 TrueColor, blue on top), 15, 16, 24 in three and four bytes, 30 in both
// channel orders X servers offer, and 32 with alpha.
const TFormatCase kFormats[] = {
    {"bgr233", {0x07, 0x38, 0xC0}, 8, 8},
    {"rgb555", {0x7C00, 0x03E0, 0x001F}, 15, 16},
    {"rgb565", {0xF800, 0x07E0, 0x001F}, 16, 16},
    {"rgb888_packed", {0xFF0000, 0x00FF00, 0x0000FF}, 24, 24},
    {"rgb888", {0xFF0000, 0x00FF00, 0x0000FF}, 24, 32},
    {"bgr888", {0x0000FF, 0x00FF00, 0xFF0000}, 24, 32},
    {"rgb101010", {0x3FF00000, 0x000FFC00, 0x000003FF}, 30, 32},
    {"bgr101010", {0x000003FF, 0x000FFC00, 0x3FF00000}, 30, 32},
    {"argb8888", {0xFF0000, 0x00FF00, 0x0000FF}, 32, 32},
};

// One pixel as the server reads it from the bytes.
uint32_t ReadPixel(const unsigned char* bytes, int n, bool msb_first) {
  uint32_t pixel = 0;
  // With n = 2 the bytes EF 7D read as 0xEF7D when msb_first, and as 0x7DEF otherwise.
  for (int i = 0; i < n; ++i) pixel |= uint32_t{bytes[i]} << (8 * (msb_first ? n - 1 - i : i));
  return pixel;
}

// A channel's level scaled back to 0..255, unrounded.
double Intensity(uint32_t pixel, unsigned long mask) {
  // The mask must not be 0, as the division needs a top level above 0. For 0x07E0 the shift is 5
  // and the top level 63, so a stored level of 31 comes back as about 125.5.
  const int shift = std::countr_zero(mask);
  return 255.0 * ((pixel & mask) >> shift) / static_cast<double>(mask >> shift);
}

// Each TEST_P below runs once for each pair of format and byte order: nine formats in two orders,
// 18 runs.
class PixelFormat : public testing::TestWithParam<std::tuple<TFormatCase, bool>> {
 protected:
  const TFormatCase& Case() const { return std::get<0>(GetParam()); }
  bool MsbFirst() const { return std::get<1>(GetParam()); }
  TPixelFormat Format() const {
    return TPixelFormat(Case().masks, Case().depth, Case().bits_per_pixel, MsbFirst());
  }
  int Bytes() const { return Case().bits_per_pixel / 8; }
  // Packs a 1 x 1 picture. Four bytes hold the widest format, and ReadPixel looks only at the
  // Bytes() that belong to the pixel.
  uint32_t PackOne(TRgb rgb) const {
    unsigned char bytes[4] = {};
    Format().Pack(&rgb, 1, 1, 1, bytes, 4);
    return ReadPixel(bytes, Bytes(), MsbFirst());
  }
};

TEST_P(PixelFormat, EveryLevelBecomesTheNearestLevelOfItsChannel) {
  const TVisualMasks& m = Case().masks;
  for (unsigned level = 0; level < 256; ++level) {
    // Puts the level in all three channels at once: 0x80 becomes 0x808080.
    const TRgb grey = level * 0x010101;
    const uint32_t pixel = PackOne(grey);
    EXPECT_EQ(pixel, Format().Pixel(grey)) << "Pack and Pixel agree";
    for (unsigned long mask : {m.red, m.green, m.blue}) {
      // The distance between neighbouring levels on the 0..255 scale. Five bits have 31 steps of
      // about 8.23, so the nearest level is at most about 4.11 away; truncating instead of
      // rounding would exceed that. The 1e-9 absorbs floating-point error.
      const double step = 255.0 / static_cast<double>(mask >> std::countr_zero(mask));
      EXPECT_LE(std::abs(Intensity(pixel, mask) - level), step / 2 + 1e-9)
          << "level " << level << " in mask " << std::hex << mask;
    }
  }
}

TEST_P(PixelFormat, ReportColoursAreExactAndOpaque) {
  const TVisualMasks& m = Case().masks;
  // The bits within the depth that no channel mask covers: 0xFF000000 at depth 32, none at depth
  // 24. Bit 15 of rgb555 lies outside its depth and so must stay 0. The shift is done in 64 bits
  // because depth 32 would overflow a 32-bit one.
  const uint32_t alpha =
      static_cast<uint32_t>(((uint64_t{1} << Case().depth) - 1) & ~(m.red | m.green | m.blue));
  // Every channel here is either 0 or 255, which each format can hold exactly, so the comparison
  // needs no tolerance.
  const struct {
    TRgb rgb;
    uint32_t pixel;
  } colours[] = {{0x0000FF, static_cast<uint32_t>(m.blue)},
                 {0xFFFF00, static_cast<uint32_t>(m.red | m.green)},
                 {0xFFFFFF, static_cast<uint32_t>(m.red | m.green | m.blue)},
                 {0x000000, 0}};
  for (const auto& colour : colours)
    EXPECT_EQ(PackOne(colour.rgb), colour.pixel | alpha) << std::hex << colour.rgb;
}

TEST_P(PixelFormat, RowsKeepTheirStridesAndOtherBytesAreUntouched) {
  // A 3 x 2 part of a 5-pixel-wide picture, into rows with padding marked 0xAA.
  std::vector<TRgb> picture(5 * 3);
  // The largest index, 14, gives 0xEFDECA, so the values stay within 24 bits.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<TRgb>(i * 0x112233);
  // The five extra bytes keep the stride from being a whole number of pixels in the wider formats:
  // 11 bytes at 16 bits per pixel, 17 at 32. Code that took the stride for a pixel count would
  // miss the second row.
  const int stride = 3 * Bytes() + 5;
  std::vector<unsigned char> out(2 * stride, 0xAA);
  // Skips one row and one column, so the part starts at (1, 1). The picture's stride is given in
  // pixels, the output's in bytes.
  Format().Pack(picture.data() + 5 + 1, 5, 3, 2, out.data(), stride);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(ReadPixel(&out[y * stride + x * Bytes()], Bytes(), MsbFirst()),
                Format().Pixel(picture[(y + 1) * 5 + x + 1]))
          << x << "," << y;
    // Padding after the last pixel must still hold its mark; a packer that writes whole words past
    // the row's end fails here.
    for (int i = 3 * Bytes(); i < stride; ++i) EXPECT_EQ(out[y * stride + i], 0xAA);
  }
}

INSTANTIATE_TEST_SUITE_P(Visuals, PixelFormat,
                         testing::Combine(testing::ValuesIn(kFormats), testing::Bool()),
                         [](const auto& info) {
                           // Test names must be unique and made of letters, digits and
                           // underscores, hence "rgb565_msb" and the like.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_msb" : "_lsb");
                         });

// The byte order of the server, written out: the button face 0xF0F0F0 in 5-6-5 is 0xEF7D.
TEST(PixelFormatBytes, ServerByteOrderIsWrittenAsIs) {
  // 0xF0 is 240: of 31 levels that is 29.2, stored as 29, and of 63 it is 59.3, stored as 59. 29
  // << 11 | 59 << 5 | 29 is 0xEF7D.
  const TRgb face = 0xF0F0F0;
  unsigned char bytes[3];
  TPixelFormat({0xF800, 0x07E0, 0x001F}, 16, 16, false).Pack(&face, 1, 1, 1, bytes, 2);
  EXPECT_EQ(bytes[0], 0x7D);
  EXPECT_EQ(bytes[1], 0xEF);
  TPixelFormat({0xF800, 0x07E0, 0x001F}, 16, 16, true).Pack(&face, 1, 1, 1, bytes, 2);
  EXPECT_EQ(bytes[0], 0xEF);
  EXPECT_EQ(bytes[1], 0x7D);
  // Yellow differs at its two ends, so a swapped order would show: most significant byte first
  // puts red in front and the empty blue last.
  const TRgb yellow = 0xFFFF00;
  TPixelFormat({0xFF0000, 0xFF00, 0xFF}, 24, 24, true).Pack(&yellow, 1, 1, 1, bytes, 3);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 3),
            (std::vector<unsigned char>{0xFF, 0xFF, 0}));
}

// Only the picture's own layout goes to the server without a copy.
TEST(PixelFormatBytes, PictureFormatIsOnlyThirtyTwoBitRgbWithoutAlpha) {
  // The byte order does not affect the answer. The three refusals below each change one thing: the
  // pixel size, the channel order, then the depth.
  EXPECT_TRUE(TPixelFormat({0xFF0000, 0xFF00, 0xFF}, 24, 32, false).IsPictureFormat());
  EXPECT_TRUE(TPixelFormat({0xFF0000, 0xFF00, 0xFF}, 24, 32, true).IsPictureFormat());
  EXPECT_FALSE(TPixelFormat({0xFF0000, 0xFF00, 0xFF}, 24, 24, false).IsPictureFormat());
  EXPECT_FALSE(TPixelFormat({0xFF, 0xFF00, 0xFF0000}, 24, 32, false).IsPictureFormat());
  EXPECT_FALSE(TPixelFormat({0xFF0000, 0xFF00, 0xFF}, 32, 32, false).IsPictureFormat());
  // Pixels that do not fill whole bytes cannot be packed.
  for (int bits : {1, 4, 12}) EXPECT_FALSE(TPixelFormat::CanPack(bits)) << bits;
}

}  // namespace
