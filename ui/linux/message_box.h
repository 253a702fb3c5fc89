// The message box of every Linux display system, laid out and drawn here once: the text's lines
// above an OK button centred below them, on the button face. The backends make the window, show
// this picture as it is (on Wayland at the buffer scale), and answer Return, Escape, Space, a
// click on OK and the close.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "display_system.h"

namespace platform::message_box {

// The button's greys, beside the face's (display_system.h).
constexpr TRgb kButtonBorder = 0x707070;
constexpr TRgb kButtonFill = 0xE1E1E1;

// Where everything goes, in pixels of the box's client area.
struct TLayout {
  int width = 0, height = 0;
  std::vector<std::string> lines;  // the text split at its line feeds
  int text_left = 0, text_top = 0;
  int line_height = 0;  // each line's cell, one below the other, as DrawText sets lines
  TRect button;         // its border included
  int border = 1;       // the border's width

  bool InButton(int x, int y) const {
    return x >= button.left && x < button.right && y >= button.top && y < button.bottom;
  }
};

// The text at `pixels_per_inch` in the canvas font, with Windows' dialog proportions scaled by
// pixels_per_inch / 96. Throws std::runtime_error where there is no font (platform.h), so that
// nothing is shown of a box that cannot say what it is for.
TLayout LayOut(std::string_view text, int pixels_per_inch);

// The laid-out box, drawn once.
class TPicture {
 public:
  TPicture(std::string_view text, int pixels_per_inch);
  const TLayout& Layout() const { return layout_; }
  const TSurface& Surface() const { return surface_; }

 private:
  TLayout layout_;
  TSurface surface_;  // after the layout, whose size it takes
};

}  // namespace platform::message_box
