// The Windows side of window_table_test: Project1's own main on the real win32 layer, a script
// played beside its message loop, and what the window showed after each event. Apart from the
// table's own file, as <windows.h> and the window layer's MulDiv cannot meet in one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace window_player {

// What the window showed, as the null display keeps it (ui/null/null_display.h).
struct TFrame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
struct TShown {
  enum TKind { kWindow, kMessageBox } kind = kWindow;
  std::string title, text;
};
struct TStep {
  std::string event;
  int client_width = 0, client_height = 0;
  TFrame frame;
  std::string clipboard;
  int copies = 0;
};
struct TRecord {
  std::string title, class_name, program_name;
  std::vector<TShown> shown;
  std::vector<TStep> steps;
  bool quit = false;
  int exit_status = -1;
};

// Runs `entry` (a program's main) with a thread timer beside its message loop that plays `script`
// (../window_table.h has its words; layouts excepted), another program's `others_text` on the
// clipboard first; the events it could not send go to `faults`.
TRecord Play(int (*entry)(), const std::string& script, const std::string& others_text,
             std::vector<std::string>* faults);

// This program again, with `args` (its own name first), sharing its standard handles, and started
// maximised as `start /max` starts a program where `maximised`: its exit status, or -1 where it
// could not be started.
int RunAgain(const std::vector<std::string>& args, bool maximised);

// clBtnFace as the system paints it, 0x00RRGGBB.
uint32_t ButtonFace();

}  // namespace window_player
