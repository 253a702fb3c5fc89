// Draws the window's picture as Project1 would, with no window, and writes it as a binary PPM:
//   render_report PPI OUT.ppm [DUMP [CELLS.txt]]
// PPI "screen" is what the display shows this program (and so Project1, which declares the same
// of itself) and is printed.
// The X11 tests compare screenshots of the real window with it, pixel for pixel. CELLS gets the
// text cells of the recorded processor's report, one line per info line: its top, the label's
// left and width, the value's left and width, and the cells' height; so that the pictures of two
// platforms can be compared cell by cell.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Unit1.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"
#include "platform.h"
#include "recording_sink.h"

namespace {

// Where WriteInfo puts each line's two texts; the report is asked again for its lines.
bool WriteCells(TForm1& form, const char* path) {
  TRecordingSink sink;
  ShowCpuInfo(sink);
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  TCanvas& canvas = *form.img_info->Canvas.operator->();
  const int left = form.ScaledLength(15), height = canvas.TextHeight("0");
  int top = form.ScaledLength(5);
  for (const auto& [label, value] : sink.lines) {
    const int label_width = canvas.TextWidth(label);
    std::fprintf(out, "%d %d %d %d %d %d\n", top, left, label_width, left + label_width,
                 canvas.TextWidth(value), height);
    top += form.ScaledLength(13);
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: render_report PPI OUT.ppm [DUMP [CELLS.txt]]\n");
    return 2;
  }
  TCpuidDump dump;
  std::string error;
  if (argc >= 4 && !ReadCpuidDump(argv[3], &dump, &error)) {
    std::fprintf(stderr, "render_report: %s\n", error.c_str());
    return 2;
  }
  const TReplayScope replay(argc >= 4 ? &dump : nullptr);
  int pixels_per_inch = std::atoi(argv[1]);
  if (std::string(argv[1]) == "screen") {
    if (!platform::Open("render_report", &error)) {
      std::fprintf(stderr, "render_report: %s\n", error.c_str());
      return 1;
    }
    pixels_per_inch = platform::ScreenPixelsPerInch();
    std::printf("%d\n", pixels_per_inch);
  }
  TForm1 form(nullptr);
  form.LoadDefinition(platform::LoadResource("TFORM1"), pixels_per_inch);
  form.FormShow(&form);
  if (argc == 5 && !WriteCells(form, argv[4])) return 1;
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
