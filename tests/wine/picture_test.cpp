// The report picture as GDI draws it, with no window, for the recorded processors of
// picture_checks.h, read pixel by pixel: every line at its top, labels in yellow from x = 15,
// values in white right after their label, blank lines empty, blue everywhere else. Run under
// Wine (or on Windows):
//   picture_test DATA_DIR
// One line per case, "ok" or "FAIL"; the last line counts them; the status is 1 on a failure.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture_checks.h"

namespace {

using namespace picture_checks;

class TChecker {
 public:
  explicit TChecker(const TPictureCase& c) : case_(c) {}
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
  const TPictureCase& case_;
  std::vector<std::string> failures_;
  int count_ = 0;
};

bool RunCase(const std::string& data_dir, const TPictureCase& c) {
  TChecker check(c);
  TCpuidDump dump;
  std::string error;
  if (!ReadCpuidDump(data_dir + "/" + c.dump, &dump, &error)) {
    check.Expect(false, error);
    return check.Report();
  }
  try {
    const TShownForm shown(dump, c.ppi);
    CheckCase(shown, c, [&](const std::string& fault) { check.Expect(false, fault); });
  } catch (const std::exception& e) {
    check.Expect(false, e.what());
  }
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
  for (const TPictureCase& c : kPictureCases) (RunCase(argv[1], c) ? passed : failed)++;
  (UnmakeablePictureThrows() ? passed : failed)++;
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
