// What the Windows backend's files share: the Windows headers, and the way to the picture's
// memory DC, which the window copies from when it paints.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// <windows.h> renames TextOut to TextOutA or TextOutW, and with it our TSurface::TextOut.
#undef TextOut

#include "../platform.h"

namespace platform {

// GDI's COLORREF is 0x00BBGGRR; our pixels are 0x00RRGGBB. The swap is its own inverse.
inline COLORREF ToColorRef(TRgb rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
inline TRgb FromColorRef(COLORREF color) {
  return static_cast<TRgb>(ToColorRef(static_cast<TRgb>(color)));
}

struct TSurfaceAccess {
  static HDC Dc(const TSurface& surface);
};

}  // namespace platform
