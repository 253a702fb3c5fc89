// The CLIPBOARD selection on X11: the copy keys (Ctrl+C on any layout, Ctrl+Insert, Ctrl with
// keypad Insert) make our window its owner, and while the program runs we answer the requests of
// whoever pastes, TARGETS, TIMESTAMP and MULTIPLE among them (ICCCM section 2). The text is small,
// so every answer fits one property and no INCR transfer is needed. At exit a clipboard manager,
// if there is one, is handed the text (HandClipboardOver), so that it outlives the window.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "../linux/copy_keys.h"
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

// Writes the selection as `target` on the requestor's `property`; false for a target we do not
// offer.
bool Convert(Window requestor, Atom target, Atom property) {
  if (target == AtomOf("TARGETS")) {
    const Atom targets[] = {AtomOf("TARGETS"), AtomOf("MULTIPLE"), AtomOf("TIMESTAMP"),
                            AtomOf("UTF8_STRING"), XA_STRING};
    XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets), 5);
    return true;
  }
  if (target == AtomOf("TIMESTAMP")) {  // format-32 data are longs to Xlib
    const long since = static_cast<long>(clipboard.since);
    XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&since), 1);
    return true;
  }
  // The text is ASCII: the same bytes are UTF-8 and the Latin-1 of STRING.
  if (target != AtomOf("UTF8_STRING") && target != XA_STRING) return false;
  XChangeProperty(display, requestor, property, target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(clipboard.text.data()),
                  static_cast<int>(clipboard.text.size()));
  return true;
}

// MULTIPLE: the requestor's property holds (target, property) pairs; each is converted, and the
// target of each refused pair is replaced by None in the property (ICCCM section 2.6.2).
bool ConvertEach(Window requestor, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (property == None ||
      XGetWindowProperty(display, requestor, property, 0, 1024, False, AnyPropertyType, &type,
                         &format, &count, &left, &data) != Success)
    return false;
  std::vector<long> pairs;
  if (data != nullptr && format == 32)
    pairs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count / 2 * 2);
  if (data != nullptr) XFree(data);
  if (pairs.empty()) return false;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const Atom target = static_cast<Atom>(pairs[i]), into = static_cast<Atom>(pairs[i + 1]);
    if (into == None || !Convert(requestor, target, into)) pairs[i] = None;
  }
  XChangeProperty(display, requestor, property, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(pairs.data()),
                  static_cast<int>(pairs.size()));
  return true;
}

// Writes the answer on the requestor's property; None when the request is refused.
Atom Answer(const XSelectionRequestEvent& request) {
  if (request.selection != AtomOf("CLIPBOARD") || !OwnedAt(request.owner, request.time))
    return None;
  if (request.target == AtomOf("MULTIPLE"))
    return ConvertEach(request.requestor, request.property) ? request.property : None;
  // A requestor of before ICCCM names no property: the target is used for it.
  const Atom property = request.property != None ? request.property : request.target;
  return Convert(request.requestor, request.target, property) ? property : None;
}

// The window's own property changed, or the window is gone.
Bool TimeOrGone(Display*, XEvent* event, XPointer window) {
  const Window w = *reinterpret_cast<Window*>(window);
  return (event->type == PropertyNotify && event->xproperty.window == w &&
          event->xproperty.atom == AtomOf("_PROJECT1_TIME")) ||
         (event->type == DestroyNotify && event->xdestroywindow.window == w);
}

// The server's time now, from the PropertyNotify of a zero-length append to a property of the
// window (ICCCM section 2.1); CurrentTime if another client destroys the window first, whose
// DestroyNotify stays queued.
Time ServerTime(Window window) {
  XChangeProperty(display, window, AtomOf("_PROJECT1_TIME"), XA_STRING, 8, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(""), 0);
  XEvent event;
  XPeekIfEvent(display, &event, TimeOrGone, reinterpret_cast<XPointer>(&window));
  if (event.type != PropertyNotify) return CurrentTime;
  XIfEvent(display, &event, TimeOrGone, reinterpret_cast<XPointer>(&window));
  return event.xproperty.time;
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

// The key as Xlib reads it, for the rule every Linux backend shares (copy_keys.h).
bool IsCopyKey(const XKeyEvent& key) {
  TKeyPress press;
  press.control = (key.state & ControlMask) != 0;
  unsigned int consumed = 0;
  KeySym sym = NoSymbol;
  XkbLookupKeySym(display, static_cast<KeyCode>(key.keycode), key.state, &consumed, &sym);
  press.keysym = static_cast<uint32_t>(sym);
  // A server with no XKB has one group, read from the core keyboard mapping.
  press.unshifted.push_back(XLookupKeysym(const_cast<XKeyEvent*>(&key), 0));
  for (int group = 0; group < XkbNumKbdGroups; ++group)
    press.unshifted.push_back(
        XkbKeycodeToKeysym(display, static_cast<KeyCode>(key.keycode), group, 0));
  return IsCopyPress(press);
}

// The server keeps an owner that took the selection later than `time`: then we own nothing.
void OwnClipboard(Window window, Time time, std::string text) {
  if (text.empty()) return;
  if (time == CurrentTime) time = ServerTime(window);
  if (time == CurrentTime) return;  // the window is gone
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

namespace {

// How long the program may wait at exit for a clipboard manager to take the text. A manager on
// the same machine saves our few hundred bytes in a few round trips, milliseconds; over a slow
// remote link (100 ms a round trip) well under a second. A manager that owns CLIPBOARD_MANAGER but
// never answers (xfce4-clipman, which copies every change as it happens instead) costs the whole
// wait, so it is kept short: the window goes at once, only the process stays for it. GTK's 10 s
// are meant for large pictures sent in INCR pieces.
constexpr std::chrono::milliseconds kHandoverBound{1500};

// The next event, or false once `deadline` passes with none. XPending sends what is buffered and
// reads what came; a server gone ends the program there (the I/O error handler), and never hangs.
bool NextEventBefore(std::chrono::steady_clock::time_point deadline, XEvent* event) {
  for (;;) {
    if (XPending(display) > 0) {
      XNextEvent(display, event);
      return true;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

// The manager's answer to our SAVE_TARGETS: done, whether it saved (a property) or not (None).
bool IsSaveAnswer(const XEvent& event, Window window) {
  return event.type == SelectionNotify && event.xselection.requestor == window &&
         event.xselection.selection == AtomOf("CLIPBOARD_MANAGER") &&
         event.xselection.target == AtomOf("SAVE_TARGETS");
}

}  // namespace

// The freedesktop clipboard-manager convention, kept as GTK keeps it: we ask for the
// CLIPBOARD_MANAGER selection to be converted to SAVE_TARGETS, into a property of our window that
// names the targets to save; the manager converts those of CLIPBOARD from us, takes CLIPBOARD
// itself, and answers with a SelectionNotify. Until then we answer its requests, every target we
// offer (TARGETS, MULTIPLE and TIMESTAMP too), as while the program ran. The wait ends early when
// CLIPBOARD is taken from us (by the manager, or by a copy elsewhere) or another client destroys
// the window.
void HandClipboardOver() {
  const Window window = clipboard.owner;
  if (window == None) return;  // nothing copied, or another client has copied since
  // The server's word: a window destroyed by another client owns nothing, with no SelectionClear.
  if (XGetSelectionOwner(display, AtomOf("CLIPBOARD")) != window) return;
  if (XGetSelectionOwner(display, AtomOf("CLIPBOARD_MANAGER")) == None) return;
  // The window goes now, as it would with no manager; only the handover is waited for.
  XUnmapWindow(display, window);
  const Atom targets[] = {AtomOf("UTF8_STRING"), XA_STRING};
  XChangeProperty(display, window, AtomOf("_PROJECT1_SAVE_TARGETS"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(targets), 2);
  const Time time = ServerTime(window);
  if (time == CurrentTime) return;  // the window is gone
  XConvertSelection(display, AtomOf("CLIPBOARD_MANAGER"), AtomOf("SAVE_TARGETS"),
                    AtomOf("_PROJECT1_SAVE_TARGETS"), window, time);
  const auto deadline = std::chrono::steady_clock::now() + kHandoverBound;
  XEvent event;
  while (clipboard.owner == window && NextEventBefore(deadline, &event)) {
    if (IsSaveAnswer(event, window)) return;
    if (IsDestroyed(event) && event.xany.window == window) {
      Dispatch(event);  // the window takes note that it is gone
      return;
    }
    HandleClipboardEvent(event);
  }
}

}  // namespace platform::x11
