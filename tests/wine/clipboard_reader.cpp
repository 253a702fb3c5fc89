// Prints the clipboard's CF_UNICODETEXT as UTF-8, byte for byte (CR LF as it is), for the Wine
// test of Project1.exe's copy keys; `--empty` empties the clipboard instead, so that a key that
// copies nothing shows. Without text on the clipboard: one line and status 1.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "clipboard_reader: %s\n", what);
  return 1;
}

// A UTF-16 unit takes at most three bytes of UTF-8 (a surrogate pair four for its two).
std::string Utf8(const wchar_t* text) {
  const int length = static_cast<int>(std::wcslen(text));
  std::string out(static_cast<size_t>(length) * 3, '\0');
  out.resize(WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), static_cast<int>(out.size()),
                                 nullptr, nullptr));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool empty = argc == 2 && std::string(argv[1]) == "--empty";
  if (argc > 2 || (argc == 2 && !empty)) return Fail("usage: clipboard_reader [--empty]");
  if (!OpenClipboard(nullptr)) return Fail("cannot open the clipboard");
  if (empty) return EmptyClipboard() && CloseClipboard() ? 0 : Fail("cannot empty the clipboard");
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
