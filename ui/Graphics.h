// Colours, brushes, fonts, the canvas and the bitmap: the drawing half of our window layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform.h"

// 0x00BBGGRR, lowest byte red; or a system colour, 0x80000000 | its index.
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clBtnFace = 0x8000000F;

// The colour as a pixel, system colours resolved.
platform::TRgb ColorToRgb(TColor color);

using TRect = platform::TRect;

// MulDiv as the platform rounds it: a * b / c, to the nearest, halves away from zero.
int MulDiv(int a, int b, int c);

class TBrush {
 public:
  TColor Color = clWhite;
};

// A font as a form definition gives it: the form's own window font.
class TFont {
 public:
  TColor Color = clWindowText;
  int Height = -11;  // negative: the character height in pixels
  std::string Name = "Tahoma";
  int Charset = 1;  // DEFAULT_CHARSET
};

// The canvas's font: the platform's default canvas font (8 points, in the face substituted for
// "MS Shell Dlg 2"), of which only the colour changes.
class TCanvasFont {
 public:
  TColor Color = clWindowText;
};

// Draws on a bitmap's surface. Texts are 8-bit byte strings; NUL is an ordinary character.
class TCanvas {
 public:
  explicit TCanvas(platform::TSurface& surface) : surface_(surface) {}
  TBrush* const Brush = &brush_;
  TCanvasFont* const Font = &font_;

  void FillRect(const TRect& rect);
  // The text in Font->Color over an opaque cell in Brush->Color, its top-left at (x, y).
  void TextOut(int x, int y, std::string_view text);
  int TextWidth(std::string_view text) const;  // 0 for an empty text
  int TextHeight(std::string_view text) const;

 private:
  platform::TSurface& surface_;
  TBrush brush_;
  TCanvasFont font_;
};

class TBitmap {
 public:
  TBitmap(int width, int height, int pixels_per_inch);
  int Width() const { return surface_.Width(); }
  int Height() const { return surface_.Height(); }
  TCanvas* Canvas() { return &canvas_; }
  const platform::TSurface& Surface() const { return surface_; }
  platform::TRgb Pixel(int x, int y) const { return surface_.Pixels()[y * Width() + x]; }

 private:
  platform::TSurface surface_;
  TCanvas canvas_;
};
