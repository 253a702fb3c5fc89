// What the X11 backend's files share: the display (x11_display.cpp: the connection, its visual and
// atoms, the routing of events to our windows), the clipboard, and the top-level window that the
// form's window and the message box both are (x11_window.cpp).
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>

#include "../fatal.h"
#include "../linux/display_system.h"
#include "x11_pixels.h"

namespace platform::x11 {

extern Display* display;
extern int pixels_per_inch;
// The TrueColor visual our windows use, its colormap, and how pictures become its pixels.
extern Visual* visual;
extern int depth;
extern Colormap colormap;
const TPixelFormat& PixelFormat();

class TTopLevel;
// Dispatch hands the events for `window` to `top_level`'s Handle, until Unroute.
void Route(Window window, TTopLevel* top_level);
void Unroute(Window window);

// The form's window (x11_window.cpp) and the message box (x11_message_box.cpp).
std::unique_ptr<INativeWindow> MakeMainWindow(const TWindowParams& params, IWindowHost& host);
void ShowMessageBox(const std::string& program_name, const std::string& text);

Atom AtomOf(const char* name);
// The window manager asks the window to close: WM_DELETE_WINDOW in a WM_PROTOCOLS message of
// format 32, and in no other message whatever its first word.
bool IsDeleteRequest(const XEvent& event);
// The event says that the window it is for was destroyed (by another client).
bool IsDestroyed(const XEvent& event);
// Hands the event to the window it is for, if that is one of ours; takes note of a changed
// keyboard mapping.
void Dispatch(XEvent& event);
// The program's name, as Open was given it: the start of the line of Fatal (../fatal.h).
// Kept in a plain buffer, as an X error may end the program at any time, even during exit.
const char* ProgramName();

// The CLIPBOARD selection (x11_clipboard.cpp). Whether the key copies, by the rule of every Linux
// backend (../linux/copy_keys.h).
bool IsCopyKey(const XKeyEvent& key);
// Makes `window` the owner from the key press's `time` (or, for a key sent by another client with
// no time, from the server's time now), offering `text`; nothing when it is empty.
void OwnClipboard(Window window, Time time, std::string text);
// Answers a SelectionRequest and takes note of a SelectionClear; false for any other event.
bool HandleClipboardEvent(const XEvent& event);
// At exit, while the window is still there: if it owns CLIPBOARD and a clipboard manager runs,
// unmaps the window and hands the text to the manager, waiting a moment at most (1.5 s); with no
// manager, or nothing of ours on the clipboard, returns at once.
void HandClipboardOver();

struct TTopLevelParams {
  int width = 0, height = 0;
  TRgb background = 0;
  std::string title;      // UTF-8
  std::string wm_class;   // both parts of WM_CLASS
  const char* type = "";  // the _NET_WM_WINDOW_TYPE atom
};

// One top-level window with its GC, named, with the protocols and the process id set, and
// receiving its events from Dispatch; destroyed with this object. Until then an X error saying
// that the window is gone (another client destroyed it) is expected, and ignored.
class TTopLevel {
 public:
  TTopLevel(const TTopLevelParams& params, std::function<void(XEvent&)> handler);
  ~TTopLevel();
  TTopLevel(const TTopLevel&) = delete;
  TTopLevel& operator=(const TTopLevel&) = delete;

  Window Id() const { return window_; }
  // Copies the part `r` of the window from `picture`, whose top-left sits at (left, top).
  void Put(const TSurface& picture, int left, int top, const XRectangle& r) const;
  void Handle(XEvent& event);

 private:
  std::function<void(XEvent&)> handler_;
  Window window_;
  GC gc_;
  bool destroyed_ = false;
};

}  // namespace platform::x11
