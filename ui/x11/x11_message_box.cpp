// The message box on X11, a small modal window of our own: the text above a centred OK button,
// on the button face, drawn once into a picture like the form's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "x11.h"

namespace platform {
namespace {

using namespace x11;

// The constructor lays out and paints the whole box into picture_, so an Expose needs only a copy
// from it. Run then pumps events until On, called back through window_, sets done_.
class TMessageBox {
 public:
  static constexpr int kMargin = 12, kButtonWidth = 75, kButtonHeight = 23;

  // Three margins lie above the text, between text and button, and below the button. With two
  // lines of 15 pixels the height is 36 + 30 + 23 = 89, the text ends at 42 and the button starts
  // at 54.
  TMessageBox(const std::string& program_name, const std::vector<std::string>& lines, int width,
              int line_height)
      : picture_(width, kMargin * 3 + line_height * static_cast<int>(lines.size()) + kButtonHeight,
                 pixels_per_inch),
        button_left_((width - kButtonWidth) / 2),
        button_top_(picture_.Height() - kMargin - kButtonHeight),
        window_(Params(program_name), [this](XEvent& event) { On(event); }) {
    picture_.FillRect({0, 0, picture_.Width(), picture_.Height()}, kButtonFace);
    for (size_t i = 0; i < lines.size(); ++i)
      picture_.TextOut(kMargin, kMargin + static_cast<int>(i) * line_height, lines[i], kWindowText,
                       kButtonFace);
    DrawButton();
  }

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
  // Runs while the members are still being initialised, so it may read only picture_, which is
  // built by then.
  TTopLevelParams Params(const std::string& program_name) const {
    TTopLevelParams top;
    top.width = picture_.Width();
    top.height = picture_.Height();
    top.background = kButtonFace;
    top.title = top.wm_class = program_name;
    top.type = "_NET_WM_WINDOW_TYPE_DIALOG";
    return top;
  }

  void DrawButton() {
    const int l = button_left_, t = button_top_, r = l + kButtonWidth, b = t + kButtonHeight;
    picture_.FillRect({l, t, r, b}, 0x707070);  // the border
    picture_.FillRect({l + 1, t + 1, r - 1, b - 1}, 0xE1E1E1);
    const int text_width = picture_.TextWidth("OK");
    picture_.TextOut(l + (kButtonWidth - text_width) / 2,
                     t + (kButtonHeight - picture_.TextHeight()) / 2, "OK", kWindowText, 0xE1E1E1);
  }

  void On(XEvent& event) {
    if (event.type == Expose) {
      const XRectangle r = {0, 0, static_cast<unsigned short>(picture_.Width()),
                            static_cast<unsigned short>(picture_.Height())};
      window_.Put(picture_, 0, 0, r);
    } else if (event.type == KeyPress) {
      // Index 0 takes the key's unshifted symbol, so Shift or Caps Lock makes no difference.
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      done_ =
          done_ || key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape;
    } else if (event.type == ButtonRelease) {
      const int x = event.xbutton.x, y = event.xbutton.y;
      done_ = done_ || (x >= button_left_ && x < button_left_ + kButtonWidth && y >= button_top_ &&
                        y < button_top_ + kButtonHeight);
    } else if (IsDeleteRequest(event) || IsDestroyed(event)) {
      done_ = true;
    }
  }

  TSurface picture_;
  int button_left_, button_top_;
  TTopLevel window_;  // after the picture, whose size it takes
  bool done_ = false;
};

}  // namespace

void x11::ShowMessageBox(const std::string& program_name, const std::string& text) {
  std::vector<std::string> lines;
  // Empty text gives one empty line, and a trailing newline adds one, so there is always at least
  // one line. On the last pass end is npos, and substr cuts the oversized count at the text's end.
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The box's size depends on its text, so a one-pixel surface measures the lines before the real
  // picture exists.
  const TSurface measure(1, 1, pixels_per_inch);
  int width = 0;
  for (const std::string& line : lines) width = std::max(width, measure.TextWidth(line));
  // A widest line of 150 pixels would need 174 with its margins and gets the minimum of 220; one
  // of 300 gets 324.
  TMessageBox box(program_name, lines, std::max(width + 2 * TMessageBox::kMargin, 220),
                  measure.TextHeight() + 2);
  box.Run();
}

}  // namespace platform
