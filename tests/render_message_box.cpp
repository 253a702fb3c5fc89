// Draws the message box as the Linux display systems show it, with no window, and writes it as a
// binary PPM; prints its OK button's left, top, right and bottom:
//   render_message_box PPI OUT.ppm TEXT
// The message box tests compare screenshots of the real box with it, pixel for pixel.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "linux/message_box.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: render_message_box PPI OUT.ppm TEXT\n");
    return 2;
  }
  try {
    const platform::message_box::TPicture box(argv[3], std::atoi(argv[1]));
    const platform::TSurface& picture = box.Surface();
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", picture.Width(), picture.Height());
    for (int i = 0; i < picture.Width() * picture.Height(); ++i) {
      const platform::TRgb p = picture.Pixels()[i];
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                    static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, out);
    }
    const platform::TRect& b = box.Layout().button;
    std::printf("%d %d %d %d\n", b.left, b.top, b.right, b.bottom);
    return std::fclose(out) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "render_message_box: %s\n", e.what());
    return 1;
  }
}
