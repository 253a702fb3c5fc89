// The message box's layout and picture. Its lengths are Windows' dialog layout in dialog units
// (a 7-unit margin, a 50 x 14 command button) as the 8-point canvas font makes them at 96 pixels
// per inch, 1.5 pixels a unit across and 1.625 down, and scaled by the resolution over 96; the
// text in the canvas font at the resolution.
#include "message_box.h"

#include <algorithm>

namespace platform::message_box {
namespace {

constexpr int kMargin = 11;  // around the text and below the button, and between the two
constexpr int kButtonWidth = 75, kButtonHeight = 23;
// Room for a title bar's caption and its buttons above a box of one short line.
constexpr int kLeastWidth = 220;

// Lengths at 96 pixels per inch at another, rounded to the nearest as GDI's MulDiv does.
int Scaled(int length, int pixels_per_inch) {
  return (length * pixels_per_inch + 48) / 96;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

TLayout LayOut(std::string_view text, int pixels_per_inch) {
  const auto scaled = [&](int length) { return Scaled(length, pixels_per_inch); };
  const TSurface measure(1, 1, pixels_per_inch);
  TLayout box;
  box.lines = Lines(text);
  box.line_height = measure.TextHeight();
  int widest = 0;
  for (const std::string& line : box.lines) widest = std::max(widest, measure.TextWidth(line));
  const int margin = scaled(kMargin), button_width = scaled(kButtonWidth);
  box.text_left = box.text_top = margin;
  box.width = std::max({widest + 2 * margin, button_width + 2 * margin, scaled(kLeastWidth)});
  box.button.left = (box.width - button_width) / 2;
  box.button.right = box.button.left + button_width;
  box.button.top = margin + box.line_height * static_cast<int>(box.lines.size()) + margin;
  box.button.bottom = box.button.top + scaled(kButtonHeight);
  box.height = box.button.bottom + margin;
  box.border = std::max(1, scaled(1));
  return box;
}

namespace {

void DrawButton(TSurface& picture, const TLayout& box) {
  const TRect& b = box.button;
  const int s = box.border;
  picture.FillRect(b, kButtonBorder);
  picture.FillRect({b.left + s, b.top + s, b.right - s, b.bottom - s}, kButtonFill);
  const int text_left = b.left + (b.right - b.left - picture.TextWidth("OK")) / 2;
  const int text_top = b.top + (b.bottom - b.top - picture.TextHeight()) / 2;
  picture.TextOut(text_left, text_top, "OK", kWindowText, kButtonFill);
}

}  // namespace

TPicture::TPicture(std::string_view text, int pixels_per_inch)
    : layout_(LayOut(text, pixels_per_inch)),
      surface_(layout_.width, layout_.height, pixels_per_inch) {
  surface_.FillRect({0, 0, layout_.width, layout_.height}, kButtonFace);
  for (size_t i = 0; i < layout_.lines.size(); ++i)
    surface_.TextOut(layout_.text_left,
                     layout_.text_top + static_cast<int>(i) * layout_.line_height, layout_.lines[i],
                     kWindowText, kButtonFace);
  DrawButton(surface_, layout_);
}

}  // namespace platform::message_box
