// The picture's 0x00RRGGBB pixels in the pixel format of an X TrueColor visual: any depth and
// channel masks, either byte order. Nothing here needs an X server, so it is tested without one.
#pragma once

#include <array>
#include <cstdint>

#include "../platform.h"

namespace platform {

struct TVisualMasks {
  unsigned long red = 0, green = 0, blue = 0;
};

class TPixelFormat {
 public:
  // bits_per_pixel is the server's image format for the visual's depth; msb_first its byte order.
  TPixelFormat(const TVisualMasks& masks, int depth, int bits_per_pixel, bool msb_first);

  // The visual's pixel nearest to the colour, each channel rounded to the visual's precision.
  uint32_t Pixel(TRgb rgb) const {
    return red_[(rgb >> 16) & 0xFF] | green_[(rgb >> 8) & 0xFF] | blue_[rgb & 0xFF] | opaque_;
  }
  // Whether pictures are already pixels of this format, as 32-bit words in the host's order.
  bool IsPictureFormat() const { return picture_format_; }
  // Pack writes pixels of 8, 16, 24 or 32 bits; a visual with any other size cannot be drawn.
  static bool CanPack(int bits_per_pixel);
  // Converts width x height pixels of `from` (rows `from_stride` pixels apart) into `to` (rows
  // `to_stride` bytes apart), in the server's byte order.
  void Pack(const TRgb* from, int from_stride, int width, int height, unsigned char* to,
            int to_stride) const;

 private:
  std::array<uint32_t, 256> red_, green_, blue_;
  uint32_t opaque_;  // the bits of the depth that are no colour's: alpha, where there is one
  int bytes_per_pixel_;
  bool msb_first_;
  bool picture_format_;
};

}  // namespace platform
