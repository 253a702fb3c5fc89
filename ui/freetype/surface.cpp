// The picture on FreeType: a pixel buffer in memory, with text set in the face that Windows
// would draw. Nothing here needs a window system, so the picture can be drawn and read
// anywhere, and every Linux backend shows the same one.
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "../platform.h"
#include "face.h"
#include "glyphs.h"
#include "pixel_memory.h"

namespace platform {
namespace {

TRgb Blend(TRgb under, TRgb over, unsigned alpha) {
  TRgb out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
    out |= ((a * (255 - alpha) + b * alpha + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

struct TSurface::TImpl {
  int width, height;
  TPixelMemory pixels;
  int pixels_per_inch;
  bool font_chosen = false;
  freetype::TFont* font = nullptr;
  std::string no_font = "";       // why there is no font, where there is none
  TRgb background = 0;            // of every pixel outside `drawn`
  std::vector<TRect> drawn = {};  // at most kMostBoxes

  // Chosen when text first needs it, so that the picture is made and filled while the face is
  // still being chosen aside (face.h).
  freetype::TFont& Font();
  // Takes note that pixels in `r`, within the picture, were drawn: a box of its own, so that a
  // window sends only the ink of a report's lines, not the blue between them; past kMostBoxes,
  // part of the last one.
  void Drew(long long left, long long top, long long right, long long bottom) {
    left = std::max(left, 0LL), top = std::max(top, 0LL);
    right = std::min<long long>(right, width), bottom = std::min<long long>(bottom, height);
    if (left >= right || top >= bottom) return;
    const TRect box = {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                       static_cast<int>(bottom)};
    if (drawn.size() < kMostBoxes) {
      drawn.push_back(box);
      return;
    }
    TRect& last = drawn.back();
    last = {std::min(last.left, box.left), std::min(last.top, box.top),
            std::max(last.right, box.right), std::max(last.bottom, box.bottom)};
  }
  static constexpr size_t kMostBoxes = 64;
};

// Without a canvas font the picture is still made, and drawing text says why it cannot.
freetype::TFont& TSurface::TImpl::Font() {
  if (!font_chosen) {
    font_chosen = true;
    try {
      font = &freetype::FontOf(kCanvasFace, CanvasCharacterHeight(pixels_per_inch));
    } catch (const std::exception& e) {
      no_font = e.what();
    }
  }
  if (font == nullptr) throw std::runtime_error(no_font);
  return *font;
}

TSurface::TSurface(int width, int height, int pixels_per_inch)
    : impl_(new TImpl{std::max(width, 0), std::max(height, 0),
                      TPixelMemory(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0)),
                      pixels_per_inch}) {}

TSurface::~TSurface() = default;
int TSurface::Width() const {
  return impl_->width;
}
int TSurface::Height() const {
  return impl_->height;
}
const TRgb* TSurface::Pixels() const {
  return impl_->pixels.data();
}

std::vector<TRect> TSurface::DrawnBoxes() const {
  return impl_->drawn;
}
TRgb TSurface::Background() const {
  return impl_->background;
}

void TSurface::FillRect(const TRect& rect, TRgb color) {
  const int left = std::max(rect.left, 0), right = std::min(rect.right, impl_->width);
  const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, impl_->height);
  if (left >= right || top >= bottom) return;
  if (left == 0 && top == 0 && right == impl_->width && bottom == impl_->height) {
    impl_->background = color;
    impl_->drawn.clear();
  } else if (color != impl_->background) {  // else its pixels are the background, as outside
    impl_->Drew(left, top, right, bottom);
  }
  for (int y = top; y < bottom; ++y)
    std::fill(&impl_->pixels[y * impl_->width + left], &impl_->pixels[y * impl_->width] + right,
              color);
}

int TSurface::TextWidth(std::string_view text) const {
  freetype::TFont& font = impl_->Font();
  long long width = 0;
  for (char c : text) width += font.Glyph(static_cast<unsigned char>(c)).advance;
  return static_cast<int>(std::min<long long>(width, INT_MAX));
}

int TSurface::TextHeight() const {
  return impl_->Font().Height();
}

void TSurface::TextOut(int x, int y, std::string_view text, TRgb color, TRgb background) {
  if (text.empty()) return;
  freetype::TFont& font = impl_->Font();
  const long long right = static_cast<long long>(x) + TextWidth(text);
  FillRect(
      {x, y, static_cast<int>(std::min<long long>(right, INT_MAX)),
       static_cast<int>(std::min<long long>(static_cast<long long>(y) + font.Height(), INT_MAX))},
      background);
  long long pen = x;
  const long long baseline = static_cast<long long>(y) + font.Ascent();
  long long ink_left = LLONG_MAX, ink_top = LLONG_MAX, ink_right = LLONG_MIN,
            ink_bottom = LLONG_MIN;
  for (char c : text) {
    const freetype::TGlyph& glyph = font.Glyph(static_cast<unsigned char>(c));
    if (glyph.width > 0 && glyph.rows > 0) {
      ink_left = std::min(ink_left, pen + glyph.left);
      ink_top = std::min(ink_top, baseline - glyph.top);
      ink_right = std::max(ink_right, pen + glyph.left + glyph.width);
      ink_bottom = std::max(ink_bottom, baseline - glyph.top + glyph.rows);
    }
    for (int row = 0; row < glyph.rows; ++row) {
      const long long py = baseline - glyph.top + row;
      if (py < 0 || py >= impl_->height) continue;
      for (int col = 0; col < glyph.width; ++col) {
        const long long px = pen + glyph.left + col;
        const unsigned alpha = glyph.coverage[static_cast<size_t>(row) * glyph.width + col];
        if (px < 0 || px >= impl_->width || alpha == 0) continue;
        TRgb& pixel = impl_->pixels[static_cast<size_t>(py) * impl_->width + px];
        pixel = Blend(pixel, color, alpha);
      }
    }
    pen += glyph.advance;
  }
  impl_->Drew(ink_left, ink_top, ink_right, ink_bottom);
}

int FontHeight(const std::string& face, int height) {
  if (height > 0) return height;  // a positive height is the cell height itself
  try {
    return freetype::FontFor(freetype::FaceFor(face), -height).Height();
  } catch (const std::exception&) {
    return 0;  // no font to measure: the form keeps its design
  }
}

}  // namespace platform
