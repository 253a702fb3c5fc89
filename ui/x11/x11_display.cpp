// The X11 display: the connection, the TrueColor visual and its pixel format, the atoms, the
// screen's resolution from Xft.dpi, the X error handlers, the routing of events to our windows
// and the event loop.
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "../../cpu/text_escape.h"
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

// Kept in place, with nothing to destroy: Fatal may run from an X error at any time.
char program_name[64] = "";
bool quit = false;
std::unique_ptr<TPixelFormat> pixel_format;

// Each of our windows (the main window, the message box) is found from its id in Xlib's context
// table under this key, which lives as long as the display: no table of ours to outlive.
XContext our_windows = 0;

// Every atom we use, asked for in one round trip when the display opens. The last two are
// Xlib's own, for XSetWMProperties and XSetWMProtocols, which find them in its atom cache.
constexpr const char* kAtomNames[] = {"UTF8_STRING",
                                      "COMPOUND_TEXT",
                                      "CLIPBOARD",
                                      "CLIPBOARD_MANAGER",
                                      "SAVE_TARGETS",
                                      "_PROJECT1_SAVE_TARGETS",
                                      "TARGETS",
                                      "WM_DELETE_WINDOW",
                                      "_NET_WM_NAME",
                                      "_NET_WM_PID",
                                      "_NET_WM_ICON",
                                      "_NET_WM_WINDOW_TYPE",
                                      "_NET_WM_WINDOW_TYPE_NORMAL",
                                      "_NET_WM_WINDOW_TYPE_DIALOG",
                                      "MULTIPLE",
                                      "TIMESTAMP",
                                      "ATOM_PAIR",
                                      "_PROJECT1_TIME",
                                      "WM_LOCALE_NAME",
                                      "WM_PROTOCOLS"};
std::map<std::string, Atom> atoms;

void InternAtoms() {
  constexpr int n = sizeof kAtomNames / sizeof kAtomNames[0];
  Atom values[n];
  if (!XInternAtoms(display, const_cast<char**>(kAtomNames), n, False, values)) return;
  for (int i = 0; i < n; ++i) atoms[kAtomNames[i]] = values[i];
}

// Xlib calls this when the connection breaks, from XOpenDisplay on; it must not return.
int ConnectionLost(Display*) {
  Fatal(program_name, "lost the connection to the X server");
}

TTopLevel* OurWindow(XID id) {
  XPointer window = nullptr;
  return XFindContext(display, id, our_windows, &window) == 0 ? reinterpret_cast<TTopLevel*>(window)
                                                              : nullptr;
}

// A request on one of our windows that another client has destroyed (or is destroying) fails
// with BadWindow or BadDrawable; its DestroyNotify, queued, ends the window. Any other error is
// a fault: one line, status 1, instead of Xlib's default, which calls exit().
int RequestFailed(Display* d, XErrorEvent* error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (gone && OurWindow(error->resourceid) != nullptr) return 0;
  char what[128] = "", request[128] = "", number[16];
  XGetErrorText(d, error->error_code, what, sizeof what);
  std::snprintf(number, sizeof number, "%d", error->request_code);
  XGetErrorDatabaseText(d, "XRequest", number, number, request, sizeof request);
  Fatal(program_name, std::string("the X server refused request ") + request + ": " + what);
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

void Route(Window window, TTopLevel* top_level) {
  XSaveContext(display, window, our_windows, reinterpret_cast<XPointer>(top_level));
}

void Unroute(Window window) {
  XDeleteContext(display, window, our_windows);
}

Atom AtomOf(const char* name) {
  const auto it = atoms.find(name);
  return it != atoms.end() ? it->second : atoms[name] = XInternAtom(display, name, False);
}

void Dispatch(XEvent& event) {
  if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
  if (TTopLevel* window = OurWindow(event.xany.window)) window->Handle(event);
}

bool IsDestroyed(const XEvent& event) {
  return event.type == DestroyNotify && event.xdestroywindow.window == event.xany.window;
}

bool IsDeleteRequest(const XEvent& event) {
  return event.type == ClientMessage && event.xclient.message_type == AtomOf("WM_PROTOCOLS") &&
         event.xclient.format == 32 &&
         static_cast<Atom>(event.xclient.data.l[0]) == AtomOf("WM_DELETE_WINDOW");
}

const char* ProgramName() {
  return program_name;
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

namespace {

class TX11 : public IDisplaySystem {
 public:
  bool Open(const std::string& name_of_program, std::string* error) override {
    std::snprintf(program_name, sizeof program_name, "%s", name_of_program.c_str());
    XSetErrorHandler(&RequestFailed);
    XSetIOErrorHandler(&ConnectionLost);
    our_windows = XUniqueContext();
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      const char* name = XDisplayName(nullptr);
      *error = name != nullptr && *name != '\0'
                   ? "cannot open display '" + Escaped(name) + "'"
                   : "no display: DISPLAY is not set (is there an X server?)";
      return false;
    }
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
    // The loop ends as the program does: the copy goes to a clipboard manager, if one runs.
    HandClipboardOver();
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
