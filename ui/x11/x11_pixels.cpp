// Channel by channel through three tables: an 8-bit level becomes the nearest level of the
// channel's own width, shifted into place, so a pixel costs three look-ups.
#include "x11_pixels.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace platform {
namespace {

std::array<uint32_t, 256> ChannelTable(unsigned long mask) {
  std::array<uint32_t, 256> table{};
  if (mask == 0) return table;
  const int shift = std::countr_zero(mask);
  const uint64_t top = mask >> shift;  // the channel's highest level, for a contiguous mask
  for (uint64_t level = 0; level < 256; ++level)
    table[level] = static_cast<uint32_t>(((level * top + 127) / 255) << shift);
  return table;
}

}  // namespace

TPixelFormat::TPixelFormat(const TVisualMasks& masks, int depth, int bits_per_pixel, bool msb_first)
    : red_(ChannelTable(masks.red)),
      green_(ChannelTable(masks.green)),
      blue_(ChannelTable(masks.blue)),
      // A 32-bit visual's alpha must be opaque, or a compositor shows the desktop through.
      opaque_(static_cast<uint32_t>(((uint64_t{1} << std::clamp(depth, 0, 32)) - 1) &
                                    ~(masks.red | masks.green | masks.blue))),
      bytes_per_pixel_(bits_per_pixel / 8),
      msb_first_(msb_first),
      // The picture's words need no conversion; Xlib swaps their bytes for a server of the
      // other order.
      picture_format_(bits_per_pixel == 32 && opaque_ == 0 && masks.red == 0xFF0000 &&
                      masks.green == 0xFF00 && masks.blue == 0xFF) {}

bool TPixelFormat::CanPack(int bits_per_pixel) {
  return bits_per_pixel == 8 || bits_per_pixel == 16 || bits_per_pixel == 24 ||
         bits_per_pixel == 32;
}

void TPixelFormat::Pack(const TRgb* from, int from_stride, int width, int height, unsigned char* to,
                        int to_stride) const {
  const int n = bytes_per_pixel_;
  for (int y = 0; y < height; ++y) {
    const TRgb* row = from + static_cast<ptrdiff_t>(y) * from_stride;
    unsigned char* out = to + static_cast<ptrdiff_t>(y) * to_stride;
    for (int x = 0; x < width; ++x, out += n) {
      const uint32_t pixel = Pixel(row[x]);
      for (int i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(pixel >> (8 * (msb_first_ ? n - 1 - i : i)));
    }
  }
}

}  // namespace platform
