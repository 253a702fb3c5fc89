// The clipboard on Windows: Ctrl+C or Ctrl+Insert puts the form's text there as CF_UNICODETEXT,
// the lines ending in CR LF as Windows programs paste them. The system makes CF_TEXT from it.
#include <cstring>
#include <string>

#include "../../cpu/text_codec.h"
#include "win32.h"

namespace platform {

bool IsCopyKey(WPARAM key) {
  return (key == 'C' || key == VK_INSERT) && GetKeyState(VK_CONTROL) < 0;
}

namespace {

// Another program may hold the clipboard open for a moment (a clipboard manager, a remote
// desktop client reading it): careful programs try again for about a second, on a timer, so that
// the window keeps answering meanwhile.
constexpr UINT_PTR kRetryTimer = 0xC0B1;
constexpr UINT kRetryMilliseconds = 50;
constexpr DWORD kPatienceMilliseconds = 1000;

// Once SetClipboardData takes the memory it is the system's; until then it is ours to free.
// False if the clipboard could not be opened.
bool PutOnClipboard(HWND owner, const std::wstring& wide) {
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* data = memory != nullptr ? GlobalLock(memory) : nullptr;
  if (data == nullptr) {
    if (memory != nullptr) GlobalFree(memory);
    return true;  // no memory: nothing another try would change
  }
  std::memcpy(data, wide.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboard(owner)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  CloseClipboard();
  return true;
}

}  // namespace

void TClipboardCopy::Start(HWND owner, const std::string& text) {
  if (text.empty()) return;
  text_.clear();
  for (wchar_t c : Utf8ToUtf16<wchar_t>(text)) {
    if (c == L'\n') text_ += L'\r';
    text_ += c;
  }
  if (PutOnClipboard(owner, text_)) return Done(owner);
  deadline_ = GetTickCount() + kPatienceMilliseconds;
  if (SetTimer(owner, kRetryTimer, kRetryMilliseconds, nullptr) == 0) GiveUp(owner);
}

bool TClipboardCopy::OnTimer(HWND owner, WPARAM timer) {
  if (timer != kRetryTimer) return false;
  if (PutOnClipboard(owner, text_)) {
    Done(owner);
  } else if (static_cast<LONG>(GetTickCount() - deadline_) >= 0) {
    GiveUp(owner);
  }
  return true;
}

void TClipboardCopy::Done(HWND owner) {
  KillTimer(owner, kRetryTimer);
  text_.clear();
}

// Still busy: the one sign is the system's beep; the clipboard and the window stay as they were.
void TClipboardCopy::GiveUp(HWND owner) {
  Done(owner);
  MessageBeep(MB_OK);
}

}  // namespace platform
