// Times one program from launch until its window is on screen, and reads its peak memory:
//   launch_timer mapped|blue PROGRAM [ARGS...]   prints "MILLISECONDS PEAK_KB"
// "mapped" stops at the first top-level window mapped (with no window manager, a child of the
// root); "blue" also waits until the window's top-left pixel is the report's blue, i.e. until the
// finished report is painted. The program is then killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

bool IsBlue(Display* display, Window window) {
  XImage* image = XGetImage(display, window, 0, 0, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const bool blue = (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0x0000FF;
  XDestroyImage(image);
  return blue;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "mapped") != 0 && std::strcmp(argv[1], "blue") != 0)) {
    std::fprintf(stderr, "usage: launch_timer mapped|blue PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "launch_timer: cannot open display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  Window window = 0;
  while (window == 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) window = event.xmap.window;
  }
  if (std::strcmp(argv[1], "blue") == 0)
    while (!IsBlue(display, window)) usleep(200);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long peak = PeakKb(child);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  std::printf("%.2f %ld\n", ms, peak);
  return 0;
}
