// The picture on Windows: a 32-bit top-down DIB section in a memory DC, drawn by GDI.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "../../cpu/text_codec.h"
#include "win32.h"

namespace platform {

// What is made is freed here, also when the making stops half-way and the constructor throws.
struct TSurface::TImpl {
  int width = 0, height = 0;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr, old_bitmap = nullptr;
  HFONT font = nullptr, old_font = nullptr;
  TRgb* bits = nullptr;  // the DIB section's pixels, top row first
  std::string no_font;   // why there is no canvas font, where there is none

  void NeedFont() const {
    if (font == nullptr) throw std::runtime_error(no_font);
  }

  ~TImpl() {
    if (old_font != nullptr) SelectObject(dc, old_font);
    if (font != nullptr) DeleteObject(font);
    if (old_bitmap != nullptr) SelectObject(dc, old_bitmap);
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (dc != nullptr) DeleteDC(dc);
  }
};

HDC TSurfaceAccess::Dc(const TSurface& surface) {
  return surface.impl_->dc;
}

namespace {

// The error is read first, before the text is built.
std::string CannotMakeText(const char* what, int width = 0, int height = 0) {
  const DWORD error = GetLastError();
  std::string text = std::string("cannot create ") + what;
  if (width > 0)
    text += " of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  return text + " (error " + std::to_string(error) + ")";
}

[[noreturn]] void CannotMake(const char* what, int width = 0, int height = 0) {
  throw std::runtime_error(CannotMakeText(what, width, height));
}

// The canvas font, in the face the system substitutes for its name.
HFONT CanvasFont(int pixels_per_inch) {
  return CreateFontW(-CanvasCharacterHeight(pixels_per_inch), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                     FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     Utf8ToUtf16<wchar_t>(kCanvasFace).c_str());
}

HBITMAP TopDownDib(HDC dc, int width, int height, TRgb** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: the first row is the top one
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  *bits = static_cast<TRgb*>(pixels);
  return bitmap;
}

}  // namespace

TSurface::TSurface(int width, int height, int pixels_per_inch) : impl_(new TImpl) {
  impl_->width = std::max(width, 0);
  impl_->height = std::max(height, 0);
  impl_->dc = CreateCompatibleDC(nullptr);
  if (impl_->dc == nullptr) CannotMake("the picture's memory DC");
  // GDI makes no bitmap of no pixels; such a picture keeps the DC's own 1 x 1 one.
  if (impl_->width > 0 && impl_->height > 0) {
    impl_->bitmap = TopDownDib(impl_->dc, impl_->width, impl_->height, &impl_->bits);
    if (impl_->bitmap == nullptr) CannotMake("the picture", impl_->width, impl_->height);
    impl_->old_bitmap = static_cast<HBITMAP>(SelectObject(impl_->dc, impl_->bitmap));
  }
  impl_->font = CanvasFont(pixels_per_inch);
  if (impl_->font == nullptr)
    impl_->no_font = CannotMakeText("the canvas font");
  else
    impl_->old_font = static_cast<HFONT>(SelectObject(impl_->dc, impl_->font));
  SetBkMode(impl_->dc, OPAQUE);
  SetTextAlign(impl_->dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
}

TSurface::~TSurface() = default;

int TSurface::Width() const {
  return impl_->bitmap != nullptr ? impl_->width : 0;
}
int TSurface::Height() const {
  return impl_->bitmap != nullptr ? impl_->height : 0;
}

// GDI may still hold drawing calls in its batch; they must reach the pixels before anyone reads.
const TRgb* TSurface::Pixels() const {
  GdiFlush();
  return impl_->bits;
}

std::vector<TRect> TSurface::DrawnBoxes() const {
  return {{0, 0, Width(), Height()}};
}
TRgb TSurface::Background() const {
  return 0;
}

void TSurface::FillRect(const TRect& rect, TRgb color) {
  const RECT r = {rect.left, rect.top, rect.right, rect.bottom};
  SetDCBrushColor(impl_->dc, ToColorRef(color));
  ::FillRect(impl_->dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// The text in the system's 8-bit code page, every byte of it, NUL included.
void TSurface::TextOut(int x, int y, std::string_view text, TRgb color, TRgb background) {
  if (text.empty()) return;
  impl_->NeedFont();
  SetTextColor(impl_->dc, ToColorRef(color));
  SetBkColor(impl_->dc, ToColorRef(background));
  TextOutA(impl_->dc, x, y, text.data(), static_cast<int>(text.size()));
}

int TSurface::TextWidth(std::string_view text) const {
  impl_->NeedFont();
  SIZE size = {};
  if (text.empty() ||
      !GetTextExtentPoint32A(impl_->dc, text.data(), static_cast<int>(text.size()), &size))
    return 0;
  return size.cx;
}

int TSurface::TextHeight() const {
  impl_->NeedFont();
  TEXTMETRICA metrics = {};
  return GetTextMetricsA(impl_->dc, &metrics) ? metrics.tmHeight : 0;
}

}  // namespace platform
