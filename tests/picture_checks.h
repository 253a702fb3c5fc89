// Reading the report picture pixel by pixel, shared by the picture tests on every platform: the
// window's form shown once on a recorded processor, and which text cell each pixel belongs to.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"

namespace picture_checks {

constexpr platform::TRgb kBlue = 0x0000FF;

struct TLine {
  std::string label, value;
};

class TRecordingSink : public IInfoSink {
 public:
  void WriteInfo(std::string_view label, std::string_view value) override {
    lines.push_back({std::string(label), std::string(value)});
  }
  std::vector<TLine> lines;
};

// The window's form, loaded for a screen of `ppi`, shown once on a recorded processor, with the
// lines the report sent.
struct TShownForm {
  TShownForm(const TCpuidDump& dump, int ppi) : form(std::make_unique<TForm1>(nullptr)) {
    form->LoadDefinition(platform::LoadResource("TFORM1"), ppi);
    ReplayCpuid(&dump);
    TRecordingSink sink;
    ShowCpuInfo(sink);
    lines = sink.lines;
    form->FormShow(form.get());
    ReplayCpuid(nullptr);
  }
  const TBitmap& Picture() const { return *form->img_info->Picture(); }
  TCanvas& Canvas() const { return *form->img_info->Canvas.operator->(); }

  std::unique_ptr<TForm1> form;
  std::vector<TLine> lines;
};

// Where the line writer puts lines: labels from `left`, line k's top at first_top + pitch (k - 1).
struct TLayout {
  int left, first_top, pitch;
};

inline TLayout ScaledLayout(const TShownForm& shown) {
  const TForm1& f = *shown.form;
  return {f.ScaledLength(15), f.ScaledLength(5), f.ScaledLength(13)};
}

enum TCell { kNone, kLabel, kValue };

// Which text cell covers (x, y); `line` (from 1) is set inside a line's band.
inline TCell CellAt(const TShownForm& shown, const TLayout& layout, int x, int y, int* line) {
  const int height = shown.Canvas().TextHeight("0");
  for (size_t k = 0; k < shown.lines.size(); ++k) {
    const int top = layout.first_top + static_cast<int>(k) * layout.pitch;
    if (y < top || y >= top + height) continue;
    *line = static_cast<int>(k) + 1;
    const TLine& l = shown.lines[k];
    const int label_end = layout.left + shown.Canvas().TextWidth(l.label);
    if (!l.label.empty() && x >= layout.left && x < label_end) return kLabel;
    if (!l.value.empty() && x >= label_end && x < label_end + shown.Canvas().TextWidth(l.value))
      return kValue;
  }
  return kNone;
}

// Yellow glyphs on blue, smoothed or not, are (a, a, 255 - a); white ones are (a, a, 255).
inline bool IsYellowOnBlue(platform::TRgb p) {
  const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return std::abs(r - g) <= 1 && std::abs(r + b - 255) <= 2;
}
inline bool IsWhiteOnBlue(platform::TRgb p) {
  const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return std::abs(r - g) <= 1 && b == 255;
}

// Every pixel: blue outside the text cells, label colours in labels, value colours in values;
// and each non-blank text leaves ink in its cell. Each fault goes to `fail`, the first few with
// the pixel named.
inline void CheckPicture(const TShownForm& shown, const TLayout& layout,
                         const std::function<void(const std::string&)>& fail) {
  const TBitmap& picture = shown.Picture();
  std::vector<int> label_ink(shown.lines.size() + 1), value_ink(shown.lines.size() + 1);
  int faults = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const platform::TRgb p = picture.Pixel(x, y);
      int line = 0;
      const TCell cell = CellAt(shown, layout, x, y, &line);
      const bool ok = cell == kNone    ? p == kBlue
                      : cell == kLabel ? IsYellowOnBlue(p)
                                       : IsWhiteOnBlue(p);
      if (!ok && ++faults <= 5) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d) = %06X in cell %d of line %d", x, y,
                      static_cast<unsigned>(p), cell, line);
        fail(text);
      }
      if (p != kBlue && cell == kLabel) ++label_ink[line];
      if (p != kBlue && cell == kValue) ++value_ink[line];
    }
  }
  if (faults > 5) fail(std::to_string(faults) + " faulty pixels in all");
  for (size_t k = 1; k <= shown.lines.size(); ++k) {
    const TLine& l = shown.lines[k - 1];
    if ((label_ink[k] > 0) != (l.label.find_first_not_of(' ') != std::string::npos))
      fail("label ink of line " + std::to_string(k));
    if ((value_ink[k] > 0) != !l.value.empty()) fail("value ink of line " + std::to_string(k));
  }
}

}  // namespace picture_checks
