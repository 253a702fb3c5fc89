// The message box on Wayland, a small top-level of our own as on X11: the text above a centred
// OK button, on the button face, drawn once into a picture at the program's scale.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "wayland.h"

namespace platform::wayland {
namespace {

// A modal box that paints its text and button once, into picture_, and afterwards only copies that
// picture into window buffers. The static Params measures the text before the base exists, the
// base keeps the result in params_, and picture_ takes its size from there. Run then pumps events
// until a key, a click on the button or a close request sets done_.
class TMessageBox : public TTopLevel {
 public:
  TMessageBox(const std::string& program_name, const std::vector<std::string>& lines)
      : TTopLevel(Params(program_name, lines)),
        picture_(params_.width, params_.height, PixelsPerInch()) {
    const int line_height = LineHeight(), margin = ScaledPixels(kMargin);
    picture_.FillRect({0, 0, picture_.Width(), picture_.Height()}, kButtonFace);
    for (size_t i = 0; i < lines.size(); ++i)
      picture_.TextOut(margin, margin + static_cast<int>(i) * line_height, lines[i], kWindowText,
                       kButtonFace);
    // Only left and top are set here; right and bottom follow from them. At scale 1 and the least
    // width of 220, left is (220 - 75) / 2 = 72 and right is 147.
    button_ = {(picture_.Width() - ScaledPixels(kButtonWidth)) / 2,
               picture_.Height() - ScaledPixels(kMargin + kButtonHeight), 0, 0};
    button_.right = button_.left + ScaledPixels(kButtonWidth);
    button_.bottom = button_.top + ScaledPixels(kButtonHeight);
    DrawButton();
  }

  void Run() {
    Map();
    while (!done_) DispatchEvents();
  }

 private:
  static constexpr int kMargin = 12, kButtonWidth = 75, kButtonHeight = 23;

  static int LineHeight() {
    const TSurface measure(1, 1, PixelsPerInch());
    return measure.TextHeight() + ScaledPixels(2);
  }

  static TTopLevelParams Params(const std::string& program_name,
                                const std::vector<std::string>& lines) {
    // Only the font's measures are wanted, so one pixel is enough; static, because this runs
    // before there is an object.
    const TSurface measure(1, 1, PixelsPerInch());
    int width = 0;
    for (const std::string& line : lines) width = std::max(width, measure.TextWidth(line));
    TTopLevelParams top;
    top.title = program_name;
    top.width = std::max(width + ScaledPixels(2 * kMargin), ScaledPixels(220));
    // Three margins: above the text, between text and button, and below the button.
    top.height =
        ScaledPixels(3 * kMargin + kButtonHeight) + LineHeight() * static_cast<int>(lines.size());
    top.background = kButtonFace;
    return top;
  }

  void DrawButton() {
    const TRect& b = button_;
    // The border is what remains of this fill once the face, inset by one scaled pixel, is drawn
    // over it.
    picture_.FillRect(b, 0x707070);  // the border
    const int s = ScaledPixels(1);
    picture_.FillRect({b.left + s, b.top + s, b.right - s, b.bottom - s}, 0xE1E1E1);
    const int text_width = picture_.TextWidth("OK");
    picture_.TextOut(b.left + (b.right - b.left - text_width) / 2,
                     b.top + (b.bottom - b.top - picture_.TextHeight()) / 2, "OK", kWindowText,
                     0xE1E1E1);
  }

  void OnKey(const TKey& key) override {
    // Once true, done_ stays true, so a later key handled before Run looks again cannot undo it.
    done_ = done_ || key.sym == XKB_KEY_Return || key.sym == XKB_KEY_KP_Enter ||
            key.sym == XKB_KEY_space || key.sym == XKB_KEY_Escape;
  }
  void OnButton(int x, int y) override {
    // Right and bottom are exclusive, as in the drawing. The picture is copied to 0, 0, so button_
    // needs no offset.
    done_ =
        done_ || (x >= button_.left && x < button_.right && y >= button_.top && y < button_.bottom);
  }
  void OnClose() override { done_ = true; }

  void Paint(TBuffer& buffer) override {
    // The compositor may give the window a size other than the picture's; the fill covers what the
    // picture does not reach.
    buffer.Fill(kButtonFace);
    buffer.Copy(picture_, 0, 0);
  }

  TSurface picture_;
  TRect button_;
  bool done_ = false;
};

}  // namespace

void ShowMessageBox(const std::string& program_name, const std::string& text) {
  std::vector<std::string> lines;
  // Empty text still gives one empty line, and "a\n" gives "a" and "". On the last line end is
  // npos, and substr cuts the huge count to what is left.
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  TMessageBox box(program_name, lines);
  box.Run();
}

}  // namespace platform::wayland
