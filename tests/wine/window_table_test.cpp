// The window's behaviours (../window_table.h) on the real Windows layer, in-process: Project1's
// own main (built as Project1Main) makes the real form and window, and window_player.cpp plays
// the row's script beside its message loop with the messages a user's actions send, reading what
// the window shows after each event. Run under Wine (or on Windows):
//   window_table_test DATA_DIR [ROWS]    the rows of recorded processors (the replay seam)
//   window_table_throwing_test [ROWS]    the throwing query's rows
// ROWS: a part of the names of the rows to run (maximised, copy_keys_intel).
// One line a row, "ok", "FAIL" with its faults below it, or "SKIP" for a row at another
// resolution than the screen's or with keyboard layouts (the null display's); the last line counts
// them; the status is 1 on a failure.
#include "window_table.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "window_player.h"

int Project1Main();  // Project1.cpp's main, built under this name for the tests

namespace {

using namespace window_table;

#ifdef MBT_WINDOW_TABLE_THROWING
constexpr bool kThrowingBuild = true;
#else
constexpr bool kThrowingBuild = false;
#endif

std::string data_dir;

TPlatform WindowsPlatform() {
  return {window_player::ButtonFace(), "\r\n", false, 0, 0, false};
}

// Why the row cannot run here; empty where it can.
std::string SkipReason(const TRow& row) {
  const int screen = platform::ScreenPixelsPerInch();
  if (row.ppi != screen) return "the screen is at " + std::to_string(screen) + " pixels per inch";
  if (std::string(row.script->events).find("layout") != std::string::npos)
    return "keyboard layouts are the null display's";
  return "";
}

// The row's faults, each a line.
std::vector<std::string> RunRow(const TRow& row) {
  std::vector<std::string> faults;
  const TFail fail = [&](const std::string& fault) { faults.push_back(fault); };
#ifdef MBT_WINDOW_TABLE_THROWING
  const TExpected expected = ExpectThrowing(row.ppi);
  const window_player::TRecord record =
      window_player::Play(&Project1Main, row.script->events, kOtherProgramsText, &faults);
  CheckRun(row, expected, record, WindowsPlatform(), fail);
#else
  TCpuidDump dump;
  std::string error;
  if (!ReadCpuidDump(data_dir + "/" + row.dump, &dump, &error)) return {error};
  const std::string name = row.dump;
  const TExpected expected =
      ExpectReplayed(dump, row.ppi, data_dir + "/" + name.substr(0, name.find('.')) + ".fields");
  if (expected.text.empty()) return {"no text of the report to copy"};
  const TReplayScope replay(&dump);
  const window_player::TRecord record =
      window_player::Play(&Project1Main, row.script->events, kOtherProgramsText, &faults);
  CheckRun(row, expected, record, WindowsPlatform(), fail);
#endif
  return faults;
}

// A row's process ends with this where it passed: a process that Wine ends (an X error ends one
// with status 0) does not pass for one.
constexpr int kRowPassed = 3;

// One row in this process: its line, and its faults below it; true where it has none.
bool ReportRow(const TRow& row) {
  std::vector<std::string> faults;
  try {
    faults = RunRow(row);
  } catch (const std::exception& e) {
    faults.push_back(e.what());
  }
  std::printf("%s %s (%s)\n", faults.empty() ? "ok" : "FAIL", RowName(row).c_str(),
              row.script->events);
  for (size_t k = 0; k < faults.size() && k < 8; ++k) std::printf("    %s\n", faults[k].c_str());
  if (faults.size() > 8) std::printf("    ... %zu faults in all\n", faults.size());
  std::fflush(stdout);
  return faults.empty();
}

}  // namespace

// The arguments: the data folder (not in the throwing query's build), then optionally a part of
// the names of the rows to run. A name given whole runs its row here (status 3 where it passes);
// else each row runs in a process of its own, as on Linux, one that starts maximised started so:
// Wine 8.0 has ended a process with an X error when a window shown at its size was maximised after
// another window of the session had been resized.
int main(int argc, char** argv) {
  const int fixed = kThrowingBuild ? 1 : 2;
  if (argc < fixed || argc > fixed + 1) {
    std::fprintf(stderr, kThrowingBuild ? "usage: window_table_throwing_test [ROWS]\n"
                                        : "usage: window_table_test DATA_DIR [ROWS]\n");
    return 2;
  }
  if (!kThrowingBuild) data_dir = argv[1];
  const std::string only = argc > fixed ? argv[fixed] : "";
  int passed = 0, failed = 0, skipped = 0;
  for (const TRow& row : RowsOf(kThrowingBuild)) {
    const std::string name = RowName(row), skip = SkipReason(row);
    if (name == only) return ReportRow(row) ? kRowPassed : 1;
    if (name.find(only) == std::string::npos) continue;
    if (!skip.empty()) {
      std::printf("SKIP %s: %s\n", name.c_str(), skip.c_str());
      ++skipped;
      continue;
    }
    std::vector<std::string> args = {argv[0]};
    if (!kThrowingBuild) args.push_back(data_dir);
    args.push_back(name);
    std::fflush(stdout);
    // A script that starts maximised starts the program so: its window is shown maximised.
    const bool maximised = std::string(row.script->events).rfind("maximise", 0) == 0;
    const int status = window_player::RunAgain(args, maximised);
    if (status != kRowPassed && status != 1)
      std::printf("FAIL %s: ended with status %d before its line\n", name.c_str(), status);
    ++(status == kRowPassed ? passed : failed);
  }
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed == 0 ? 0 : 1;
}
