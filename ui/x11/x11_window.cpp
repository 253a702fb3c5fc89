// The window on X11: a top-level window (named, with its protocols, its events routed to it) and
// its blit of the picture, and the one of them that shows the form's picture, with its icon.
// The display is x11_display.cpp, the message box x11_message_box.cpp.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "../../cpu/text_codec.h"
#include "../linux/accessibility.h"
#include "x11.h"
#include "x11_icon.h"
#include "x11_pixels.h"

namespace platform::x11 {
namespace {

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

}  // namespace

TTopLevel::TTopLevel(const TTopLevelParams& params, std::function<void(XEvent&)> handler)
    : handler_(std::move(handler)) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = PixelFormat().Pixel(params.background);
  attributes.border_pixel = 0;  // a visual other than the root's has no border to copy
  attributes.colormap = colormap;
  // PropertyChangeMask: the clipboard learns the server's time from a property of ours.
  // FocusChangeMask: screen readers are told when the window is active.
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask |
                          ButtonReleaseMask | PropertyChangeMask | FocusChangeMask;
  window_ = XCreateWindow(display, RootWindow(display, screen), 0, 0, params.width, params.height,
                          0, depth, InputOutput, visual,
                          CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  Route(window_, this);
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

// The errors of every request made on the window come back while it is still ours, and so are
// ignored if it is gone.
TTopLevel::~TTopLevel() {
  XFreeGC(display, gc_);
  if (!destroyed_) XDestroyWindow(display, window_);
  XSync(display, False);
  Unroute(window_);
}

namespace {

// An XImage over our own pixels where the visual takes them as they are, else over that part
// converted to the visual's pixels: the window's box x0, y0 to x1, y1 from the picture at left,
// top.
void PutImage(Window window, GC gc, const TSurface& picture, int left, int top, int x0, int y0,
              int x1, int y1) {
  const bool as_is = PixelFormat().IsPictureFormat();
  XImage* image =
      as_is ? XCreateImage(display, visual, depth, ZPixmap, 0,
                           const_cast<char*>(reinterpret_cast<const char*>(picture.Pixels())),
                           picture.Width(), picture.Height(), 32, picture.Width() * 4)
            : XCreateImage(display, visual, depth, ZPixmap, 0, nullptr, x1 - x0, y1 - y0, 32, 0);
  if (image == nullptr) Fatal(ProgramName(), "cannot make an image of the picture to show it");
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
    PixelFormat().Pack(picture.Pixels() + (y0 - top) * picture.Width() + (x0 - left),
                       picture.Width(), x1 - x0, y1 - y0, converted.data(), image->bytes_per_line);
    image->data = reinterpret_cast<char*>(converted.data());
    XPutImage(display, window, gc, image, 0, 0, x0, y0, x1 - x0, y1 - y0);
  }
  image->data = nullptr;  // the surface's pixels, or the vector's
  XDestroyImage(image);
}

}  // namespace

// Only the boxes the picture was drawn in travel as images, a report's lines of ink; the rest of
// the part, all the picture's background, the server fills from one pixel.
void TTopLevel::Put(const TSurface& picture, int left, int top, const XRectangle& r) const {
  const int x0 = std::max<int>(r.x, left), y0 = std::max<int>(r.y, top);
  const int x1 = std::min(r.x + r.width, left + picture.Width());
  const int y1 = std::min(r.y + r.height, top + picture.Height());
  if (x0 >= x1 || y0 >= y1) return;
  std::vector<XRectangle> boxes;
  for (const TRect& box : picture.DrawnBoxes()) {
    const int bx0 = std::max(x0, left + box.left), by0 = std::max(y0, top + box.top);
    const int bx1 = std::min(x1, left + box.right), by1 = std::min(y1, top + box.bottom);
    if (bx0 < bx1 && by0 < by1)
      boxes.push_back({static_cast<short>(bx0), static_cast<short>(by0),
                       static_cast<unsigned short>(bx1 - bx0),
                       static_cast<unsigned short>(by1 - by0)});
  }
  Region rest = XCreateRegion(), ink = XCreateRegion();
  XRectangle part = {static_cast<short>(x0), static_cast<short>(y0),
                     static_cast<unsigned short>(x1 - x0), static_cast<unsigned short>(y1 - y0)};
  XUnionRectWithRegion(&part, rest, rest);
  for (XRectangle& box : boxes) XUnionRectWithRegion(&box, ink, ink);
  XSubtractRegion(rest, ink, rest);
  if (!XEmptyRegion(rest)) {
    XSetRegion(display, gc_, rest);
    XSetForeground(display, gc_, PixelFormat().Pixel(picture.Background()));
    XFillRectangle(display, window_, gc_, x0, y0, x1 - x0, y1 - y0);
    XSetClipMask(display, gc_, None);
  }
  XDestroyRegion(ink);
  XDestroyRegion(rest);
  for (const XRectangle& box : boxes)
    PutImage(window_, gc_, picture, left, top, box.x, box.y, box.x + box.width, box.y + box.height);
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

// AT_SPI_BUS on the root window: where a session's accessibility bus is, said the X11 way.
bool RootHasAtSpiBus() {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, DefaultRootWindow(display), AtomOf("AT_SPI_BUS"), 0, 0, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  if (data != nullptr) XFree(data);
  return type != None;
}

class TX11Window : public INativeWindow {
 public:
  TX11Window(const TWindowParams& params, IWindowHost& host)
      : host(host),
        window(MainWindowParams(params), [this](XEvent& event) { On(event); }),
        title(Utf16ToUtf8(params.title)),
        program(params.program_name),
        width(params.client_width),
        height(params.client_height) {
    const std::vector<long> icon = IconProperty(LoadResource("MAINICON"));
    if (!icon.empty())
      XChangeProperty(display, window.Id(), AtomOf("_NET_WM_ICON"), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                      static_cast<int>(icon.size()));
  }

  ~TX11Window() override { accessibility::Stop(); }

  void Show() override { XMapWindow(display, window.Id()); }

 private:
  void On(XEvent& event) {
    if (event.type == Expose) {
      const XRectangle r = {static_cast<short>(event.xexpose.x),
                            static_cast<short>(event.xexpose.y),
                            static_cast<unsigned short>(event.xexpose.width),
                            static_cast<unsigned short>(event.xexpose.height)};
      const TPlacedPicture picture = host.Picture();
      if (picture.surface != nullptr) {
        window.Put(*picture.surface, picture.left, picture.top, r);
        if (event.xexpose.count == 0) StartAccessibility();
      }
    } else if (event.type == ConfigureNotify) {
      width = event.xconfigure.width;
      height = event.xconfigure.height;
      host.ClientResized(width, height);
      if (accessibility::Started()) {
        accessibility::SetOrigin(Origin().first, Origin().second);
        accessibility::SetClientSize(width, height);
      }
    } else if (event.type == ReparentNotify) {
      if (accessibility::Started()) accessibility::SetOrigin(Origin().first, Origin().second);
    } else if (event.type == FocusIn || event.type == FocusOut) {
      // The window manager's focus, not the pointer's passing through.
      if (event.xfocus.detail != NotifyPointer && event.xfocus.mode != NotifyGrab &&
          event.xfocus.mode != NotifyUngrab) {
        active = event.type == FocusIn;
        accessibility::SetActive(active);
      }
    } else if (event.type == KeyPress) {
      if (IsCopyKey(event.xkey)) OwnClipboard(window.Id(), event.xkey.time, host.ClipboardText());
    } else if (IsDeleteRequest(event) || IsDestroyed(event)) {
      host.CloseRequested();
    } else {
      HandleClipboardEvent(event);
    }
  }

  // The client area's top-left on the screen, asked of the server (a window manager's frame
  // around it moves it).
  std::pair<int, int> Origin() const {
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, window.Id(), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
  }

  // Once the picture is on the screen, the report on the accessibility bus, where one is.
  void StartAccessibility() {
    if (accessibility_asked) return;
    accessibility_asked = true;
    if (!accessibility::BusReachable(&RootHasAtSpiBus)) return;
    TAccessibleReport report = accessibility::ReportOf(host, program, title, width, height, active);
    report.origin_known = true;
    std::tie(report.origin_x, report.origin_y) = Origin();
    accessibility::Start(report);
  }

  IWindowHost& host;
  TTopLevel window;
  std::string title, program;
  int width, height;
  bool active = false;
  bool accessibility_asked = false;
};

}  // namespace

std::unique_ptr<INativeWindow> x11::MakeMainWindow(const TWindowParams& params, IWindowHost& host) {
  return std::make_unique<TX11Window>(params, host);
}

}  // namespace platform
