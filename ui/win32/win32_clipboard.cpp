// The clipboard on Windows: Ctrl+C or Ctrl+Insert puts the form's text there as CF_UNICODETEXT,
// the lines ending in CR LF as Windows programs paste them. The system makes CF_TEXT from it.
#include <cstring>
#include <string>

#include "win32.h"

namespace platform {

bool IsCopyKey(WPARAM key) {
  return (key == 'C' || key == VK_INSERT) && GetKeyState(VK_CONTROL) < 0;
}

// The text is ASCII, so each byte is its own UTF-16 unit. Once SetClipboardData takes the memory
// it is the system's; until then it is ours to free.
void CopyToClipboard(HWND owner, const std::string& text) {
  if (text.empty()) return;
  std::wstring wide;
  for (char c : text) {
    if (c == '\n') wide += L'\r';
    wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* data = memory != nullptr ? GlobalLock(memory) : nullptr;
  if (data == nullptr) {
    if (memory != nullptr) GlobalFree(memory);
    return;
  }
  std::memcpy(data, wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboard(owner)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  CloseClipboard();
}

}  // namespace platform
