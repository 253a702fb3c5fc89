// Playing a script on the real win32 layer (window_player.h): a thread timer, run by the
// program's own message loop (and by the message box's), sends one event a tick as a user's
// actions send it: the window resized with SetWindowPos (WM_SIZE), maximised with ShowWindow,
// keys as WM_KEYDOWN (WM_SYSKEYDOWN with Alt) with the modifiers in the thread's keyboard state,
// WM_CLOSE. After each it reads what the window shows: the client size (GetClientRect), the
// picture from the window's DC, the clipboard (CF_UNICODETEXT). A hook on the thread's window
// messages notes each window as it is shown (SWP_SHOWWINDOW), so that the order of the message
// box and the window is the order they came in; the box is answered on the next tick.
#include "window_player.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../cpu/text_codec.h"
#include "../../ui/win32/win32.h"

namespace window_player {
namespace {

std::string Narrow(const std::wstring& wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
  text.resize(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())));
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

struct TSearch {
  const wchar_t* class_name;
  HWND found;
};

BOOL CALLBACK FindClass(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<TSearch*>(data);
  if (ClassOf(hwnd) != search->class_name) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// A window of this thread, of the class.
HWND OurWindow(const wchar_t* class_name) {
  TSearch search = {class_name, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), &FindClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK FindText(HWND child, LPARAM data) {
  auto* text = reinterpret_cast<std::wstring*>(data);
  if (ClassOf(child) == L"Static" && GetWindowTextLengthW(child) > 0) *text = TextOf(child);
  return text->empty();
}

// The message box's text: its static control that has one (the other holds the icon).
std::wstring MessageText(HWND box) {
  std::wstring text;
  EnumChildWindows(box, &FindText, reinterpret_cast<LPARAM>(&text));
  return text;
}

// The client area as the window's DC holds it.
TFrame Grab(HWND hwnd) {
  RECT client = {};
  GetClientRect(hwnd, &client);
  TFrame frame{client.right, client.bottom, {}};
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = frame.width;
  info.bmiHeader.biHeight = -frame.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC window_dc = GetDC(hwnd);
  HDC memory = CreateCompatibleDC(window_dc);
  HBITMAP dib = CreateDIBSection(window_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib != nullptr && memory != nullptr) {
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, frame.width, frame.height, window_dc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    for (int k = 0; k < frame.width * frame.height; ++k) frame.pixels.push_back(p[k] & 0xFFFFFF);
    SelectObject(memory, old);
  }
  if (dib != nullptr) DeleteObject(dib);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(hwnd, window_dc);
  return frame;
}

std::string ClipboardText() {
  std::string text;
  for (int attempt = 0; attempt < 20 && !OpenClipboard(nullptr); ++attempt) Sleep(10);
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = Narrow(wide);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// Another program's text on the clipboard, owned by a window of this test's.
void PutOthersText(HWND owner, const std::string& text) {
  const std::wstring wide = Utf8ToUtf16<wchar_t>(text);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  std::copy(wide.c_str(), wide.c_str() + wide.size() + 1,
            static_cast<wchar_t*>(GlobalLock(memory)));
  GlobalUnlock(memory);
  for (int attempt = 0; attempt < 20 && !OpenClipboard(owner); ++attempt) Sleep(10);
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

std::vector<std::string> Events(const std::string& script) {
  std::vector<std::string> events;
  std::string event;
  for (size_t k = 0; k <= script.size(); ++k) {
    const char c = k < script.size() ? script[k] : ';';
    if (c != ';') {
      if (c != ' ' || (!event.empty() && event.back() != ' ')) event += c;
      continue;
    }
    while (!event.empty() && event.back() == ' ') event.pop_back();
    if (!event.empty()) events.push_back(event);
    event.clear();
  }
  return events;
}

// A key of the script as Windows sends it: the virtual key, and the modifiers held.
struct TWinKey {
  UINT vk = 0;
  bool ctrl = false, shift = false, alt = false;
};

bool ReadKey(const std::string& keys, bool num_lock, TWinKey* key) {
  std::string rest = keys;
  for (size_t plus; (plus = rest.find('+')) != std::string::npos; rest.erase(0, plus + 1)) {
    const std::string modifier = rest.substr(0, plus);
    if (modifier == "ctrl")
      key->ctrl = true;
    else if (modifier == "shift")
      key->shift = true;
    else if (modifier == "alt")
      key->alt = true;
    else
      return false;
  }
  if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z')
    key->vk = rest[0] - 'a' + 'A';
  else if (rest == "Insert")
    key->vk = VK_INSERT;
  else if (rest == "KP_Insert")
    key->vk = num_lock ? VK_NUMPAD0 : VK_INSERT;
  else
    return false;
  return true;
}

// The script's events, to the window one a tick.
class TPlayer {
 public:
  explicit TPlayer(const std::string& script) : events_(Events(script)) {}

  // A window of the thread has been shown: the form's window the first time, and each message
  // box, in the order they come.
  void Shown(HWND hwnd) {
    const std::wstring name = ClassOf(hwnd);
    if (name == L"#32770")
      record.shown.push_back(
          {TShown::kMessageBox, Narrow(TextOf(hwnd)), Narrow(MessageText(hwnd))});
    if (name == L"TForm1" && !window_shown_) {
      record.shown.push_back({TShown::kWindow, Narrow(TextOf(hwnd)), ""});
      window_shown_ = true;
    }
  }

  void Tick() {
    if (busy_) return;  // a message box's loop inside an event
    busy_ = true;
    TickOnce();
    busy_ = false;
  }

  TRecord record;
  std::vector<std::string> faults;  // events it could not send
  bool gave_up = false;             // the loop was ended by the test

 private:
  void TickOnce() {
    if (HWND box = OurWindow(L"#32770")) {
      SendMessageW(box, WM_COMMAND, IDOK, 0);  // answered; Shown has noted it
      return;
    }
    HWND form = OurWindow(L"TForm1");
    if (form == nullptr || !IsWindowVisible(form) || next_ == events_.size()) {
      if (++idle_ > 200) GiveUp();  // 3 s with nothing to do: the program did not quit
      return;
    }
    if (record.title.empty()) {
      record.title = Narrow(TextOf(form));
      record.class_name = Narrow(ClassOf(form));
      sequence_ = GetClipboardSequenceNumber();
    }
    idle_ = 0;
    const std::string& event = events_[next_++];
    Play(form, event);
    UpdateWindow(form);
    TStep step{event, 0, 0, Grab(form), ClipboardText(), copies_};
    step.client_width = step.frame.width;
    step.client_height = step.frame.height;
    if (GetClipboardSequenceNumber() != sequence_) step.copies = ++copies_;
    sequence_ = GetClipboardSequenceNumber();
    record.steps.push_back(step);
  }

  void Play(HWND form, const std::string& event) {
    int width = 0, height = 0;
    if (event == "show" || event == "expose") {
      InvalidateRect(form, nullptr, FALSE);
    } else if (std::sscanf(event.c_str(), "resize %d %d", &width, &height) == 2) {
      RECT client, outer;
      GetClientRect(form, &client);
      GetWindowRect(form, &outer);
      SetWindowPos(form, nullptr, 0, 0, outer.right - outer.left + width - client.right,
                   outer.bottom - outer.top + height - client.bottom,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (event == "maximise") {
      if (!IsZoomed(form)) ShowWindow(form, SW_MAXIMIZE);  // not started maximised (RunAgain)
    } else if (event == "numlock on" || event == "numlock off") {
      num_lock_ = event == "numlock on";
    } else if (event.rfind("key ", 0) == 0) {
      TWinKey key;
      if (ReadKey(event.substr(4), num_lock_, &key))
        Press(form, key);
      else
        faults.push_back("no Windows key for '" + event + "'");
    } else if (event == "close") {
      SendMessageW(form, WM_CLOSE, 0, 0);
    } else {
      faults.push_back("no Windows event for '" + event + "'");
    }
  }

  // The key with its modifiers down in this thread's keyboard state, as GetKeyState reads it.
  static void Press(HWND form, const TWinKey& key) {
    BYTE before[256], held[256];
    GetKeyboardState(before);
    std::copy(before, before + 256, held);
    const auto down = [&](int vk, bool on) { held[vk] = on ? 0x80 : 0; };
    down(VK_CONTROL, key.ctrl);
    down(VK_LCONTROL, key.ctrl);
    down(VK_SHIFT, key.shift);
    down(VK_LSHIFT, key.shift);
    down(VK_MENU, key.alt);
    down(VK_LMENU, key.alt);
    SetKeyboardState(held);
    const LPARAM lparam = 1 | (MapVirtualKeyW(key.vk, 0) << 16) | (key.alt ? 1 << 29 : 0);
    SendMessageW(form, key.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key.vk, lparam);
    SetKeyboardState(before);
  }

  void GiveUp() {
    gave_up = true;
    PostQuitMessage(0);
  }

  std::vector<std::string> events_;
  size_t next_ = 0;
  int idle_ = 0, copies_ = 0;
  DWORD sequence_ = 0;
  bool num_lock_ = false, busy_ = false, window_shown_ = false;
};

TPlayer* player = nullptr;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  player->Tick();
}

// Every way a window comes to be shown moves it with SWP_SHOWWINDOW; WM_SHOWWINDOW is not sent
// to one shown maximised (SW_SHOWMAXIMIZED).
LRESULT CALLBACK SeeShowing(int code, WPARAM wparam, LPARAM lparam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && message->message == WM_WINDOWPOSCHANGED &&
      (reinterpret_cast<const WINDOWPOS*>(message->lParam)->flags & SWP_SHOWWINDOW) != 0)
    player->Shown(message->hwnd);
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

// The program's main with the player's timer beside its message loop.
TRecord Play(int (*entry)(), const std::string& script, const std::string& others_text,
             std::vector<std::string>* faults) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  PutOthersText(owner, others_text);
  TPlayer playing(script);
  player = &playing;
  const UINT_PTR timer = SetTimer(nullptr, 0, 15, &Tick);
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &SeeShowing, nullptr, GetCurrentThreadId());
  const int status = entry();
  if (hook != nullptr) UnhookWindowsHookEx(hook);
  KillTimer(nullptr, timer);
  player = nullptr;
  DestroyWindow(owner);
  faults->insert(faults->end(), playing.faults.begin(), playing.faults.end());
  TRecord record = playing.record;
  record.exit_status = status;
  record.quit = !playing.gave_up;
  return record;
}

int RunAgain(const std::vector<std::string>& args, bool maximised) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line;
  for (const std::string& arg : args) line += L"\"" + Utf8ToUtf16<wchar_t>(arg) + L"\" ";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (maximised) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMAXIMIZED;
  }
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

uint32_t ButtonFace() {
  return platform::FromColorRef(GetSysColor(COLOR_BTNFACE));
}

}  // namespace window_player
