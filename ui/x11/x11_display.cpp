// The X11 display: the connection, the TrueColor visual and its pixel format, the atoms, the
// screen's resolution from Xft.dpi, the routing of events to our windows and the event loop.
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <memory>

#include "x11.h"
#include "x11_dpi.h"
#include "x11_pixels.h"

namespace platform::x11 {

Display* display = nullptr;
int pixels_per_inch = 96;
Visual* visual = nullptr;
int depth = 0;
Colormap colormap = 0;

namespace {

std::string program_name;
bool quit = false;
std::unique_ptr<TPixelFormat> pixel_format;

// Each of our windows, to route events: the main window and the message box.
std::map<Window, std::function<void(XEvent&)>> handlers;

// Every atom we use, asked for in one round trip when the display opens. The last two are
// Xlib's own, for XSetWMProperties and XSetWMProtocols, which find them in its atom cache.
constexpr const char* kAtomNames[] = {"UTF8_STRING",
                                      "COMPOUND_TEXT",
                                      "CLIPBOARD",
                                      "TARGETS",
                                      "WM_DELETE_WINDOW",
                                      "_NET_WM_NAME",
                                      "_NET_WM_PID",
                                      "_NET_WM_ICON",
                                      "_NET_WM_WINDOW_TYPE",
                                      "_NET_WM_WINDOW_TYPE_NORMAL",
                                      "_NET_WM_WINDOW_TYPE_DIALOG",
                                      "WM_LOCALE_NAME",
                                      "WM_PROTOCOLS"};
std::map<std::string, Atom> atoms;

void InternAtoms() {
  constexpr int n = sizeof kAtomNames / sizeof kAtomNames[0];
  Atom values[n];
  if (!XInternAtoms(display, const_cast<char**>(kAtomNames), n, False, values)) return;
  for (int i = 0; i < n; ++i) atoms[kAtomNames[i]] = values[i];
}

// Xlib calls this when the connection breaks; it must not return.
int ConnectionLost(Display*) {
  Fatal(program_name, "lost the connection to the X server");
}

int ReadDpi() {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return 96;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  char* type = nullptr;
  XrmValue value;
  int dpi = 96;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr)
    dpi = ParseDpi(value.addr);
  XrmDestroyDatabase(db);
  return dpi;
}

int BitsPerPixel(int visual_depth) {
  int count = 0, bits = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == visual_depth) bits = formats[i].bits_per_pixel;
  if (formats != nullptr) XFree(formats);
  return bits;
}

// The default visual where it is TrueColor; else of the TrueColor visuals the one that holds
// the most of a picture's 8 bits a channel, the shallowest of those, with a colormap of its own.
bool ChooseVisual() {
  const int screen = DefaultScreen(display);
  XVisualInfo wanted{};
  wanted.screen = screen;
  wanted.c_class = TrueColor;
  int count = 0;
  XVisualInfo* found = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
  const auto rank = [](const XVisualInfo& v) { return std::pair(std::min(v.depth, 24), -v.depth); };
  const XVisualInfo* best = nullptr;
  for (int i = 0; i < count; ++i) {
    if (!TPixelFormat::CanPack(BitsPerPixel(found[i].depth))) continue;
    if (found[i].visual == DefaultVisual(display, screen)) {
      best = &found[i];
      break;
    }
    if (best == nullptr || rank(found[i]) > rank(*best)) best = &found[i];
  }
  if (best != nullptr) {
    visual = best->visual;
    depth = best->depth;
    colormap = visual == DefaultVisual(display, screen)
                   ? DefaultColormap(display, screen)
                   : XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
    pixel_format = std::make_unique<TPixelFormat>(
        TVisualMasks{best->red_mask, best->green_mask, best->blue_mask}, depth, BitsPerPixel(depth),
        ImageByteOrder(display) == MSBFirst);
  }
  if (found != nullptr) XFree(found);
  return best != nullptr;
}

}  // namespace

const TPixelFormat& PixelFormat() {
  return *pixel_format;
}

void Route(Window window, std::function<void(XEvent&)> handler) {
  handlers[window] = std::move(handler);
}

void Unroute(Window window) {
  handlers.erase(window);
}

Atom AtomOf(const char* name) {
  const auto it = atoms.find(name);
  return it != atoms.end() ? it->second : atoms[name] = XInternAtom(display, name, False);
}

void Dispatch(XEvent& event) {
  const auto it = handlers.find(event.xany.window);
  if (it != handlers.end()) it->second(event);
}

bool IsDestroyed(const XEvent& event) {
  return event.type == DestroyNotify && event.xdestroywindow.window == event.xany.window;
}

bool IsDeleteRequest(const XEvent& event) {
  return event.type == ClientMessage &&
         static_cast<Atom>(event.xclient.data.l[0]) == AtomOf("WM_DELETE_WINDOW");
}

const std::string& ProgramName() {
  return program_name;
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

namespace {

class TX11 : public IDisplaySystem {
 public:
  bool Open(const std::string& name_of_program, std::string* error) override {
    program_name = name_of_program;
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      const char* name = XDisplayName(nullptr);
      *error = name != nullptr && *name != '\0'
                   ? std::string("cannot open display '") + name + "'"
                   : "no display: DISPLAY is not set (is there an X server?)";
      return false;
    }
    XSetIOErrorHandler(&ConnectionLost);
    if (!ChooseVisual()) {
      *error = "the display has no TrueColor visual";
      XCloseDisplay(display);
      display = nullptr;
      return false;
    }
    pixels_per_inch = ReadDpi();
    InternAtoms();
    return true;
  }

  int PixelsPerInch() const override { return pixels_per_inch; }

  std::unique_ptr<INativeWindow> MakeWindow(const TWindowParams& params,
                                            IWindowHost& host) override {
    return MakeMainWindow(params, host);
  }

  void RunMessageLoop() override {
    quit = false;
    while (!quit) {
      XEvent event;
      XNextEvent(display, &event);
      Dispatch(event);
    }
  }

  void Quit() override { quit = true; }

  void ShowMessage(const std::string& name_of_program, const std::string& text) override {
    ShowMessageBox(name_of_program, text);
  }
};

}  // namespace

IDisplaySystem& X11DisplaySystem() {
  static TX11 x11;
  return x11;
}

}  // namespace platform
