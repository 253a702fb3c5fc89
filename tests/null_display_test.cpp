// The window's behaviours, in-process, on the null display system (ui/null/null_display.h): the
// program's own main, on a recorded processor (or the throwing query, in the build of this file
// that links it), at a resolution, driven by a script of events. One table of rows; after each
// event the window must show what a user would see:
//   - its title, class and program name; once shown, its client size at that resolution;
//   - the picture the report draws with no window (render_report's), pixel for pixel, at the top
//     left, and the button face wherever the client area is larger: after enlarging, after
//     starting maximised, after shrinking and enlarging again;
//   - the copy keys put cpureport's text of the processor on the clipboard; other keys leave
//     what another program copied there;
//   - the throwing query: the message box comes before the window, the window shows lines 1 and 2
//     and blue below them, and the copy keys copy those two lines;
//   - closing ends the message loop and the program with status 0.
#include "null/null_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "freetype/face.h"
#include "picture_checks.h"
#include "recording_sink.h"
#include "test_data.h"
#include "text_escape.h"

int Project1Main();  // Project1.cpp's main, built under this name for the tests

namespace {

using picture_checks::kBlue;
using platform::null_display::TFrame;
using platform::null_display::TRecord;
using platform::null_display::TShown;
using platform::null_display::TStep;

constexpr const char* kTitle = "마더보드 테스트";
constexpr platform::TRgb kButtonFace = 0xF0F0F0;  // clBtnFace as the Linux backends paint it
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// What the keys of a script must do.
enum TKeys {
  kNoKeys,
  kEveryKeyCopies,  // each puts the report on the clipboard
  kNoKeyCopies,     // none touches the clipboard
};

struct TScript {
  const char* name;
  const char* events;
  TKeys keys;
};

constexpr TScript kShown = {"shown", "show; close", kNoKeys};
constexpr TScript kEnlarged = {"enlarged", "show; resize 800 700; expose; close", kNoKeys};
constexpr TScript kMaximised = {"maximised", "maximise; close", kNoKeys};
// The picture keeps the size it was drawn at: a smaller window does not make it smaller.
constexpr TScript kShrunk = {"shrunk_and_enlarged", "show; resize 300 200; resize 900 800; close",
                             kNoKeys};
constexpr TScript kCopyKeys = {
    "copy_keys", "show; key ctrl+c; key ctrl+Insert; numlock off; key ctrl+KP_Insert; close",
    kEveryKeyCopies};
constexpr TScript kOtherKeys = {
    "other_keys",
    "show; key c; key Insert; key KP_Insert; key shift+c; key alt+c; key ctrl+v; close",
    kNoKeyCopies};
// Ctrl+C on every layout, as GTK and Qt match it: the key that gives c in any group copies in
// whichever group is active.
constexpr TScript kCopyKeysOnLayouts = {
    "copy_keys_on_layouts",
    "show; layout ru,us 0; key ctrl+Cyrillic_es;"
    "layout ru,us 1; key ctrl+c; layout gr,us 0;"
    "key ctrl+Greek_psi; layout gr,us 1; key ctrl+c;"
    "layout us,ru 1; key ctrl+Cyrillic_es;"
    "layout ru,us 0; key ctrl+Insert; key ctrl+KP_Insert; close",
    kEveryKeyCopies};
constexpr TScript kOtherKeysOnLayouts = {
    "other_keys_on_layouts",
    "show; layout ru,us 0; key ctrl+Cyrillic_yeru; layout ru,us 1; key ctrl+s;"
    "layout gr,us 0; key ctrl+Greek_sigma; layout ru,us 0; key Cyrillic_es;"
    "layout us; numlock on; key ctrl+KP_Insert; close",
    kNoKeyCopies};
constexpr TScript kException = {"exception", "show; key ctrl+c; resize 700 600; close",
                                kEveryKeyCopies};

struct TRow {
  const TScript* script;
  const char* dump;  // in tests/data; nullptr: the throwing query
  int ppi;
  int width, height;  // the client size once shown, with Tahoma (at 96 the design, in any face)
};

constexpr TRow kRows[] = {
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

void PrintTo(const TRow& row, std::ostream* os) {
  *os << row.script->name << " (" << row.script->events << ") on "
      << (row.dump != nullptr ? row.dump : "the throwing query") << " at " << row.ppi;
}

std::string RowName(const TRow& row) {
  return std::string(row.script->name) + "_" +
         (row.dump != nullptr ? DumpTestName(row.dump) : "throwing_query") + "_at" +
         std::to_string(row.ppi);
}

// What the window must show, drawn with no window as render_report draws it: the picture, the
// lines the report sent (up to its failure), and the report's text as cpureport prints it.
struct TExpected {
  std::unique_ptr<TForm1> form;
  TLines lines;
  std::string text;
  const TBitmap& Picture() const { return *form->img_info->Picture(); }
};

#ifndef MBT_NULL_THROWING
// cpureport --replay's text: the --fields fixture without the TAB between label and value.
std::string CpureportText(const std::string& dump) {
  std::ifstream in(DataPath(dump.substr(0, dump.find('.')) + ".fields"));
  std::string text, line;
  while (std::getline(in, line)) text += line.erase(line.find('\t'), 1) + "\n";
  EXPECT_FALSE(text.empty()) << "no fixture for " << dump;
  return text;
}

TExpected Expect(const TRow& row) {
  picture_checks::TShownForm shown(LoadDump(row.dump), row.ppi);
  return {std::move(shown.form), shown.lines, CpureportText(row.dump)};
}

// The program on the row's recorded processor.
TRecord Play(const TRow& row, const platform::null_display::TSettings& settings) {
  const TCpuidDump dump = LoadDump(row.dump);
  const TReplayScope replay(&dump);
  return platform::null_display::Run(&Project1Main, settings);
}
#else
// The lines up to the report's failure, in cpureport's text (ReportLineText is what it prints).
std::string PartialText(const TLines& lines) {
  std::string text;
  for (const auto& [label, value] : lines) text += ReportLineText(label, value) + "\n";
  return text;
}

// The throwing query fails at leaf 3: what the show handler drew and the report sent before it.
TExpected Expect(const TRow& row) {
  TExpected expected{std::make_unique<TForm1>(nullptr), {}, {}};
  expected.form->LoadDefinition(platform::LoadResource("TFORM1"), row.ppi);
  TRecordingSink sink;
  EXPECT_THROW(ShowCpuInfo(sink), std::runtime_error) << "the throwing query did not throw";
  EXPECT_THROW(expected.form->FormShow(expected.form.get()), std::runtime_error);
  expected.lines = sink.lines;
  expected.text = PartialText(sink.lines);
  return expected;
}

TRecord Play(const TRow&, const platform::null_display::TSettings& settings) {
  return platform::null_display::Run(&Project1Main, settings);
}
#endif

// Where the frame is not the picture at its top left and the button face beside and below it:
// the first few pixels that differ and how many do; empty where none does.
std::string FrameFaults(const TFrame& frame, const TBitmap& picture) {
  std::string faults;
  int count = 0;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const bool inside = x < picture.Width() && y < picture.Height();
      const platform::TRgb want = inside ? picture.Pixel(x, y) : kButtonFace;
      if (frame.At(x, y) == want || ++count > 4) continue;
      char text[96];
      std::snprintf(text, sizeof text, "(%d, %d) is %06X, wanted %06X%s; ", x, y, frame.At(x, y),
                    want, inside ? " (the picture)" : " (the button face)");
      faults += text;
    }
  if (count > 0) faults += std::to_string(count) + " pixels differ";
  return faults;
}

// The client size the window must have after `event`, given the one before.
std::pair<int, int> SizeAfter(const std::string& event, std::pair<int, int> before) {
  int width = 0, height = 0;
  if (std::sscanf(event.c_str(), "resize %d %d", &width, &height) == 2) return {width, height};
  if (event == "maximise") return {kScreenWidth, kScreenHeight};
  return before;
}

class NullDisplay : public testing::TestWithParam<TRow> {};

// The window is made at the size of the picture drawn with no window: the design at 96 in any
// face, elsewhere the table's size where the face is Tahoma.
void CheckMadeSize(const TRow& row, const TBitmap& picture) {
  const std::pair<int, int> made = {picture.Width(), picture.Height()};
  const std::string face = platform::freetype::FaceFor(platform::kCanvasFace).path;
  const bool tahoma = face.size() >= 10 && face.substr(face.size() - 10) == "tahoma.ttf";
  if (row.ppi == 96 || tahoma) {
    EXPECT_EQ(made, std::make_pair(row.width, row.height)) << "the window's size in " << face;
  }
}

void CheckKey(const TRow& row, const TExpected& expected, const TStep& step, int* copies) {
  if (row.script->keys == kEveryKeyCopies) {
    EXPECT_EQ(step.copies, ++*copies) << "the key did not copy";
    EXPECT_EQ(step.clipboard, expected.text) << "what the key copied";
  } else {
    EXPECT_EQ(step.copies, 0) << "the key copied";
    EXPECT_EQ(step.clipboard, platform::null_display::TSettings().clipboard)
        << "the clipboard after a key that copies nothing";
  }
}

// The throwing query: lines 1 and 2 have ink, and everything from line 3's top down is blue.
void CheckPartialPicture(const TForm1& form, const TFrame& frame) {
  const int third_top = form.ScaledLength(5 + 2 * 13);
  int ink[2] = {0, 0}, below = 0;
  for (int y = 0; y < form.ClientHeight && y < frame.height; ++y)
    for (int x = 0; x < form.ClientWidth && x < frame.width; ++x) {
      if (y >= third_top)
        below += frame.At(x, y) != kBlue;
      else if (frame.At(x, y) != kBlue)
        ++ink[y < form.ScaledLength(5 + 13) ? 0 : 1];
    }
  EXPECT_GT(ink[0], 0) << "line 1 has no ink";
  EXPECT_GT(ink[1], 0) << "line 2 has no ink";
  EXPECT_EQ(below, 0) << "pixels not blue below line 2";
}

TEST_P(NullDisplay, ShowsWhatAUserSees) {
  const TRow& row = GetParam();
  const TExpected expected = Expect(row);
  platform::null_display::TSettings settings;
  settings.pixels_per_inch = row.ppi;
  settings.script = row.script->events;
  settings.screen_width = kScreenWidth;
  settings.screen_height = kScreenHeight;
  const TRecord record = Play(row, settings);

  EXPECT_EQ(record.title, kTitle);
  EXPECT_EQ(record.class_name, "TForm1");
  EXPECT_EQ(record.program_name, "Project1");
  std::vector<std::string> shown;
  for (const TShown& s : record.shown)
    shown.push_back((s.kind == TShown::kWindow ? "window " : "message box ") + s.title +
                    (s.text.empty() ? "" : ": " + s.text));
  std::vector<std::string> want_shown = {std::string("window ") + kTitle};
  if (row.dump == nullptr)
    want_shown.insert(want_shown.begin(), "message box Project1: CPUID leaf 3 could not be read");
  EXPECT_EQ(shown, want_shown) << "what was shown, in order";

  CheckMadeSize(row, expected.Picture());
  std::pair<int, int> size = {expected.Picture().Width(), expected.Picture().Height()};
  int copies = 0;
  for (const TStep& step : record.steps) {
    SCOPED_TRACE("after '" + step.event + "'");
    size = SizeAfter(step.event, size);
    EXPECT_EQ(std::make_pair(step.client_width, step.client_height), size) << "the client size";
    if (step.event.rfind("key ", 0) == 0) CheckKey(row, expected, step, &copies);
    if (step.frame.pixels.empty()) continue;
    EXPECT_EQ(FrameFaults(step.frame, expected.Picture()), "");
    if (row.dump == nullptr) CheckPartialPicture(*expected.form, step.frame);
  }
  ASSERT_FALSE(record.steps.empty());
  EXPECT_EQ(record.steps.back().event, "close") << "the last event played";
  EXPECT_TRUE(record.quit) << "the message loop did not end on close";
  EXPECT_EQ(record.exit_status, 0);
}

#ifdef MBT_NULL_THROWING
constexpr bool kThrowingBuild = true;
#else
constexpr bool kThrowingBuild = false;
#endif

std::vector<TRow> RowsOfThisBuild() {
  std::vector<TRow> rows;
  for (const TRow& row : kRows)
    if ((row.dump == nullptr) == kThrowingBuild) rows.push_back(row);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, NullDisplay, testing::ValuesIn(RowsOfThisBuild()),
                         [](const testing::TestParamInfo<TRow>& info) {
                           return RowName(info.param);
                         });

}  // namespace

#ifndef MBT_NULL_THROWING
namespace {

int runs = 0;
int CountedMain() {
  ++runs;
  return 0;
}

// A script the null display cannot play is refused before the program runs, naming the event:
// a key it could not press would otherwise pass as one that copies nothing.
struct TBadScript {
  const char* name;
  const char* script;
  const char* error;
};

constexpr TBadScript kBadScripts[] = {
    {"unknown_event", "show; jump", "script event 'jump': no such event"},
    {"resize_of_one_number", "resize 800", "script event 'resize 800': no such event"},
    {"empty_window", "resize 0 10", "script event 'resize 0 10': a window is at least 1 x 1"},
    {"unknown_key_symbol", "key ctrl+cee", "script event 'key ctrl+cee': no key symbol is called"},
    {"unknown_modifier", "key hyperctrl+c",
     "script event 'key hyperctrl+c': no modifier is called"},
    {"key_of_another_layout", "key ctrl+Cyrillic_es",
     "script event 'key ctrl+Cyrillic_es': no key gives Cyrillic_es in group 0 of us"},
    {"group_beyond_the_layouts", "layout ru,us 2",
     "script event 'layout ru,us 2': the layouts ru,us have no group 2"},
};

void PrintTo(const TBadScript& bad, std::ostream* os) {
  *os << "'" << bad.script << "'";
}

class BadScript : public testing::TestWithParam<TBadScript> {};

TEST_P(BadScript, IsRefusedBeforeTheProgramRuns) {
  platform::null_display::TSettings settings;
  settings.script = GetParam().script;
  runs = 0;
  try {
    platform::null_display::Run(&CountedMain, settings);
    ADD_FAILURE() << "the script was played";
  } catch (const platform::null_display::EScriptError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(GetParam().error, 0), 0u)
        << "the error is: " << e.what() << "\nwanted it to start: " << GetParam().error;
  }
  EXPECT_EQ(runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, BadScript, testing::ValuesIn(kBadScripts),
                         [](const testing::TestParamInfo<TBadScript>& info) {
                           return std::string(info.param.name);
                         });

// PROJECT1_DISPLAY names the null display in a test build; the error for another value names
// what the build takes, and the null display outside a run says it has no script.
TEST(DisplayChoice, NamesTheNullDisplayOfATestBuild) {
  const struct {
    const char* value;
    const char* error;
  } cases[] = {
      {"vulkan", "PROJECT1_DISPLAY is 'vulkan': it takes x11, wayland or null"},
      {"null", "the null display has no script (it runs under null_display::Run)"},
  };
  for (const auto& c : cases) {
    setenv("PROJECT1_DISPLAY", c.value, 1);
    std::string error;
    EXPECT_FALSE(platform::Open("Project1", &error)) << c.value;
    EXPECT_EQ(error, c.error);
  }
  unsetenv("PROJECT1_DISPLAY");
}

}  // namespace
#endif
