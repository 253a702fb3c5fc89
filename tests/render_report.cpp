// Draws the window's picture as Project1 would, with no window, and writes it as a binary PPM:
//   render_report PPI OUT.ppm [DUMP]
// The X11 tests compare screenshots of the real window with it, pixel for pixel.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Unit1.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: render_report PPI OUT.ppm [DUMP]\n");
    return 2;
  }
  TCpuidDump dump;
  std::string error;
  if (argc == 4) {
    if (!ReadCpuidDump(argv[3], &dump, &error)) {
      std::fprintf(stderr, "render_report: %s\n", error.c_str());
      return 2;
    }
    ReplayCpuid(&dump);
  }
  TForm1 form(nullptr);
  form.LoadDefinition(platform::LoadResource("TFORM1"), std::atoi(argv[1]));
  form.FormShow(&form);
  const TBitmap& picture = *form.img_info->Picture();
  FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", picture.Width(), picture.Height());
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const platform::TRgb p = picture.Pixel(x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                    static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, out);
    }
  return std::fclose(out) == 0 ? 0 : 1;
}
