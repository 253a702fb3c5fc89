// The window on Windows: one top-level window per form, which copies the finished picture on
// WM_PAINT, tells its form of resizing and closing, copies its text on the copy keys and offers
// it to screen readers (win32_accessible.cpp); the message loop; the system's metrics.
#include <objbase.h>

#include <memory>
#include <string>
#include <string_view>

#include "../../cpu/text_codec.h"
#include "../fatal.h"
#include "win32.h"
#include "win32_accessible.h"

namespace platform {
namespace {

std::string program_name;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// No owner and WS_EX_APPWINDOW: the window has its own taskbar button.
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

// The message box's texts are in the system's code page, not UTF-8: the system's conversion
// of its own code page, where the program's UTF-8 goes through the program's codec.
std::wstring WidenAnsi(const std::string& text) {
  const int length = static_cast<int>(text.size());
  std::wstring wide(MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// The program's one line, with the system's error code read before anything else is asked.
[[noreturn]] void FatalWithError(const char* what) {
  const DWORD error = GetLastError();
  Fatal(program_name, std::string(what) + " (error " + std::to_string(error) + ")");
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// A second form of the same class finds it registered; any other failure shows when the window
// is created.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* class_name) {
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, L"MAINICON");
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = class_name;
  RegisterClassExW(&window_class);
}

}  // namespace

struct TWindow::TImpl {
  IWindowHost& host;
  HBRUSH background;
  HWND hwnd = nullptr;
  TClipboardCopy copy;
  // COM on the window's thread, for the accessible object that screen readers ask for.
  HRESULT com = E_FAIL;
  std::unique_ptr<TWindowAccessible> accessible;  // from when the window is made

  // The picture where the image control sits, and the form's colour everywhere else.
  void Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    const TPlacedPicture placed = host.Picture();
    if (const TSurface* picture = placed.surface) {
      const int left = placed.left, top = placed.top;
      BitBlt(dc, left, top, picture->Width(), picture->Height(), TSurfaceAccess::Dc(*picture), 0, 0,
             SRCCOPY);
      ExcludeClipRect(dc, left, top, left + picture->Width(), top + picture->Height());
    }
    FillRect(dc, &paint.rcPaint, background);
    EndPaint(hwnd, &paint);
  }

  LRESULT On(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel
      case WM_SIZE:
        if (wparam != SIZE_MINIMIZED) host.ClientResized(LOWORD(lparam), HIWORD(lparam));
        return 0;
      case WM_KEYDOWN:
        if (!IsCopyKey(wparam)) return DefWindowProcW(hwnd, message, wparam, lparam);
        copy.Start(hwnd, host.ClipboardText());
        return 0;
      case WM_TIMER:
        return copy.OnTimer(hwnd, wparam) ? 0 : DefWindowProcW(hwnd, message, wparam, lparam);
      case WM_CLOSE:
        host.CloseRequested();  // the window goes when its form does
        return 0;
      case WM_GETOBJECT:
        return accessible != nullptr ? accessible->OnGetObject(wparam, lparam)
                                     : DefWindowProcW(hwnd, message, wparam, lparam);
      case WM_SETFOCUS:
        if (accessible != nullptr) accessible->OnFocus();
        return DefWindowProcW(hwnd, message, wparam, lparam);
      default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }
};

namespace {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* window =
        static_cast<TWindow::TImpl*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    window->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<TWindow::TImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return window != nullptr ? window->On(message, wparam, lparam)
                           : DefWindowProcW(hwnd, message, wparam, lparam);
}

// The frame the system draws can differ from the one AdjustWindowRectEx computed (Wine shows a
// program that declares no DPI awareness 96 pixels per inch but measures its frame at the
// screen's), so the window is sized again by the frame it really has, as a form sets its
// client size.
void KeepClientSize(HWND hwnd, int width, int height) {
  RECT client, outer;
  if (!GetClientRect(hwnd, &client) || !GetWindowRect(hwnd, &outer)) return;
  const int dx = width - client.right, dy = height - client.bottom;
  if (dx == 0 && dy == 0) return;
  SetWindowPos(hwnd, nullptr, 0, 0, outer.right - outer.left + dx, outer.bottom - outer.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

TWindow::TWindow(const TWindowParams& params, IWindowHost& host)
    : impl_(new TImpl{host, CreateSolidBrush(ToColorRef(params.color)), nullptr, {}, E_FAIL, {}}) {
  // A single-threaded apartment: COM brings other processes' calls through the message loop.
  impl_->com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring class_name = Utf8ToUtf16<wchar_t>(params.class_name);
  RegisterWindowClass(instance, class_name.c_str());
  RECT outer = {0, 0, params.client_width, params.client_height};
  AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  // The designed size where the system places new windows.
  if (CreateWindowExW(kExStyle, class_name.c_str(),
                      reinterpret_cast<const wchar_t*>(params.title.c_str()), kStyle, CW_USEDEFAULT,
                      CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                      nullptr, instance, impl_.get()) == nullptr)
    FatalWithError("cannot create the window");
  impl_->accessible = std::make_unique<TWindowAccessible>(impl_->hwnd, host);
  KeepClientSize(impl_->hwnd, params.client_width, params.client_height);
}

TWindow::~TWindow() {
  impl_->accessible.reset();  // cut off from screen readers while the form is still whole
  if (impl_->hwnd != nullptr) {
    SetWindowLongPtrW(impl_->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(impl_->hwnd);
  }
  DeleteObject(impl_->background);
  if (SUCCEEDED(impl_->com)) CoUninitialize();
}

// The start-up show command, as WinMain's nCmdShow would carry it, so that a start maximised
// (or minimised) works.
void TWindow::Show() {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
  ShowWindow(impl_->hwnd, show);
  UpdateWindow(impl_->hwnd);
  impl_->accessible->OnShown();
}

bool Open(const std::string& name_of_program, std::string*) {
  program_name = name_of_program;
  return true;
}

void RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Quit() {
  PostQuitMessage(0);
}

// The texts are 8-bit, in the system's code page, as everywhere in the report.
void ShowMessage(const std::string& program_name, const std::string& text) {
  MessageBoxW(GetActiveWindow(), WidenAnsi(text).c_str(), WidenAnsi(program_name).c_str(), MB_OK);
}

int ScreenPixelsPerInch() {
  HDC screen = GetDC(nullptr);
  const int pixels_per_inch = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return pixels_per_inch > 0 ? pixels_per_inch : 96;
}

TRgb ButtonFaceColor() {
  return FromColorRef(GetSysColor(COLOR_BTNFACE));
}
TRgb WindowTextColor() {
  return FromColorRef(GetSysColor(COLOR_WINDOWTEXT));
}

// GDI's extent of any text is the cell's height; "0" is the text the form layer scales by.
int FontHeight(const std::string& face, int height) {
  static constexpr std::string_view text = "0";
  HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, Utf8ToUtf16<wchar_t>(face).c_str());
  HDC dc = CreateCompatibleDC(nullptr);
  SIZE size = {};
  bool measured = false;
  if (font != nullptr && dc != nullptr) {
    HGDIOBJ old_font = SelectObject(dc, font);
    measured = GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old_font);
  }
  if (dc != nullptr) DeleteDC(dc);
  if (font != nullptr) DeleteObject(font);
  return measured ? size.cy : 0;
}

// The form definition is an RCDATA resource of the program; the icon is an icon group, which
// the window class takes straight from the resources, so it is not offered here.
std::string_view LoadResource(const char* name) {
  HRSRC found = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = found != nullptr ? ::LoadResource(nullptr, found) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return {static_cast<const char*>(data), SizeofResource(nullptr, found)};
}

}  // namespace platform
