// The window's behaviours as one table, checked on every platform in-process: on Linux on the null
// display system (null_display_test.cpp), on Windows on the real win32 layer under Wine
// (wine/window_table_test.cpp). A row is a recorded processor (or the throwing query, in the
// builds that link it), a resolution and a script of events; each platform plays the script on
// the program's own main and records what the window showed after each event, and CheckRun holds
// that record to what a user must see:
//   - the window's title and class (and, where the platform has one, its program name); its
//     client size once shown, and after each resize or maximise;
//   - the picture drawn with no window (render_report's), pixel for pixel, at the top left, and
//     the system's button face wherever the client area is larger;
//   - the copy keys put cpureport's text of the processor on the clipboard, lines ended as the
//     platform ends them; other keys leave what another program copied there;
//   - the throwing query: the message box comes before the window, the window shows lines 1 and 2
//     and blue below them, and the copy keys copy those two lines;
//   - closing ends the message loop and the program with status 0.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "picture_checks.h"
#include "recording_sink.h"
#include "text_escape.h"

namespace window_table {

inline constexpr const char* kTitle = "마더보드 테스트";
inline constexpr const char* kOtherProgramsText = "what another program copied";

// What the keys of a script must do.
enum TKeys {
  kNoKeys,
  kEveryKeyCopies,  // each puts the report on the clipboard
  kNoKeyCopies,     // none touches the clipboard
};

// Events (ui/null/null_display.h has their words): show, resize W H, maximise, key KEYS,
// layout LAYOUTS [N], numlock on|off, close.
struct TScript {
  const char* name;
  const char* events;
  TKeys keys;
};

inline constexpr TScript kShown = {"shown", "show; close", kNoKeys};
inline constexpr TScript kEnlarged = {"enlarged", "show; resize 800 700; expose; close", kNoKeys};
// Maximised once shown: the show handler drew at the designed size, and the picture keeps it.
inline constexpr TScript kMaximised = {"maximised", "maximise; close", kNoKeys};
// The picture keeps the size it was drawn at: a smaller window does not make it smaller.
inline constexpr TScript kShrunk = {"shrunk_and_enlarged",
                                    "show; resize 300 200; resize 900 800; close", kNoKeys};
inline constexpr TScript kCopyKeys = {
    "copy_keys", "show; key ctrl+c; key ctrl+Insert; numlock off; key ctrl+KP_Insert; close",
    kEveryKeyCopies};
inline constexpr TScript kOtherKeys = {
    "other_keys",
    "show; key c; key Insert; key KP_Insert; key shift+c; key alt+c; key ctrl+v; close",
    kNoKeyCopies};
// Ctrl+C on every layout, as GTK and Qt match it: the key that gives c in any group copies in
// whichever group is active.
inline constexpr TScript kCopyKeysOnLayouts = {
    "copy_keys_on_layouts",
    "show; layout ru,us 0; key ctrl+Cyrillic_es;"
    "layout ru,us 1; key ctrl+c; layout gr,us 0;"
    "key ctrl+Greek_psi; layout gr,us 1; key ctrl+c;"
    "layout us,ru 1; key ctrl+Cyrillic_es;"
    "layout ru,us 0; key ctrl+Insert; key ctrl+KP_Insert; close",
    kEveryKeyCopies};
inline constexpr TScript kOtherKeysOnLayouts = {
    "other_keys_on_layouts",
    "show; layout ru,us 0; key ctrl+Cyrillic_yeru; layout ru,us 1; key ctrl+s;"
    "layout gr,us 0; key ctrl+Greek_sigma; layout ru,us 0; key Cyrillic_es;"
    "layout us; numlock on; key ctrl+KP_Insert; close",
    kNoKeyCopies};
inline constexpr TScript kException = {"exception", "show; key ctrl+c; resize 700 600; close",
                                       kEveryKeyCopies};

struct TRow {
  const TScript* script;
  const char* dump;  // in tests/data; nullptr: the throwing query
  int ppi;
  int width, height;  // the client size once shown, with Tahoma (at 96 the design, in any face)
};

inline constexpr TRow kRows[] = {
    {&kShown, "intel-486dx4.txt", 96, 564, 540},
    {&kShown, "intel-alderlake-i7-12800hx.txt", 96, 564, 540},
    {&kShown, "via-cna-isaiah.txt", 96, 564, 540},
    {&kShown, "intel-pentium4-northwood.txt", 96, 564, 540},
    {&kShown, "amd-ryzen7-6800hs-rembrandt.txt", 96, 564, 540},
    {&kEnlarged, "intel-alderlake-i7-12800hx.txt", 96, 564, 540},
    {&kEnlarged, "amd-epyc-7742-rome.txt", 120, 738, 706},
    {&kEnlarged, "amd-epyc-7742-rome.txt", 144, 911, 872},
    {&kEnlarged, "amd-epyc-7742-rome.txt", 192, 1171, 1122},
    {&kMaximised, "intel-486dx4.txt", 96, 564, 540},
    {&kMaximised, "intel-pentium3-katmai-psn-on.txt", 120, 738, 706},
    {&kShrunk, "transmeta-crusoe-tm5800.txt", 96, 564, 540},
    {&kCopyKeys, "intel-alderlake-i7-12800hx.txt", 96, 564, 540},
    {&kCopyKeys, "intel-486dx4.txt", 144, 911, 872},
    {&kOtherKeys, "intel-alderlake-i7-12800hx.txt", 96, 564, 540},
    {&kCopyKeysOnLayouts, "qemu-virtual-cpu.txt", 96, 564, 540},
    {&kOtherKeysOnLayouts, "qemu-virtual-cpu.txt", 96, 564, 540},
    {&kException, nullptr, 96, 564, 540},
    {&kException, nullptr, 192, 1171, 1122},
};

// The rows of a build: those of recorded processors, or those of the throwing query.
inline std::vector<TRow> RowsOf(bool throwing_query) {
  std::vector<TRow> rows;
  for (const TRow& row : kRows)
    if ((row.dump == nullptr) == throwing_query) rows.push_back(row);
  return rows;
}

// "enlarged_amd_epyc_7742_rome_at120"
inline std::string RowName(const TRow& row) {
  std::string dump = row.dump != nullptr ? row.dump : "throwing-query";
  dump = dump.substr(0, dump.find('.'));
  for (char& c : dump) c = c == '-' ? '_' : c;
  return std::string(row.script->name) + "_" + dump + "_at" + std::to_string(row.ppi);
}

// What the window must show, drawn with no window as render_report draws it: the picture, the
// lines the report sent (up to its failure), and the report's text as cpureport prints it.
struct TExpected {
  std::unique_ptr<TForm1> form;
  TLines lines;
  std::string text;  // lines ending in '\n'
  const TBitmap& Picture() const { return *form->img_info->Picture(); }
};

// cpureport --replay's text of a recorded processor: its --fields fixture (DUMP.fields) without
// the TAB between label and value; empty where there is none.
inline std::string CpureportText(const std::string& fields_path) {
  std::ifstream in(fields_path);
  std::string text, line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) line.erase(tab, 1);
    text += line + "\n";
  }
  return text;
}

inline TExpected ExpectReplayed(const TCpuidDump& dump, int ppi, const std::string& fields_path) {
  picture_checks::TShownForm shown(dump, ppi);
  return {std::move(shown.form), shown.lines, CpureportText(fields_path)};
}

// The throwing query fails at leaf 3: what the show handler drew and the report sent before it,
// the text as cpureport prints lines (ReportLineText). Throws std::logic_error where the query
// does not fail.
inline TExpected ExpectThrowing(int ppi) {
  TExpected expected{std::make_unique<TForm1>(nullptr), {}, {}};
  expected.form->LoadDefinition(platform::LoadResource("TFORM1"), ppi);
  TRecordingSink sink;
  bool threw = false;
  try {
    ShowCpuInfo(sink);
  } catch (const std::runtime_error&) {
    threw = true;
  }
  try {
    expected.form->FormShow(expected.form.get());
    threw = false;
  } catch (const std::runtime_error&) {
  }
  if (!threw) throw std::logic_error("the throwing query did not throw");
  expected.lines = sink.lines;
  for (const auto& [label, value] : sink.lines)
    expected.text += ReportLineText(label, value) + "\n";
  return expected;
}

// What a platform shows of its own.
struct TPlatform {
  platform::TRgb button_face;
  const char* line_end;  // in the clipboard's text
  bool program_name;     // it names the program to the window system (X11's WM_CLASS)
  int maximised_width;   // the client size maximised; 0: any larger than the picture
  int maximised_height;
  bool sizes_in_tahoma;  // the canvas face is Tahoma, so the rows' sizes hold at every resolution
};

using TFail = std::function<void(const std::string&)>;

inline std::string Shown(const std::string& s) {
  return "'" + s + "'";
}
inline std::string Shown(std::pair<int, int> size) {
  return std::to_string(size.first) + " x " + std::to_string(size.second);
}
inline std::string Shown(int n) {
  return std::to_string(n);
}

template <typename T>
void Same(const TFail& fail, const std::string& what, const T& seen, const T& wanted) {
  if (!(seen == wanted)) fail(what + ": saw " + Shown(seen) + ", wanted " + Shown(wanted));
}

// Where the frame is not the picture at its top left and the button face beside and below it:
// the first few pixels that differ, and how many do; empty where none does.
template <typename TFrame>
std::string FrameFaults(const TFrame& frame, const TBitmap& picture, platform::TRgb face) {
  std::string faults;
  int count = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const bool inside = x < picture.Width() && y < picture.Height();
      const platform::TRgb want = inside ? picture.Pixel(x, y) : face;
      const platform::TRgb seen = frame.pixels[static_cast<size_t>(y) * frame.width + x];
      if (seen == want || ++count > 4) continue;
      char text[96];
      std::snprintf(text, sizeof text, "(%d, %d) is %06X, wanted %06X%s; ", x, y,
                    static_cast<unsigned>(seen), static_cast<unsigned>(want),
                    inside ? " (the picture)" : " (the button face)");
      faults += text;
    }
  if (count > 0) faults += std::to_string(count) + " pixels differ";
  return faults;
}

// The throwing query: lines 1 and 2 have ink, and everything from line 3's top down is blue.
template <typename TFrame>
void CheckPartialPicture(const TForm1& form, const TFrame& frame, const TFail& fail) {
  const int second_top = form.ScaledLength(5 + 13), third_top = form.ScaledLength(5 + 2 * 13);
  int ink[2] = {0, 0}, below = 0;
  for (int y = 0; y < form.ClientHeight && y < frame.height; ++y)
    for (int x = 0; x < form.ClientWidth && x < frame.width; ++x) {
      const bool blue =
          frame.pixels[static_cast<size_t>(y) * frame.width + x] == picture_checks::kBlue;
      if (y >= third_top)
        below += !blue;
      else if (!blue)
        ++ink[y < second_top ? 0 : 1];
    }
  if (ink[0] == 0) fail("line 1 has no ink");
  if (ink[1] == 0) fail("line 2 has no ink");
  if (below > 0) fail(std::to_string(below) + " pixels below line 2 are not blue");
}

// The client size the window must have after `event`, given the one before; {0, 0} where any
// larger than `picture` will do.
inline std::pair<int, int> SizeAfter(const std::string& event, std::pair<int, int> before,
                                     const TPlatform& system) {
  int width = 0, height = 0;
  if (std::sscanf(event.c_str(), "resize %d %d", &width, &height) == 2) return {width, height};
  if (event == "maximise") return {system.maximised_width, system.maximised_height};
  return before;
}

inline std::string WithLineEnds(const std::string& text, const char* line_end) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string(line_end) : std::string(1, c);
  return out;
}

// What was shown, in order: "window TITLE", "message box TITLE: TEXT".
template <typename TRecord>
std::vector<std::string> ShownInOrder(const TRecord& record) {
  std::vector<std::string> shown;
  for (const auto& s : record.shown)
    shown.push_back((s.kind == s.kWindow ? "window " : "message box ") + s.title +
                    (s.text.empty() ? "" : ": " + s.text));
  return shown;
}

template <typename TRecord>
void CheckShown(const TRow& row, const TRecord& record, const TPlatform& system,
                const TFail& fail) {
  Same(fail, "title", record.title, std::string(kTitle));
  Same(fail, "class", record.class_name, std::string("TForm1"));
  if (system.program_name) Same(fail, "program name", record.program_name, std::string("Project1"));
  std::vector<std::string> wanted = {std::string("window ") + kTitle};
  if (row.dump == nullptr)
    wanted.insert(wanted.begin(), "message box Project1: CPUID leaf 3 could not be read");
  const std::vector<std::string> seen = ShownInOrder(record);
  std::string seen_text, wanted_text;
  for (const std::string& s : seen) seen_text += "[" + s + "] ";
  for (const std::string& s : wanted) wanted_text += "[" + s + "] ";
  if (seen != wanted) fail("shown in order: saw " + seen_text + "wanted " + wanted_text);
}

// After a key: the report copied once more, or the clipboard as another program left it.
template <typename TStep>
void CheckKey(const TRow& row, const TExpected& expected, const TStep& step,
              const TPlatform& system, int* copies, const TFail& fail) {
  if (row.script->keys == kEveryKeyCopies) {
    Same(fail, "copies", step.copies, ++*copies);
    Same(fail, "the clipboard", step.clipboard, WithLineEnds(expected.text, system.line_end));
  } else {
    Same(fail, "copies", step.copies, 0);
    Same(fail, "the clipboard", step.clipboard, std::string(kOtherProgramsText));
  }
}

// Every check of one row's record; each fault goes to `fail`, after each event named.
template <typename TRecord>
void CheckRun(const TRow& row, const TExpected& expected, const TRecord& record,
              const TPlatform& system, const TFail& fail) {
  CheckShown(row, record, system, fail);
  const std::pair<int, int> made = {expected.Picture().Width(), expected.Picture().Height()};
  if (row.ppi == 96 || system.sizes_in_tahoma)
    Same(fail, "the size it is made at", made, std::make_pair(row.width, row.height));
  std::pair<int, int> size = made;
  int copies = 0;
  for (const auto& step : record.steps) {
    const TFail after = [&](const std::string& fault) {
      fail("after '" + step.event + "': " + fault);
    };
    size = SizeAfter(step.event, size, system);
    const std::pair<int, int> seen = {step.client_width, step.client_height};
    if (size.first == 0 && (seen.first <= made.first || seen.second <= made.second))
      after("the client size: saw " + Shown(seen) + ", wanted larger than " + Shown(made));
    if (size.first == 0) size = seen;
    Same(after, "the client size", seen, size);
    if (step.event.rfind("key ", 0) == 0) CheckKey(row, expected, step, system, &copies, after);
    if (step.frame.pixels.empty()) continue;
    const std::string faults = FrameFaults(step.frame, expected.Picture(), system.button_face);
    if (!faults.empty()) after("the picture: " + faults);
    if (row.dump == nullptr) CheckPartialPicture(*expected.form, step.frame, after);
  }
  if (record.steps.empty() || record.steps.back().event != "close")
    fail("the script was not played to its close");
  if (!record.quit) fail("the message loop did not end on close");
  Same(fail, "exit status", record.exit_status, 0);
}

}  // namespace window_table
