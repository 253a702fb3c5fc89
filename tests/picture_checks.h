// The report picture read pixel by pixel, shared by the picture tests on every platform: the cases
// both check, the window's form shown once on a recorded processor, which text cell each pixel
// belongs to, and every check of one case.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Unit1.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"
#include "recording_sink.h"

namespace picture_checks {

// A recorded processor on a screen of `ppi` pixels per inch, the lines its report has, and what the
// case is there for.
struct TPictureCase {
  const char* dump;
  int ppi;
  size_t lines;
  const char* why;
};

inline constexpr TPictureCase kPictureCases[] = {
    {"intel-486dx4.txt", 96, 21, "short report; line 17's \"Not \" is part of the yellow label"},
    {"intel-alderlake-i7-12800hx.txt", 96, 24, "NUL bytes in the brand string"},
    {"via-cna-isaiah.txt", 96, 24, "leading spaces in the brand string"},
    {"intel-pentium4-northwood.txt", 96, 24, "brand line 24 without a label, at x = 15"},
    {"amd-ryzen7-6800hs-rembrandt.txt", 96, 24, "a brand string of all 48 bytes"},
    {"amd-epyc-7742-rome.txt", 120, 24, "120 pixels per inch: the form and its lines scaled"},
};

constexpr platform::TRgb kBlue = 0x0000FF;

// The window's form, loaded for a screen of `ppi`, shown once on a recorded processor through the
// show handler its definition binds, with the lines the report sent.
struct TShownForm {
  TShownForm(const TCpuidDump& dump, int ppi) : form(std::make_unique<TForm1>(nullptr)) {
    form->LoadDefinition(platform::LoadResource("TFORM1"), ppi);
    if (!form->OnShow) throw std::runtime_error("the form definition binds no OnShow");
    const TReplayScope replay(&dump);
    TRecordingSink sink;
    ShowCpuInfo(sink);
    lines = sink.lines;
    form->OnShow(form.get());
  }
  const TBitmap& Picture() const { return *form->img_info->Picture(); }
  TCanvas& Canvas() const { return *form->img_info->Canvas.operator->(); }

  std::unique_ptr<TForm1> form;
  TLines lines;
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
    const auto& [label, value] = shown.lines[k];
    const int label_end = layout.left + shown.Canvas().TextWidth(label);
    if (!label.empty() && x >= layout.left && x < label_end) return kLabel;
    if (!value.empty() && x >= label_end && x < label_end + shown.Canvas().TextWidth(value))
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
    const auto& [label, value] = shown.lines[k - 1];
    if ((label_ink[k] > 0) != (label.find_first_not_of(' ') != std::string::npos))
      fail("label ink of line " + std::to_string(k));
    if ((value_ink[k] > 0) != !value.empty()) fail("value ink of line " + std::to_string(k));
  }
}

// Every check of one case: the line count, the picture filling the client area (the designed one
// at 96 pixels per inch, a scaled one else, whose lines keep apart), and every pixel, at the
// designed positions at 96 and at the scaled ones else.
inline void CheckCase(const TShownForm& shown, const TPictureCase& c,
                      const std::function<void(const std::string&)>& fail) {
  const TBitmap& picture = shown.Picture();
  const std::string size =
      std::to_string(picture.Width()) + " x " + std::to_string(picture.Height());
  if (shown.lines.size() != c.lines) fail(std::to_string(shown.lines.size()) + " lines");
  if (picture.Width() != shown.form->ClientWidth || picture.Height() != shown.form->ClientHeight)
    fail("the picture of " + size + " is not the client area");
  if (c.ppi == 96) {
    if (picture.Width() != 564 || picture.Height() != 540) fail(size + " is not the designed size");
    CheckPicture(shown, {15, 5, 13}, fail);
    return;
  }
  const TLayout scaled = ScaledLayout(shown);
  const int height = shown.Canvas().TextHeight("0");
  if (picture.Width() <= 564) fail("the form did not scale");
  if (height <= 13) fail("the canvas font did not grow");
  if (height > scaled.pitch) fail("a line would cover the one above");
  CheckPicture(shown, scaled, fail);
}

}  // namespace picture_checks
