// The message box on X11, a small modal window of our own showing the picture of
// ../linux/message_box.h, copied on every expose like the form's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <string>

#include "../linux/message_box.h"
#include "x11.h"

namespace platform {
namespace {

using namespace x11;

class TX11MessageBox {
 public:
  TX11MessageBox(const std::string& program_name, const std::string& text)
      : box_(text, pixels_per_inch), window_(Params(program_name), [this](XEvent& e) { On(e); }) {}

  // Shows the box and takes the events of every window until it is answered.
  void Run() {
    XMapRaised(display, window_.Id());
    // Dispatch hands each event to the window it belongs to, so other windows still handle theirs
    // while this nested loop runs; only On can end it.
    while (!done_) {
      XEvent event;
      XNextEvent(display, &event);
      Dispatch(event);
    }
  }

 private:
  TTopLevelParams Params(const std::string& program_name) const {
    TTopLevelParams top;
    top.width = box_.Layout().width;
    top.height = box_.Layout().height;
    top.background = kButtonFace;
    top.title = top.wm_class = program_name;  // the main window's WM_CLASS too
    top.type = "_NET_WM_WINDOW_TYPE_DIALOG";
    return top;
  }

  void On(XEvent& event) {
    if (event.type == Expose) {
      const XRectangle r = {0, 0, static_cast<unsigned short>(box_.Layout().width),
                            static_cast<unsigned short>(box_.Layout().height)};
      window_.Put(box_.Surface(), 0, 0, r);
    } else if (event.type == KeyPress) {
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      done_ =
          done_ || key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape;
    } else if (event.type == ButtonRelease) {
      done_ = done_ || box_.Layout().InButton(event.xbutton.x, event.xbutton.y);
    } else if (IsDeleteRequest(event) || IsDestroyed(event)) {
      done_ = true;
    }
  }

  const message_box::TPicture box_;
  TTopLevel window_;  // after the picture, whose size it takes
  bool done_ = false;
};

}  // namespace

void x11::ShowMessageBox(const std::string& program_name, const std::string& text) {
  TX11MessageBox box(program_name, text);
  box.Run();
}

}  // namespace platform
