// The null display system, as SDL's dummy video driver and GLFW's null platform: a display of
// the Linux window layer (../linux/display_system.h) with no server, for the tests alone. Only
// test programs link it; it adds itself as PROJECT1_DISPLAY=null. Its message loop plays a script
// of the events a window system would send, and it keeps what a real one would show: the window's
// names and client size, the picture as the window presents it (the form's colour around it), the
// message boxes and the window's first show in the order they came, the clipboard, and whether
// the loop ended because the program quit.
//
// A script is events separated by ';' or new lines:
//   show | expose         the window is exposed: it presents its picture
//   resize W H            the client area becomes W x H, then is exposed
//   maximise              the client area becomes the screen's, then is exposed
//   key [MOD+]...KEYSYM   a key press: MOD is ctrl, shift or alt; KEYSYM an X key symbol name
//                         (c, Insert, KP_Insert, Cyrillic_es) that a key of the active group gives
//   layout LAYOUTS [N]    the keyboard: XKB layouts (us, ru,us) and the active group, from 0
//   numlock on | off      Num Lock, off at the start
//   close                 the window manager asks the window to close
// The keyboard is the keymap libxkbcommon compiles for the layouts (us at the start), read as the
// Wayland backend reads the compositor's, for the rule every Linux backend copies by.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "../platform.h"

namespace platform::null_display {

// A script it cannot play: the text names the event and why.
class EScriptError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The client area as the window presents it: Width() x Height(), row-major.
struct TFrame {
  int width = 0, height = 0;
  std::vector<TRgb> pixels;
  TRgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A window or a message box, when it is first shown.
struct TShown {
  enum TKind { kWindow, kMessageBox } kind = kWindow;
  std::string title;  // UTF-8
  std::string text;   // a message box's
};

// What the window shows once an event of the script has been handled.
struct TStep {
  std::string event;  // as the script has it
  int client_width = 0, client_height = 0;
  TFrame frame;  // as the window presents it now (nothing before it is first exposed)
  std::string clipboard;
  int copies = 0;  // how often the window has put text on the clipboard so far
};

struct TRecord {
  std::string title;         // the window's, UTF-8
  std::string class_name;    // the form's class
  std::string program_name;  // what Open was given, the X11 WM_CLASS
  std::vector<TShown> shown;
  std::vector<TStep> steps;
  bool quit = false;  // the message loop ended because the program quit
  int exit_status = -1;
};

struct TSettings {
  int pixels_per_inch = 96;
  std::string script;
  int screen_width = 1280, screen_height = 1024;
  std::string clipboard = "what another program copied";  // before the window copies anything
};

// Runs `entry` (a program's main) on the null display, PROJECT1_DISPLAY=null choosing it, with the
// script played in its message loop; what it showed, with the status `entry` returned. Throws
// EScriptError, before `entry` runs, for a script it cannot play.
TRecord Run(int (*entry)(), const TSettings& settings);

}  // namespace platform::null_display
