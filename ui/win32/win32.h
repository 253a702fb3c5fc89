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

#include <string>

#include "../platform.h"

namespace platform {

// GDI's COLORREF is 0x00BBGGRR; our pixels are 0x00RRGGBB. The swap is its own inverse.
inline COLORREF ToColorRef(TRgb rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
inline TRgb FromColorRef(COLORREF color) {
  return static_cast<TRgb>(ToColorRef(static_cast<TRgb>(color)));
}

// The clipboard (win32_clipboard.cpp): Ctrl+C or Ctrl+Insert are the keys that copy; the text
// is the form's, lines ending in '\n'; nothing is copied when it is empty.
bool IsCopyKey(WPARAM key);

// One window's copy: put on the clipboard at once, or while another program holds it open, on
// the owner's WM_TIMER for about a second; then a beep, and nothing else changes.
class TClipboardCopy {
 public:
  void Start(HWND owner, const std::string& text);
  bool OnTimer(HWND owner, WPARAM timer);  // false: not the copy's timer

 private:
  void Done(HWND owner);
  void GiveUp(HWND owner);
  std::wstring text_;
  DWORD deadline_ = 0;
};

struct TSurfaceAccess {
  static HDC Dc(const TSurface& surface);
};

}  // namespace platform
