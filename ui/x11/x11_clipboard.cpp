// The CLIPBOARD selection on X11: Ctrl+C or Ctrl+Insert makes our window its owner, and while
// the program runs we answer the requests of whoever pastes (ICCCM section 2). The text is small,
// so every answer fits one property and no INCR transfer is needed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>

#include "x11.h"

namespace platform::x11 {
namespace {

struct TClipboard {
  Window owner = None;
  Time since = CurrentTime;
  std::string text;
} clipboard;

// Server times are 32-bit milliseconds that wrap around.
bool Earlier(Time a, Time b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) < 0;
}

bool OwnedAt(Window window, Time time) {
  return clipboard.owner != None && window == clipboard.owner &&
         (time == CurrentTime || clipboard.since == CurrentTime || !Earlier(time, clipboard.since));
}

// Writes the answer on the requestor's property; None when the request is refused.
Atom Answer(const XSelectionRequestEvent& request) {
  // A requestor of before ICCCM names no property: the target is used for it.
  const Atom property = request.property != None ? request.property : request.target;
  if (request.selection != AtomOf("CLIPBOARD") || !OwnedAt(request.owner, request.time))
    return None;
  if (request.target == AtomOf("TARGETS")) {
    const Atom targets[] = {AtomOf("TARGETS"), AtomOf("UTF8_STRING"), XA_STRING};
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), 3);
    return property;
  }
  // The text is ASCII: the same bytes are UTF-8 and the Latin-1 of STRING.
  if (request.target != AtomOf("UTF8_STRING") && request.target != XA_STRING) return None;
  XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(clipboard.text.data()),
                  static_cast<int>(clipboard.text.size()));
  return property;
}

int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

// A requestor may be gone by the time we answer; the error that brings must not end the program,
// so the answer is sent under a handler that ignores it, and synced before that handler goes.
void Reply(const XSelectionRequestEvent& request) {
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreError);
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = Answer(request);
  reply.xselection.time = request.time;
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XSync(display, False);
  XSetErrorHandler(previous);
}

}  // namespace

bool IsCopyKey(const XKeyEvent& key) {
  const KeySym sym = XLookupKeysym(const_cast<XKeyEvent*>(&key), 0);
  return (key.state & ControlMask) != 0 && (sym == XK_c || sym == XK_Insert);
}

// The server keeps an owner that took the selection later than `time`: then we own nothing.
void OwnClipboard(Window window, Time time, std::string text) {
  if (text.empty()) return;
  XSetSelectionOwner(display, AtomOf("CLIPBOARD"), window, time);
  if (XGetSelectionOwner(display, AtomOf("CLIPBOARD")) != window) return;
  clipboard = {window, time, std::move(text)};
}

bool HandleClipboardEvent(const XEvent& event) {
  if (event.type == SelectionRequest) {
    Reply(event.xselectionrequest);
    return true;
  }
  if (event.type != SelectionClear) return false;
  // A clear from before we took the selection again is stale.
  const XSelectionClearEvent& clear = event.xselectionclear;
  if (clear.selection == AtomOf("CLIPBOARD") && OwnedAt(clear.window, clear.time)) clipboard = {};
  return true;
}

}  // namespace platform::x11
