// Prints the clipboard's CF_UNICODETEXT as UTF-8, byte for byte (CR LF as it is), for the Wine
// test of Project1.exe's copy keys. Without text on the clipboard: one line and status 1.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "clipboard_reader: %s\n", what);
  return 1;
}

std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

int main() {
  if (!OpenClipboard(nullptr)) return Fail("cannot open the clipboard");
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const auto* text = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  if (text == nullptr) {
    CloseClipboard();
    return Fail("no text on the clipboard");
  }
  const std::string utf8 = Utf8(text);
  GlobalUnlock(data);
  CloseClipboard();
  _setmode(_fileno(stdout), _O_BINARY);
  return std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size() ? 0 : 1;
}
