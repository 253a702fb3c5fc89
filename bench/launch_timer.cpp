// Times one program from launch until its window is drawn, and reads its peak memory:
//   launch_timer [--realtime] PROGRAM [ARGS...]    prints "MILLISECONDS PEAK_KB"
// "Drawn" is the last drawing on the screen of the first burst after the program's first
// top-level window is mapped (with no window manager, a child of the root): the Damage extension
// reports every drawing on the root window, and a burst ends when 200 ms pass without one. So
// every program is timed to its finished picture, whatever it draws and however. With
// --realtime the timer and the program run at real-time priority (SCHED_FIFO), so that the other
// work of a shared machine does not wait in between; that needs root. The program is then killed.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sched.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "peak_memory.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuiet = std::chrono::milliseconds(200);
constexpr auto kPatience = std::chrono::seconds(10);

// The next event, or false when none comes by `deadline`.
bool NextEvent(Display* display, Clock::time_point deadline, XEvent* event) {
  while (XPending(display) == 0) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    timeval timeout{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &timeout);
  }
  XNextEvent(display, event);
  return true;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "launch_timer: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool realtime = argc > 1 && std::strcmp(argv[1], "--realtime") == 0;
  if (realtime) ++first;
  if (first >= argc || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: launch_timer [--realtime] PROGRAM [ARGS...]\n");
    return 2;
  }
  if (realtime) {
    const sched_param param{sched_get_priority_min(SCHED_FIFO) + 10};
    if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) Fail("no real-time priority (root?)");
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) Fail("cannot open display");
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error))
    Fail("the X server has no Damage extension");
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XDamageCreate(display, root, XDamageReportRawRectangles);
  XSync(display, False);
  XEvent event;
  while (XPending(display) > 0) XNextEvent(display, &event);  // nothing before the launch counts

  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  bool mapped = false;
  auto drawn = start;
  for (auto deadline = start + kPatience; NextEvent(display, deadline, &event);) {
    if (!mapped && event.type == MapNotify && event.xmap.event == root) {
      mapped = true;
      drawn = Clock::now();
      deadline = drawn + kQuiet;
    } else if (mapped && event.type == damage_event + XDamageNotify) {
      drawn = Clock::now();
      deadline = drawn + kQuiet;
    }
  }
  const long peak = PeakKb(child);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  if (!mapped) Fail("the program mapped no window");
  std::printf("%.3f %ld\n", std::chrono::duration<double, std::milli>(drawn - start).count(), peak);
  return 0;
}
