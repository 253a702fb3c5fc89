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
// A wait for an answer is bounded; then it says "no answer" and exits with status 2.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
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
  Die("unknown command");
}
