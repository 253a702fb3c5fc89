// The report picture as GDI draws it, with no window, for recorded processors, read pixel by
// pixel: every line at its top, labels in yellow from x = 15, values in white right after their
// label, blank lines empty, blue everywhere else. Run under Wine (or on Windows):
//   picture_test DATA_DIR
// One line per case, "ok" or "FAIL"; the last line counts them; the status is 1 on a failure.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "cpuid_dump.h"
#include "cpuid_replay.h"

namespace {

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

// The window's form, loaded for a screen of `ppi` and shown once on a recorded processor, with
// the lines the report sent.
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
  int Scaled(int length) const { return form->ScaledLength(length); }

  std::unique_ptr<TForm1> form;
  std::vector<TLine> lines;
};

enum TCell { kNone, kLabel, kValue };

// Which text cell covers (x, y) where line k (from 1) has its top at 5 + 13 (k - 1) and its
// label at x = 15, both as the form was scaled at load; `line` is set inside a line's band.
TCell CellAt(const TShownForm& shown, int x, int y, int* line) {
  const int height = shown.Canvas().TextHeight("0"), left = shown.Scaled(15);
  for (size_t k = 0; k < shown.lines.size(); ++k) {
    const int top = shown.Scaled(5) + static_cast<int>(k) * shown.Scaled(13);
    if (y < top || y >= top + height) continue;
    *line = static_cast<int>(k) + 1;
    const TLine& l = shown.lines[k];
    const int label_end = left + shown.Canvas().TextWidth(l.label);
    if (!l.label.empty() && x >= left && x < label_end) return kLabel;
    if (!l.value.empty() && x >= label_end && x < label_end + shown.Canvas().TextWidth(l.value))
      return kValue;
  }
  return kNone;
}

// Yellow glyphs on blue, smoothed or not, are (a, a, 255 - a); white ones are (a, a, 255).
bool IsYellowOnBlue(platform::TRgb p) {
  const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return std::abs(r - g) <= 1 && std::abs(r + b - 255) <= 2;
}
bool IsWhiteOnBlue(platform::TRgb p) {
  const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return std::abs(r - g) <= 1 && b == 255;
}

struct TCase {
  const char* dump;
  int ppi;
  size_t lines;
  const char* why;
};

const TCase kCases[] = {
    {"intel-486dx4.txt", 96, 21, "short report; line 17's \"Not \" is part of the yellow label"},
    {"intel-alderlake-i7-12800hx.txt", 96, 24, "NUL bytes in the brand string"},
    {"via-cna-isaiah.txt", 96, 24, "leading spaces in the brand string"},
    {"intel-pentium4-northwood.txt", 96, 24, "brand line 24 without a label, at x = 15"},
    {"amd-epyc-7742-rome.txt", 120, 24, "120 pixels per inch: the form and its lines scaled"},
};

class TChecker {
 public:
  explicit TChecker(const TCase& c) : case_(c) {}
  void Expect(bool ok, const std::string& what) {
    if (!ok && failures_.size() < 6) failures_.push_back(what);
    if (!ok) ++count_;
  }
  bool Report() const {
    std::printf("%s %s @%d (%s)\n", count_ == 0 ? "ok" : "FAIL", case_.dump, case_.ppi, case_.why);
    for (const std::string& f : failures_) std::printf("    %s\n", f.c_str());
    if (count_ > static_cast<int>(failures_.size()))
      std::printf("    ... %d failures in all\n", count_);
    return count_ == 0;
  }

 private:
  const TCase& case_;
  std::vector<std::string> failures_;
  int count_ = 0;
};

std::string Hex(platform::TRgb p) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(p));
  return text;
}

// Every pixel is in the colour of the cell it is in; every non-blank text leaves ink in its cell.
void CheckPixels(const TShownForm& shown, TChecker& check) {
  const TBitmap& picture = shown.Picture();
  std::vector<int> label_ink(shown.lines.size() + 1), value_ink(shown.lines.size() + 1);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const platform::TRgb p = picture.Pixel(x, y);
      int line = 0;
      const TCell cell = CellAt(shown, x, y, &line);
      const bool ok = cell == kNone    ? p == kBlue
                      : cell == kLabel ? IsYellowOnBlue(p)
                                       : IsWhiteOnBlue(p);
      check.Expect(ok, "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") = " + Hex(p) +
                           " in cell " + std::to_string(cell) + " of line " + std::to_string(line));
      if (p != kBlue && cell == kLabel) ++label_ink[line];
      if (p != kBlue && cell == kValue) ++value_ink[line];
    }
  for (size_t k = 1; k <= shown.lines.size(); ++k) {
    const TLine& l = shown.lines[k - 1];
    const bool inked_label = l.label.find_first_not_of(' ') != std::string::npos;
    check.Expect((label_ink[k] > 0) == inked_label, "label ink of line " + std::to_string(k));
    check.Expect((value_ink[k] > 0) == !l.value.empty(), "value ink of line " + std::to_string(k));
  }
}

bool RunCase(const std::string& data_dir, const TCase& c) {
  TChecker check(c);
  TCpuidDump dump;
  std::string error;
  if (!ReadCpuidDump(data_dir + "/" + c.dump, &dump, &error)) {
    check.Expect(false, error);
    return check.Report();
  }
  const TShownForm shown(dump, c.ppi);
  const TBitmap& picture = shown.Picture();
  check.Expect(shown.lines.size() == c.lines, std::to_string(shown.lines.size()) + " lines");
  check.Expect(
      picture.Width() == shown.form->ClientWidth && picture.Height() == shown.form->ClientHeight,
      "picture " + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) +
          " is not the client area");
  const int height = shown.Canvas().TextHeight("0");
  if (c.ppi == 96) {
    check.Expect(picture.Width() == 564 && picture.Height() == 540, "not the designed size");
  } else {
    check.Expect(picture.Width() > 564, "the form did not scale");
    check.Expect(height > 13, "the canvas font did not grow");
    check.Expect(height <= shown.Scaled(13), "a line's cell would cover the line above");
  }
  CheckPixels(shown, check);
  return check.Report();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_test DATA_DIR\n");
    return 2;
  }
  int passed = 0, failed = 0;
  for (const TCase& c : kCases) (RunCase(argv[1], c) ? passed : failed)++;
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
