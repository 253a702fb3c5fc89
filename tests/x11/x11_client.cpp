// Another X client, as the window tests need one: it sends the window messages, converts the
// CLIPBOARD selection and prints what it got, tells the server's time, locks a keyboard group,
// and destroys a window with events for it still queued.
//   x11_client message WINDOW TYPE FORMAT   a ClientMessage whose first word is WM_DELETE_WINDOW
//   x11_client convert TARGET...            each target, one line each (see Print)
//   x11_client multiple TARGET...           all targets in one MULTIPLE request, one line each
//   x11_client time                         the server's time now
//   x11_client group N                      locks keyboard group N (0-3)
//   x11_client exposes WINDOW N             N Expose events, then destroys the window
//   x11_client copies WINDOW N              N Ctrl+C presses (sent, with no time), then destroys it
//   x11_client close WINDOW                 asks it to close as a window manager does, and tells
//                                           when it was unmapped and destroyed (see Close)
//   x11_client manager save|refuse|silent   a clipboard manager until killed (see Manage)
//   x11_client owner SELECTION              the selection's owner, in hex, or None
// A wait for an answer is bounded; then it says "no answer" and exits with status 2.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

Display* d;
Window own;

Atom A(const char* name) {
  return XInternAtom(d, name, False);
}

std::string Name(Atom atom) {
  if (atom == None) return "None";
  char* name = XGetAtomName(d, atom);
  std::string s = name;
  XFree(name);
  return s;
}

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "x11_client: %s\n", what);
  std::exit(2);
}

// The next event the predicate takes, within 10 s.
XEvent WaitFor(Bool (*wanted)(Display*, XEvent*, XPointer)) {
  XEvent event;
  for (int i = 0; i < 100; ++i) {
    if (XCheckIfEvent(d, &event, wanted, nullptr)) return event;
    pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, 100);
  }
  Die("no answer");
}

Bool IsSelectionNotify(Display*, XEvent* e, XPointer) {
  return e->type == SelectionNotify;
}
Bool IsPropertyNotify(Display*, XEvent* e, XPointer) {
  return e->type == PropertyNotify;
}

// "TARGET TYPE VALUE": atoms by name, integers in decimal, text with \n and \\ escaped; or
// "TARGET refused".
void Print(Atom target, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (property == None ||
      XGetWindowProperty(d, own, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                         &count, &left, &data) != Success ||
      type == None) {
    std::printf("%s refused\n", Name(target).c_str());
    return;
  }
  std::string value;
  for (unsigned long i = 0; i < count; ++i) {
    const long word = format == 32 ? reinterpret_cast<long*>(data)[i] : 0;
    if (format == 32 && i > 0) value += ' ';
    if (format == 32 && type == XA_ATOM)
      value += Name(static_cast<Atom>(word));
    else if (format == 32)
      value += std::to_string(static_cast<unsigned long>(word) & 0xFFFFFFFF);
    else if (data[i] == '\n' || data[i] == '\\')
      value += data[i] == '\n' ? "\\n" : "\\\\";
    else
      value += static_cast<char>(data[i]);
  }
  XFree(data);
  std::printf("%s %s %s\n", Name(target).c_str(), Name(type).c_str(), value.c_str());
}

Atom Request(Atom target, Atom property) {
  XConvertSelection(d, A("CLIPBOARD"), target, property, own, CurrentTime);
  return WaitFor(IsSelectionNotify).xselection.property;
}

Time ServerTime() {
  XChangeProperty(d, own, A("X11_CLIENT_TIME"), XA_STRING, 8, PropModeAppend,
                  reinterpret_cast<const unsigned char*>(""), 0);
  return WaitFor(IsPropertyNotify).xproperty.time;
}

void Send(Window to, XEvent& event) {
  event.xany.window = to;
  XSendEvent(d, to, False, NoEventMask, &event);
}

int Message(Window to, const char* type, int format) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.message_type = A(type);
  event.xclient.format = format;
  event.xclient.data.l[0] = static_cast<long>(A("WM_DELETE_WINDOW"));  // bytes too, in format 8
  Send(to, event);
  XSync(d, False);
  return 0;
}

int Convert(int argc, char** argv, bool multiple) {
  std::vector<Atom> targets;
  for (int i = 0; i < argc; ++i) targets.push_back(A(argv[i]));
  if (!multiple) {
    for (Atom target : targets) Print(target, Request(target, A("X11_CLIENT_VALUE")));
    return 0;
  }
  std::vector<long> pairs;
  for (size_t i = 0; i < targets.size(); ++i) {
    pairs.push_back(static_cast<long>(targets[i]));
    pairs.push_back(static_cast<long>(A(("X11_CLIENT_VALUE" + std::to_string(i)).c_str())));
  }
  XChangeProperty(d, own, A("X11_CLIENT_PAIRS"), A("ATOM_PAIR"), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(pairs.data()),
                  static_cast<int>(pairs.size()));
  if (Request(A("MULTIPLE"), A("X11_CLIENT_PAIRS")) == None) {
    std::printf("MULTIPLE refused\n");
    return 0;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(d, own, A("X11_CLIENT_PAIRS"), 0, 1024, True, AnyPropertyType, &type, &format,
                     &count, &left, &data);
  const long* answered = reinterpret_cast<long*>(data);
  std::printf("pairs %s %lu\n", Name(type).c_str(), count);
  for (unsigned long i = 0; i + 1 < count; i += 2) {
    if (answered[i] == None)
      std::printf("%s refused\n", Name(targets[i / 2]).c_str());
    else
      Print(answered[i], answered[i + 1]);
  }
  if (data != nullptr) XFree(data);
  return 0;
}

// The window gets its events and is destroyed in one batch, so they are queued when it goes.
int Destroy(Window window, int n, bool keys) {
  for (int i = 0; i < n; ++i) {
    XEvent event{};
    if (keys) {
      event.xkey.type = KeyPress;
      event.xkey.root = DefaultRootWindow(d);
      event.xkey.state = ControlMask;
      event.xkey.keycode = XKeysymToKeycode(d, XK_c);
      event.xkey.same_screen = True;
    } else {
      event.xexpose.type = Expose;
      event.xexpose.width = event.xexpose.height = 100;
    }
    Send(window, event);
  }
  XDestroyWindow(d, window);
  XSync(d, False);
  return 0;
}

int Group(int group) {
  XkbLockGroup(d, XkbUseCoreKbd, group);
  XkbStateRec state;
  for (int i = 0; i < 100; ++i) {
    XSync(d, False);
    if (XkbGetState(d, XkbUseCoreKbd, &state) == Success && state.locked_group == group) return 0;
    poll(nullptr, 0, 100);
  }
  Die("the group did not lock");
}

// WM_DELETE_WINDOW with the server's time, as a window manager sends it; then the window's
// UnmapNotify and DestroyNotify, each as "unmapped after N ms" and "destroyed after N ms", counted
// from the message. Status 2 if the window is still there after 10 s.
int Close(Window window) {
  XSelectInput(d, window, StructureNotifyMask);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.message_type = A("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(A("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = static_cast<long>(ServerTime());
  const auto sent = std::chrono::steady_clock::now();
  Send(window, event);
  XFlush(d);
  const auto since = [&] {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - sent)
                                 .count());
  };
  while (since() < 10000) {
    while (XCheckWindowEvent(d, window, StructureNotifyMask, &event)) {
      if (event.type == UnmapNotify) std::printf("unmapped after %ld ms\n", since());
      if (event.type == DestroyNotify) {
        std::printf("destroyed after %ld ms\n", since());
        return 0;
      }
    }
    pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, 10);
  }
  Die("the window is still there after 10 s");
}

// A clipboard manager of the freedesktop convention, in one of three ways, copying nothing by
// itself: it owns CLIPBOARD_MANAGER (announced with a MANAGER message on the root window) and to
// a SAVE_TARGETS request
//   save    asks the CLIPBOARD owner for TARGETS, converts each target the request names (each
//           text target offered, if it names none), owns CLIPBOARD itself with the copies and
//           answers with the request's property;
//   refuse  answers None at once;
//   silent  never answers.
// It prints what it does, a line each: "ready", "asked to save: TARGET..." (or "everything"),
// "offered: TARGET..." (sorted), "saved TARGET TYPE N bytes", "owns CLIPBOARD", "answered
// PROPERTY" (or None), "ignored", "lost CLIPBOARD"; and serves what it saved (with TARGETS) to
// whoever pastes.
struct TSaved {
  Atom type;
  int format;
  std::vector<unsigned char> bytes;
};
std::map<Atom, TSaved> saved;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A requestor may be gone by the time the manager answers it: the program that handed the text
// over ends once CLIPBOARD is taken from it, which may be before the answer reaches it.
int IgnoreError(Display*, XErrorEvent*) {
  return 0;
}

std::string Names(const std::vector<Atom>& atoms) {
  std::string names;
  for (Atom atom : atoms) {
    if (!names.empty()) names += ' ';
    names += Name(atom);
  }
  return names;
}

// The selection converted into our property, within 5 s; false when refused or unanswered.
bool Fetch(Atom target, Time time, TSaved* value) {
  XConvertSelection(d, A("CLIPBOARD"), target, A("X11_CLIENT_SAVE"), own, time);
  XEvent event;
  for (int i = 0; i < 500; ++i) {
    if (XCheckTypedWindowEvent(d, own, SelectionNotify, &event)) {
      if (event.xselection.property == None) return false;
      Atom type = None;
      int format = 0;
      unsigned long count = 0, left = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, own, A("X11_CLIENT_SAVE"), 0, 1 << 20, True, AnyPropertyType, &type,
                             &format, &count, &left, &data) != Success ||
          type == None || type == A("INCR"))
        return false;
      const size_t size = count * (format == 32 ? sizeof(long) : format / 8);
      *value = {type, format, std::vector<unsigned char>(data, data + size)};
      XFree(data);
      return true;
    }
    pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, 10);
  }
  Say("no answer to " + Name(target));
  return false;
}

std::vector<Atom> AtomList(const TSaved& value) {
  if (value.type != XA_ATOM || value.format != 32) return {};
  const long* words = reinterpret_cast<const long*>(value.bytes.data());
  return std::vector<Atom>(words, words + value.bytes.size() / sizeof(long));
}

// The targets a SAVE_TARGETS request names in its property; none for all.
std::vector<Atom> Wanted(const XSelectionRequestEvent& request) {
  std::vector<Atom> wanted;
  if (request.property == None) return wanted;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, request.requestor, request.property, 0, 1024, False, XA_ATOM, &type,
                         &format, &count, &left, &data) == Success &&
      data != nullptr && format == 32)
    wanted.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  if (data != nullptr) XFree(data);
  return wanted;
}

// Saves what the request names; true once CLIPBOARD is ours with the copies.
bool Save(const XSelectionRequestEvent& request, std::vector<Atom> wanted) {
  TSaved offered_list;
  if (!Fetch(A("TARGETS"), request.time, &offered_list)) return false;
  const std::vector<Atom> offered = AtomList(offered_list);
  std::vector<std::string> names;
  for (Atom target : offered) names.push_back(Name(target));
  std::sort(names.begin(), names.end());
  std::string sorted;
  for (const std::string& name : names) sorted += " " + name;
  Say("offered:" + sorted);
  if (wanted.empty())
    for (Atom target : offered)
      if (target == A("UTF8_STRING") || target == XA_STRING) wanted.push_back(target);
  saved.clear();
  for (Atom target : wanted) {
    TSaved value;
    if (!Fetch(target, request.time, &value)) continue;
    Say("saved " + Name(target) + " " + Name(value.type) + " " +
        std::to_string(value.bytes.size()) + " bytes");
    saved[target] = std::move(value);
  }
  if (saved.empty()) return false;
  XSetSelectionOwner(d, A("CLIPBOARD"), own, ServerTime());
  if (XGetSelectionOwner(d, A("CLIPBOARD")) != own) return false;
  Say("owns CLIPBOARD");
  return true;
}

void Answer(const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(d, request.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

// A paste from what was saved: TARGETS, or one of the saved targets.
Atom Serve(const XSelectionRequestEvent& request) {
  const Atom property = request.property != None ? request.property : request.target;
  if (request.target == A("TARGETS")) {
    std::vector<long> targets = {static_cast<long>(A("TARGETS"))};
    for (const auto& [target, value] : saved) targets.push_back(static_cast<long>(target));
    XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets.data()),
                    static_cast<int>(targets.size()));
    return property;
  }
  const auto it = saved.find(request.target);
  if (it == saved.end()) return None;
  const TSaved& value = it->second;
  const size_t unit = value.format == 32 ? sizeof(long) : value.format / 8;
  XChangeProperty(d, request.requestor, property, value.type, value.format, PropModeReplace,
                  value.bytes.data(), static_cast<int>(value.bytes.size() / unit));
  return property;
}

int Manage(const std::string& mode) {
  if (mode != "save" && mode != "refuse" && mode != "silent") Die("unknown manager mode");
  XSetErrorHandler(IgnoreError);
  const Time time = ServerTime();
  XSetSelectionOwner(d, A("CLIPBOARD_MANAGER"), own, time);
  if (XGetSelectionOwner(d, A("CLIPBOARD_MANAGER")) != own) Die("CLIPBOARD_MANAGER is taken");
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = DefaultRootWindow(d);
  event.xclient.message_type = A("MANAGER");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(time);
  event.xclient.data.l[1] = static_cast<long>(A("CLIPBOARD_MANAGER"));
  event.xclient.data.l[2] = static_cast<long>(own);
  XSendEvent(d, DefaultRootWindow(d), False, StructureNotifyMask, &event);
  Say("ready");
  for (;;) {
    XNextEvent(d, &event);
    if (event.type == SelectionClear) {
      if (event.xselectionclear.selection == A("CLIPBOARD_MANAGER")) Die("CLIPBOARD_MANAGER lost");
      saved.clear();
      Say("lost CLIPBOARD");
      continue;
    }
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    if (request.selection == A("CLIPBOARD")) {
      Answer(request, Serve(request));
      continue;
    }
    if (request.target != A("SAVE_TARGETS")) {
      Answer(request, None);
      continue;
    }
    const std::vector<Atom> wanted = Wanted(request);
    Say("asked to save: " + (wanted.empty() ? std::string("everything") : Names(wanted)));
    if (mode == "silent") {
      Say("ignored");
      continue;
    }
    const Atom property = request.property != None ? request.property : request.target;
    const Atom answer = mode == "save" && Save(request, wanted) ? property : None;
    Answer(request, answer);
    Say("answered " + Name(answer));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Die("usage: x11_client COMMAND ARGUMENTS");
  d = XOpenDisplay(nullptr);
  if (d == nullptr) Die("no display");
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  own = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                      CopyFromParent, CWEventMask, &attributes);
  const std::string command = argv[1];
  const auto window = [&] { return argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 0; };
  const auto number = [&](int i) { return argc > i ? std::atoi(argv[i]) : 0; };
  if (command == "message" && argc == 5) return Message(window(), argv[3], number(4));
  if (command == "convert") return Convert(argc - 2, argv + 2, false);
  if (command == "multiple") return Convert(argc - 2, argv + 2, true);
  if (command == "time") return std::printf("%lu\n", ServerTime()) < 0;
  if (command == "group" && argc == 3) return Group(number(2));
  if (command == "exposes" && argc == 4) return Destroy(window(), number(3), false);
  if (command == "copies" && argc == 4) return Destroy(window(), number(3), true);
  if (command == "close" && argc == 3) return Close(window());
  if (command == "manager" && argc == 3) return Manage(argv[2]);
  if (command == "owner" && argc == 3) {
    const Window owner = XGetSelectionOwner(d, A(argv[2]));
    return (owner == None ? std::printf("None\n") : std::printf("0x%lx\n", owner)) < 0;
  }
  Die("unknown command");
}
