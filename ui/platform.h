// The narrow seam between our window layer and a platform. Everything here is declared in
// neutral types; each backend folder (x11/, win32/, and freetype/ for the picture of every Linux
// backend) defines it, and only there do platform headers appear.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Pixels are 0x00RRGGBB: the byte order of a 32-bit DIB and of a 24-bit TrueColor XImage.
using TRgb = uint32_t;

struct TRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The canvas font, decided here for every backend: 8 points in the face of "MS Shell Dlg 2".
constexpr const char* kCanvasFace = "MS Shell Dlg 2";
constexpr int kCanvasPoints = 8;
// Its character height in pixels at the resolution, rounded to the nearest as GDI's MulDiv does.
constexpr int CanvasCharacterHeight(int pixels_per_inch) {
  return (kCanvasPoints * pixels_per_inch + 36) / 72;
}

// The rule for a missing font, the same on every platform: the picture is made without one, and
// only what needs text fails. TextOut (of any text but the empty one), TextWidth and TextHeight
// then throw std::runtime_error saying why there is no font; FontHeight returns 0.

// A 32-bit top-down picture with the canvas font: what TBitmap and TCanvas draw on.
class TSurface {
 public:
  // Throws std::runtime_error when the platform cannot make the picture; a missing font is no
  // reason (see above).
  TSurface(int width, int height, int pixels_per_inch);
  ~TSurface();
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;

  int Width() const;
  int Height() const;
  // Row-major, Width() pixels a row, current after any drawing.
  const TRgb* Pixels() const;

  void FillRect(const TRect& rect, TRgb color);
  // An opaque cell of TextWidth(text) x TextHeight() in `background`, the glyphs in `color`.
  // Each byte is one character; NUL is drawn like any other.
  void TextOut(int x, int y, std::string_view text, TRgb color, TRgb background);
  int TextWidth(std::string_view text) const;
  int TextHeight() const;
  // Boxes holding every pixel drawn since the picture was last filled whole (none where nothing
  // was), each text's ink its own: each pixel outside them is Background(), so a window can send
  // the boxes and fill the rest. They may overlap. A backend that keeps no count gives the whole
  // picture.
  std::vector<TRect> DrawnBoxes() const;
  TRgb Background() const;

  struct TImpl;

 private:
  // Defined by a backend whose window must reach its own picture (Windows: the memory DC).
  friend struct TSurfaceAccess;
  std::unique_ptr<TImpl> impl_;
};

// What a native window needs of the form it shows.
// A picture and where its top-left sits in the window's client area.
struct TPlacedPicture {
  const TSurface* surface = nullptr;  // nullptr until drawn
  int left = 0, top = 0;
};

// One line of the report as assistive technology reads it: its text as the copy keys write it
// (without the '\n'), and its cell in the window's client area.
struct TAccessibleLine {
  std::string text;
  TRect cell;
};

class IWindowHost {
 public:
  virtual TPlacedPicture Picture() const = 0;
  virtual void ClientResized(int width, int height) = 0;
  virtual void CloseRequested() = 0;
  // What Ctrl+C or Ctrl+Insert in the window copies: printable ASCII lines, each ending in '\n'
  // (the backend ends them as its platform does), so every clipboard format holds the same
  // characters. Empty: the keys copy nothing.
  virtual std::string ClipboardText() const = 0;
  // The lines a screen reader reads, in order, from the same run that drew the picture and filled
  // ClipboardText; a line with neither label nor value is none. Empty until drawn.
  virtual std::vector<TAccessibleLine> AccessibleLines() const = 0;

 protected:
  ~IWindowHost() = default;
};

struct TWindowParams {
  std::u16string title;
  std::string class_name;    // the form's class, TForm1: the Windows window class
  std::string program_name;  // Project1: the X11 WM_CLASS
  int client_width = 0;
  int client_height = 0;
  TRgb color = 0;  // the client area around the picture
};

class TWindow {
 public:
  TWindow(const TWindowParams& params, IWindowHost& host);
  ~TWindow();
  TWindow(const TWindow&) = delete;
  TWindow& operator=(const TWindow&) = delete;
  void Show();

  struct TImpl;

 private:
  std::unique_ptr<TImpl> impl_;
};

// A resource compiled into the program (the form definition TFORM1, the icon MAINICON);
// empty when there is none.
std::string_view LoadResource(const char* name);

// Connects to the window system; false with a one-line reason when there is none. The program's
// name starts the line of Fatal (fatal.h) where the backend has to end the program itself (the
// window system gone, a window that cannot be made).
bool Open(const std::string& program_name, std::string* error);
// Runs until Quit, or until the window system goes away (which ends the program).
void RunMessageLoop();
void Quit();
// A modal box titled with the program's name, with the text and an OK button.
void ShowMessage(const std::string& program_name, const std::string& text);

// The screen's pixels per inch: 96 when it says nothing or before Open.
int ScreenPixelsPerInch();
// clBtnFace.
TRgb ButtonFaceColor();
TRgb WindowTextColor();
// The cell height of `face` at `height` (negative: character height in pixels; positive: the cell
// height itself), as the window font is measured when a form is scaled at load. 0 when there is
// no font to measure: the form then keeps its design.
int FontHeight(const std::string& face, int height);

}  // namespace platform
