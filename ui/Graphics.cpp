/*
 * Converts colours, rounds scaled lengths and passes drawing on to a platform surface with the
 * brush and font colours current at each call.
 */
#include "Graphics.h"

#include <cstdlib>

platform::TRgb ColorToRgb(TColor color) {
  // System colours are resolved first, as their low byte is an index and not red.
  if (color == clBtnFace) return platform::ButtonFaceColor();
  if (color == clWindowText) return platform::WindowTextColor();
  // Swaps red and blue: clBlue, 0xFF0000, becomes 0x0000FF.
  return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const long long product = static_cast<long long>(a) * b;
  // Rounding works on absolute values, the sign returning last: -11 * 120 / 96 gives (1320 + 48) /
  // 96 = 14, so -14.
  const long long half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int>((std::llabs(product) + half) / std::llabs(c) * (negative ? -1 : 1));
}

void TCanvas::FillRect(const TRect& rect) {
  surface_.FillRect(rect, ColorToRgb(brush_.Color));
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  surface_.TextOut(x, y, text, ColorToRgb(font_.Color), ColorToRgb(brush_.Color));
}

int TCanvas::TextWidth(std::string_view text) const {
  return text.empty() ? 0 : surface_.TextWidth(text);
}

int TCanvas::TextHeight(std::string_view) const {
  return surface_.TextHeight();
}

TBitmap::TBitmap(int width, int height, int pixels_per_inch)
    : surface_(width, height, pixels_per_inch), canvas_(surface_) {}
