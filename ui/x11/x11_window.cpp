// The window on X11: the connection, the top-level windows, the one that shows the form's
// picture, and the message loop. The message box is x11_message_box.cpp.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "../utf8.h"
#include "x11.h"
#include "x11_pixels.h"

namespace platform::x11 {

Display* display = nullptr;
int pixels_per_inch = 96;

namespace {

// Kept in place, with nothing to destroy: Fatal may run from an X error at any time.
char program_name[64] = "";
bool quit = false;

// The TrueColor visual our windows use, its colormap, and how pictures become its pixels.
Visual* visual = nullptr;
int depth = 0;
Colormap colormap = 0;
std::unique_ptr<TPixelFormat> pixel_format;

// Each of our windows (the main window, the message box) is found from its id in Xlib's context
// table under this key, which lives as long as the display: no table of ours to outlive.
XContext our_windows = 0;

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
  Fatal("lost the connection to the X server");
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
  Fatal(("the X server refused request " + std::string(request) + ": " + what).c_str());
}

// Xft.dpi as a plain decimal number ("120", "120.5"); anything else, or a value no screen has,
// counts as unset.
int ParseDpi(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.';
  });
  double dpi = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), dpi, std::chars_format::fixed);
  if (!plain || error != std::errc() || end != text.data() + text.size() || dpi < 24 || dpi > 960)
    return 96;
  return static_cast<int>(dpi + 0.5);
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

void SetUtf8Property(Window w, const char* name, const std::string& text) {
  XChangeProperty(display, w, AtomOf(name), AtomOf("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

// WM_NAME for window managers that do not read _NET_WM_NAME: plain ASCII as STRING, anything
// else as compound text holding the UTF-8 in a UTF-8 segment (ESC % G ... ESC % @). Built here
// rather than by Xlib's converter, which loads the whole X locale database to do it.
void SetTitle(Window w, const std::string& title) {
  SetUtf8Property(w, "_NET_WM_NAME", title);
  bool ascii = true;
  for (char c : title) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  const std::string text = ascii ? title : "\x1b%G" + title + "\x1b%@";
  XChangeProperty(display, w, XA_WM_NAME, ascii ? XA_STRING : AtomOf("COMPOUND_TEXT"), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

// MAINICON, a 32 x 32 icon with 32 bits per pixel, as _NET_WM_ICON's width, height and ARGB
// pixels. Xlib takes format-32 properties as longs, whatever their width.
std::vector<long> IconProperty() {
  const std::string_view ico = LoadResource("MAINICON");
  auto u32 = [&](size_t at) {
    uint32_t x = 0;
    for (int i = 3; i >= 0; --i) x = (x << 8) | static_cast<unsigned char>(ico[at + i]);
    return x;
  };
  if (ico.size() < 22) return {};
  const size_t offset = u32(18), size = 32;
  if (offset + 40 + size * size * 4 > ico.size() || u32(offset + 4) != size ||
      u32(offset + 12) >> 16 != 32)
    return {};  // not the 32 x 32, 32-bit picture it should be
  std::vector<long> prop = {static_cast<long>(size), static_cast<long>(size)};
  for (size_t row = 0; row < size; ++row)  // the bitmap is stored bottom-up
    for (size_t col = 0; col < size; ++col)
      prop.push_back(static_cast<long>(u32(offset + 40 + ((size - 1 - row) * size + col) * 4)));
  return prop;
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

void Fatal(const char* what) {
  std::fprintf(stderr, "%s: %s\n", program_name, what);
  std::_Exit(1);
}

TTopLevel::TTopLevel(const TTopLevelParams& params, std::function<void(XEvent&)> handler)
    : handler_(std::move(handler)) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = pixel_format->Pixel(params.background);
  attributes.border_pixel = 0;  // a visual other than the root's has no border to copy
  attributes.colormap = colormap;
  // PropertyChangeMask: the clipboard learns the server's time from a property of ours.
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask |
                          ButtonReleaseMask | PropertyChangeMask;
  window_ = XCreateWindow(display, RootWindow(display, screen), 0, 0, params.width, params.height,
                          0, depth, InputOutput, visual,
                          CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  XSaveContext(display, window_, our_windows, reinterpret_cast<XPointer>(this));
  // A size but no position: the window manager places the window.
  XSizeHints* size = XAllocSizeHints();
  size->flags = PSize;
  size->width = params.width;
  size->height = params.height;
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = NormalState;
  XClassHint* class_hint = XAllocClassHint();
  class_hint->res_name = const_cast<char*>(params.wm_class.c_str());
  class_hint->res_class = const_cast<char*>(params.wm_class.c_str());
  XSetWMProperties(display, window_, nullptr, nullptr, nullptr, 0, size, hints, class_hint);
  XFree(size);
  XFree(hints);
  XFree(class_hint);
  SetTitle(window_, params.title);
  Atom protocols[] = {AtomOf("WM_DELETE_WINDOW")};
  XSetWMProtocols(display, window_, protocols, 1);
  const long pid = getpid();
  XChangeProperty(display, window_, AtomOf("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom type = AtomOf(params.type);
  XChangeProperty(display, window_, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  gc_ = XCreateGC(display, window_, 0, nullptr);
}

// Another client (xdotool windowclose, xkill -id) may destroy the window: after that nothing
// may be asked of it, not even to go.
void TTopLevel::Handle(XEvent& event) {
  destroyed_ = destroyed_ || IsDestroyed(event);
  handler_(event);
}

// The errors of every request made on the window come back before it stops being ours.
TTopLevel::~TTopLevel() {
  XFreeGC(display, gc_);
  if (!destroyed_) XDestroyWindow(display, window_);
  XSync(display, False);
  XDeleteContext(display, window_, our_windows);
}

namespace {

// An XImage over our own pixels where the visual takes them as they are, else over that part
// converted to the visual's pixels: the window's box x0, y0 to x1, y1 from the picture at left,
// top.
void PutImage(Window window, GC gc, const TSurface& picture, int left, int top, int x0, int y0,
              int x1, int y1) {
  const bool as_is = pixel_format->IsPictureFormat();
  XImage* image =
      as_is ? XCreateImage(display, visual, depth, ZPixmap, 0,
                           const_cast<char*>(reinterpret_cast<const char*>(picture.Pixels())),
                           picture.Width(), picture.Height(), 32, picture.Width() * 4)
            : XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, x1 - x0, y1 - y0, 32, 0);
  if (image == nullptr) Fatal("cannot make an image of the picture to show it");
  std::vector<unsigned char> converted;
  if (as_is) {
    image->byte_order = std::endian::native == std::endian::big ? MSBFirst : LSBFirst;
    // Bands small enough for Xlib to copy straight into its output buffer, none allocated.
    const int band = std::max(1, 8192 / ((x1 - x0) * 4));
    for (int y = y0; y < y1; y += band)
      XPutImage(display, window, gc, image, x0 - left, y - top, x0, y, x1 - x0,
                std::min(band, y1 - y));
  } else {
    converted.resize(static_cast<size_t>(image->bytes_per_line) * image->height);
    pixel_format->Pack(picture.Pixels() + (y0 - top) * picture.Width() + (x0 - left),
                       picture.Width(), x1 - x0, y1 - y0, converted.data(), image->bytes_per_line);
    image->data = reinterpret_cast<char*>(converted.data());
    XPutImage(display, window, gc, image, 0, 0, x0, y0, x1 - x0, y1 - y0);
  }
  image->data = nullptr;  // the surface's pixels, or the vector's
  XDestroyImage(image);
}

}  // namespace

// Only the box the picture was drawn in travels as an image; the rest of the part, all the
// picture's background, the server fills from one pixel.
void TTopLevel::Put(const TSurface& picture, int left, int top, const XRectangle& r) const {
  const int x0 = std::max<int>(r.x, left), y0 = std::max<int>(r.y, top);
  const int x1 = std::min(r.x + r.width, left + picture.Width());
  const int y1 = std::min(r.y + r.height, top + picture.Height());
  if (x0 >= x1 || y0 >= y1) return;
  const TRect box = picture.DrawnBox();
  int bx0 = std::max(x0, left + box.left), by0 = std::max(y0, top + box.top);
  int bx1 = std::min(x1, left + box.right), by1 = std::min(y1, top + box.bottom);
  if (bx0 >= bx1 || by0 >= by1) bx0 = bx1 = x0, by0 = by1 = y0;  // nothing drawn in the part
  XRectangle rest[4];
  int n = 0;
  const auto add = [&](int ax, int ay, int bx, int by) {
    if (ax < bx && ay < by)
      rest[n++] = {static_cast<short>(ax), static_cast<short>(ay),
                   static_cast<unsigned short>(bx - ax), static_cast<unsigned short>(by - ay)};
  };
  add(x0, y0, x1, by0);    // above the box
  add(x0, by1, x1, y1);    // below it
  add(x0, by0, bx0, by1);  // beside it
  add(bx1, by0, x1, by1);
  if (n > 0) {
    XSetForeground(display, gc_, pixel_format->Pixel(picture.Background()));
    XFillRectangles(display, window_, gc_, rest, n);
  }
  if (bx0 < bx1) PutImage(window_, gc_, picture, left, top, bx0, by0, bx1, by1);
}

}  // namespace platform::x11

namespace platform {

using namespace x11;

namespace {

TTopLevelParams MainWindowParams(const TWindowParams& params) {
  TTopLevelParams top;
  top.width = params.client_width;
  top.height = params.client_height;
  top.background = params.color;
  top.title = Utf16ToUtf8(params.title);
  top.wm_class = params.program_name;
  top.type = "_NET_WM_WINDOW_TYPE_NORMAL";
  return top;
}

}  // namespace

struct TWindow::TImpl {
  IWindowHost& host;
  TTopLevel window;

  TImpl(const TWindowParams& params, IWindowHost& host)
      : host(host), window(MainWindowParams(params), [this](XEvent& event) { On(event); }) {
    const std::vector<long> icon = IconProperty();
    if (!icon.empty())
      XChangeProperty(display, window.Id(), AtomOf("_NET_WM_ICON"), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                      static_cast<int>(icon.size()));
  }

  void On(XEvent& event) {
    if (event.type == Expose) {
      const XRectangle r = {static_cast<short>(event.xexpose.x),
                            static_cast<short>(event.xexpose.y),
                            static_cast<unsigned short>(event.xexpose.width),
                            static_cast<unsigned short>(event.xexpose.height)};
      if (const TSurface* picture = host.Picture())
        window.Put(*picture, host.PictureLeft(), host.PictureTop(), r);
    } else if (event.type == ConfigureNotify) {
      host.ClientResized(event.xconfigure.width, event.xconfigure.height);
    } else if (event.type == KeyPress) {
      if (IsCopyKey(event.xkey)) OwnClipboard(window.Id(), event.xkey.time, host.ClipboardText());
    } else if (IsDeleteRequest(event) || IsDestroyed(event)) {
      host.CloseRequested();
    } else {
      HandleClipboardEvent(event);
    }
  }
};

TWindow::TWindow(const TWindowParams& params, IWindowHost& host) : impl_(new TImpl(params, host)) {}

TWindow::~TWindow() = default;

void TWindow::Show() {
  XMapWindow(display, impl_->window.Id());
}

bool Open(const std::string& name_of_program, std::string* error) {
  std::snprintf(program_name, sizeof program_name, "%s", name_of_program.c_str());
  XSetErrorHandler(&RequestFailed);
  XSetIOErrorHandler(&ConnectionLost);
  our_windows = XUniqueContext();
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = XDisplayName(nullptr);
    *error = name != nullptr && *name != '\0'
                 ? std::string("cannot open display '") + name + "'"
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

void RunMessageLoop() {
  quit = false;
  while (!quit) {
    XEvent event;
    XNextEvent(display, &event);
    Dispatch(event);
  }
}

void Quit() {
  quit = true;
}

int ScreenPixelsPerInch() {
  return pixels_per_inch;
}
TRgb ButtonFaceColor() {
  return kButtonFace;
}
TRgb WindowTextColor() {
  return kWindowText;
}

}  // namespace platform
