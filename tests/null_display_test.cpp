// The window's behaviours (window_table.h), in-process, on the null display system
// (ui/null/null_display.h): the program's own main on a recorded processor, or on the throwing
// query in the build of this file that links it, one CTest entry a row.
#include "null/null_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "freetype/face.h"
#include "test_data.h"
#include "window_table.h"

int Project1Main();  // Project1.cpp's main, built under this name for the tests

namespace window_table {
void PrintTo(const TRow& row, std::ostream* os) {
  *os << row.script->name << " (" << row.script->events << ") on "
      << (row.dump != nullptr ? row.dump : "the throwing query") << " at " << row.ppi;
}
}  // namespace window_table

namespace {

using namespace window_table;

#ifdef MBT_NULL_THROWING
constexpr bool kThrowingBuild = true;
#else
constexpr bool kThrowingBuild = false;
#endif

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

bool FaceIsTahoma() {
  const std::string face = platform::freetype::FaceFor(platform::kCanvasFace).path;
  return face.size() >= 10 && face.substr(face.size() - 10) == "tahoma.ttf";
}

// The null display: the button face as the Linux backends paint it (clBtnFace), LF line ends,
// a program name (X11's WM_CLASS), maximised to its screen.
TPlatform NullPlatform() {
  return {0xF0F0F0, "\n", true, kScreenWidth, kScreenHeight, FaceIsTahoma()};
}

#ifdef MBT_NULL_THROWING
TExpected Expect(const TRow& row) {
  return ExpectThrowing(row.ppi);
}

platform::null_display::TRecord Play(const TRow&,
                                     const platform::null_display::TSettings& settings) {
  return platform::null_display::Run(&Project1Main, settings);
}
#else
TExpected Expect(const TRow& row) {
  const std::string dump = row.dump;
  return ExpectReplayed(LoadDump(dump), row.ppi,
                        DataPath(dump.substr(0, dump.find('.')) + ".fields"));
}

// The program on the row's recorded processor, through the replay seam.
platform::null_display::TRecord Play(const TRow& row,
                                     const platform::null_display::TSettings& settings) {
  const TCpuidDump dump = LoadDump(row.dump);
  const TReplayScope replay(&dump);
  return platform::null_display::Run(&Project1Main, settings);
}
#endif

class NullDisplay : public testing::TestWithParam<TRow> {};

TEST_P(NullDisplay, ShowsWhatAUserSees) {
  const TRow& row = GetParam();
  const TExpected expected = Expect(row);
  ASSERT_FALSE(expected.text.empty()) << "no text of the report to copy";
  platform::null_display::TSettings settings;
  settings.pixels_per_inch = row.ppi;
  settings.script = row.script->events;
  settings.screen_width = kScreenWidth;
  settings.screen_height = kScreenHeight;
  settings.clipboard = kOtherProgramsText;
  CheckRun(row, expected, Play(row, settings), NullPlatform(),
           [](const std::string& fault) { ADD_FAILURE() << fault; });
}

INSTANTIATE_TEST_SUITE_P(Rows, NullDisplay, testing::ValuesIn(RowsOf(kThrowingBuild)),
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
