// The window on X11: one top-level window that shows the form's picture, the message loop, and
// a small modal message box of our own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "../FormDefinition.h"
#include "../platform.h"
#include "x11_pixels.h"

namespace platform {
namespace {

constexpr TRgb kButtonFace = 0xF0F0F0;  // clBtnFace as current Windows paints it
constexpr TRgb kWindowText = 0x000000;
constexpr char kClassName[] = "Project1";

Display* display = nullptr;
int pixels_per_inch = 96;
bool quit = false;

// The TrueColor visual our windows use, its colormap, and how pictures become its pixels.
Visual* visual = nullptr;
int depth = 0;
Colormap colormap = 0;
std::unique_ptr<TPixelFormat> pixel_format;

// Each of our windows, to route events: the main window and the message box.
struct THandler {
  void (*handle)(void*, XEvent&);
  void* self;
};
std::map<Window, THandler> handlers;

// Every atom we use, asked for in one round trip when the display opens. The last two are
// Xlib's own, for XSetWMProperties and XSetWMProtocols, which find them in its atom cache.
constexpr const char* kAtomNames[] = {"UTF8_STRING",
                                      "COMPOUND_TEXT",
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

Atom AtomOf(const char* name) {
  const auto it = atoms.find(name);
  return it != atoms.end() ? it->second : atoms[name] = XInternAtom(display, name, False);
}

// Xlib calls this when the connection breaks; it must not return.
int ConnectionLost(Display*) {
  std::fprintf(stderr, "%s: lost the connection to the X server\n", kClassName);
  std::_Exit(1);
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

void Dispatch(XEvent& event) {
  const auto it = handlers.find(event.xany.window);
  if (it != handlers.end()) it->second.handle(it->second.self, event);
}

bool IsDeleteRequest(const XEvent& event) {
  return event.type == ClientMessage &&
         static_cast<Atom>(event.xclient.data.l[0]) == AtomOf("WM_DELETE_WINDOW");
}

// Another client (xdotool windowclose, xkill -id) may destroy our window; that closes it.
bool IsDestroyed(const XEvent& event, Window w) {
  return event.type == DestroyNotify && event.xdestroywindow.window == w;
}

Window CreateTopLevel(int width, int height, TRgb background, const std::string& title) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = pixel_format->Pixel(background);
  attributes.border_pixel = 0;  // a visual other than the root's has no border to copy
  attributes.colormap = colormap;
  attributes.event_mask =
      ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask;
  const Window w = XCreateWindow(
      display, RootWindow(display, screen), 0, 0, width, height, 0, depth, InputOutput, visual,
      CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  // A size but no position: the window manager places the window.
  XSizeHints* size = XAllocSizeHints();
  size->flags = PSize;
  size->width = width;
  size->height = height;
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = NormalState;
  XClassHint* class_hint = XAllocClassHint();
  class_hint->res_name = const_cast<char*>(kClassName);
  class_hint->res_class = const_cast<char*>(kClassName);
  XSetWMProperties(display, w, nullptr, nullptr, nullptr, 0, size, hints, class_hint);
  XFree(size);
  XFree(hints);
  XFree(class_hint);
  SetTitle(w, title);
  Atom protocols[] = {AtomOf("WM_DELETE_WINDOW")};
  XSetWMProtocols(display, w, protocols, 1);
  const long pid = getpid();
  XChangeProperty(display, w, AtomOf("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  return w;
}

// Copies part of a picture to a window: an XImage over our own pixels where the visual takes
// them as they are, else over that part converted to the visual's pixels.
void PutPicture(Window w, GC gc, const TSurface& picture, int left, int top, const XRectangle& r) {
  const int x0 = std::max<int>(r.x, left), y0 = std::max<int>(r.y, top);
  const int x1 = std::min(r.x + r.width, left + picture.Width());
  const int y1 = std::min(r.y + r.height, top + picture.Height());
  if (x0 >= x1 || y0 >= y1) return;
  if (pixel_format->IsPictureFormat()) {
    XImage* image = XCreateImage(display, visual, depth, ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(picture.Pixels())),
                                 picture.Width(), picture.Height(), 32, picture.Width() * 4);
    if (image == nullptr) return;
    image->byte_order = std::endian::native == std::endian::big ? MSBFirst : LSBFirst;
    XPutImage(display, w, gc, image, x0 - left, y0 - top, x0, y0, x1 - x0, y1 - y0);
    image->data = nullptr;  // the pixels are the surface's
    XDestroyImage(image);
    return;
  }
  XImage* image =
      XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, x1 - x0, y1 - y0, 32, 0);
  if (image == nullptr) return;
  std::vector<unsigned char> pixels(static_cast<size_t>(image->bytes_per_line) * image->height);
  pixel_format->Pack(picture.Pixels() + (y0 - top) * picture.Width() + (x0 - left), picture.Width(),
                     x1 - x0, y1 - y0, pixels.data(), image->bytes_per_line);
  image->data = reinterpret_cast<char*>(pixels.data());
  XPutImage(display, w, gc, image, 0, 0, x0, y0, x1 - x0, y1 - y0);
  image->data = nullptr;  // the vector's
  XDestroyImage(image);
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

struct TWindow::TImpl {
  IWindowHost& host;
  Window window = 0;
  GC gc = nullptr;
  bool destroyed = false;  // by another client: nothing may be asked of it any more

  static void Handle(void* self, XEvent& event) { static_cast<TImpl*>(self)->On(event); }

  void On(XEvent& event) {
    if (event.type == Expose) {
      const XRectangle r = {static_cast<short>(event.xexpose.x),
                            static_cast<short>(event.xexpose.y),
                            static_cast<unsigned short>(event.xexpose.width),
                            static_cast<unsigned short>(event.xexpose.height)};
      if (const TSurface* picture = host.Picture()) Paint(*picture, r);
    } else if (event.type == ConfigureNotify) {
      host.ClientResized(event.xconfigure.width, event.xconfigure.height);
    } else if (IsDeleteRequest(event)) {
      host.CloseRequested();
    } else if (IsDestroyed(event, window)) {
      destroyed = true;
      host.CloseRequested();
    }
  }

  void Paint(const TSurface& picture, const XRectangle& r) {
    PutPicture(window, gc, picture, host.PictureLeft(), host.PictureTop(), r);
  }
};

TWindow::TWindow(const TWindowParams& params, IWindowHost& host) : impl_(new TImpl{host}) {
  impl_->window = CreateTopLevel(params.client_width, params.client_height, params.color,
                                 Utf16ToUtf8(params.title));
  const std::vector<long> icon = IconProperty();
  if (!icon.empty())
    XChangeProperty(display, impl_->window, AtomOf("_NET_WM_ICON"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
  Atom normal = AtomOf("_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(display, impl_->window, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
  impl_->gc = XCreateGC(display, impl_->window, 0, nullptr);
  handlers[impl_->window] = {&TImpl::Handle, impl_.get()};
}

TWindow::~TWindow() {
  handlers.erase(impl_->window);
  XFreeGC(display, impl_->gc);
  if (!impl_->destroyed) XDestroyWindow(display, impl_->window);
  XFlush(display);
}

void TWindow::Show() {
  XMapWindow(display, impl_->window);
}

bool Open(std::string* error) {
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

namespace {

// The message box: the text above a centred OK button, on the button face.
struct TMessageBox {
  static constexpr int kMargin = 12, kButtonWidth = 75, kButtonHeight = 23;
  std::vector<std::string> lines;
  TSurface picture;
  Window window;
  GC gc;
  int button_left, button_top;
  bool done = false;
  bool destroyed = false;

  TMessageBox(const std::string& title, const std::vector<std::string>& text, int width,
              int line_height)
      : lines(text),
        picture(width, kMargin * 3 + line_height * static_cast<int>(text.size()) + kButtonHeight,
                pixels_per_inch) {
    picture.FillRect({0, 0, picture.Width(), picture.Height()}, kButtonFace);
    for (size_t i = 0; i < lines.size(); ++i)
      picture.TextOut(kMargin, kMargin + static_cast<int>(i) * line_height, lines[i], kWindowText,
                      kButtonFace);
    button_left = (width - kButtonWidth) / 2;
    button_top = picture.Height() - kMargin - kButtonHeight;
    DrawButton();
    window = CreateTopLevel(picture.Width(), picture.Height(), kButtonFace, title);
    Atom dialog = AtomOf("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(display, window, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    gc = XCreateGC(display, window, 0, nullptr);
    handlers[window] = {&Handle, this};
  }
  ~TMessageBox() {
    handlers.erase(window);
    XFreeGC(display, gc);
    if (!destroyed) XDestroyWindow(display, window);
    XFlush(display);
  }

  void DrawButton() {
    const int l = button_left, t = button_top, r = l + kButtonWidth, b = t + kButtonHeight;
    picture.FillRect({l, t, r, b}, 0x707070);  // the border
    picture.FillRect({l + 1, t + 1, r - 1, b - 1}, 0xE1E1E1);
    const int text_width = picture.TextWidth("OK");
    picture.TextOut(l + (kButtonWidth - text_width) / 2,
                    t + (kButtonHeight - picture.TextHeight()) / 2, "OK", kWindowText, 0xE1E1E1);
  }

  static void Handle(void* self, XEvent& event) { static_cast<TMessageBox*>(self)->On(event); }

  void On(XEvent& event) {
    if (event.type == Expose) {
      const XRectangle r = {0, 0, static_cast<unsigned short>(picture.Width()),
                            static_cast<unsigned short>(picture.Height())};
      PutPicture(window, gc, picture, 0, 0, r);
    } else if (event.type == KeyPress) {
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      done = done || key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape;
    } else if (event.type == ButtonRelease) {
      const int x = event.xbutton.x, y = event.xbutton.y;
      done = done || (x >= button_left && x < button_left + kButtonWidth && y >= button_top &&
                      y < button_top + kButtonHeight);
    } else if (IsDeleteRequest(event)) {
      done = true;
    } else if (IsDestroyed(event, window)) {
      done = destroyed = true;
    }
  }
};

}  // namespace

void ShowMessage(const std::string& title, const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const TSurface measure(1, 1, pixels_per_inch);
  int width = 0;
  for (const std::string& line : lines) width = std::max(width, measure.TextWidth(line));
  TMessageBox box(title, lines, std::max(width + 2 * TMessageBox::kMargin, 220),
                  measure.TextHeight() + 2);
  XMapRaised(display, box.window);
  while (!box.done) {
    XEvent event;
    XNextEvent(display, &event);
    Dispatch(event);
  }
}

}  // namespace platform
