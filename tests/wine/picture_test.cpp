// The report picture as GDI draws it, with no window, for recorded processors, read pixel by
// pixel: every line at its top, labels in yellow from x = 15, values in white right after their
// label, blank lines empty, blue everywhere else. Run under Wine (or on Windows):
//   picture_test DATA_DIR
// One line per case, "ok" or "FAIL"; the last line counts them; the status is 1 on a failure.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture_checks.h"

namespace {

using namespace picture_checks;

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
    check.Expect(height <= ScaledLayout(shown).pitch, "a line's cell would cover the line above");
  }
  CheckPicture(shown, ScaledLayout(shown),
               [&](const std::string& fault) { check.Expect(false, fault); });
  return check.Report();
}

// A picture GDI cannot make (3.6 GB, more than a 32-bit process holds) throws, naming it, into
// the show handler's exception path: never a silent 0 x 0 picture.
bool UnmakeablePictureThrows() {
  bool ok = false;
  std::string what = "no exception";
  try {
    const TBitmap picture(30000, 30000, 96);
    what = std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) + " made";
  } catch (const std::runtime_error& e) {
    what = e.what();
    ok = what.rfind("cannot create the picture of 30000 x 30000 pixels", 0) == 0;
  }
  std::printf("%s a picture GDI cannot make throws (%s)\n", ok ? "ok" : "FAIL", what.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_test DATA_DIR\n");
    return 2;
  }
  int passed = 0, failed = 0;
  for (const TCase& c : kCases) (RunCase(argv[1], c) ? passed : failed)++;
  (UnmakeablePictureThrows() ? passed : failed)++;
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
