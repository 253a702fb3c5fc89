// Holds the clipboard open as a clipboard manager or a remote desktop client does, for the Wine
// test of a copy while the clipboard is busy:
//   clipboard_holder MILLISECONDS GO_FILE
// opens the clipboard, prints "held", waits until GO_FILE exists (the test has sent the copy
// key), keeps it open MILLISECONDS longer, then closes it.
#include <cstdio>
#include <cstdlib>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: clipboard_holder MILLISECONDS GO_FILE\n", stderr);
    return 2;
  }
  if (!OpenClipboard(nullptr)) {
    std::fputs("clipboard_holder: cannot open the clipboard\n", stderr);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  for (int i = 0; i < 6000 && GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i)
    Sleep(10);
  Sleep(static_cast<DWORD>(std::atoi(argv[1])));
  CloseClipboard();
  return 0;
}
