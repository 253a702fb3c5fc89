// Times one program from launch until its window is on a Wayland compositor's screen, and reads
// its peak memory, as launch_timer does on X:
//   wl_launch_timer PROGRAM [ARGS...]    prints "MILLISECONDS PEAK_KB"
// "On the screen" is the presentation of the last frame of the first burst of changes to the
// output after the launch, a burst ending when 200 ms pass with none. The compositor tells both
// through its output capture (wlr-screencopy, as sway offers it): a capture asked "with damage"
// waits for the output to change and comes with the time that frame was presented. So a native
// client and one through XWayland are timed alike, to the picture the user sees, and the
// program needs no code of its own for it.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "peak_memory.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace {

constexpr double kQuietMs = 200, kPatienceMs = 10000;

wl_display* display = nullptr;
wl_shm* shm = nullptr;
wl_output* output = nullptr;
zwlr_screencopy_manager_v1* screencopy = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "wl_launch_timer: %s\n", what);
  std::exit(1);
}

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, wl_shm_interface.name) == 0)
    shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (std::strcmp(interface, wl_output_interface.name) == 0 && output == nullptr)
    output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
  else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
    screencopy = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 2));
}
const wl_registry_listener kRegistryListener = {Global, [](void*, wl_registry*, uint32_t) {}};

// One capture of the output, waiting for a change: its presentation time (the compositor's
// clock is CLOCK_MONOTONIC, as ours), or 0 until it comes.
struct TCapture {
  zwlr_screencopy_frame_v1* frame = nullptr;
  double presented_ms = 0;
  bool failed = false;
};
wl_buffer* buffer = nullptr;  // the output's size, made for the first capture

void FrameBuffer(void*, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
                 uint32_t height, uint32_t stride) {
  if (buffer == nullptr) {
    const size_t bytes = static_cast<size_t>(stride) * height;
    const int fd = memfd_create("wl_launch_timer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) Fail("no memory for a capture");
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
    buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(width),
                                       static_cast<int32_t>(height), static_cast<int32_t>(stride),
                                       format);
    wl_shm_pool_destroy(pool);
    close(fd);
  }
  zwlr_screencopy_frame_v1_copy_with_damage(frame, buffer);
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    FrameBuffer,
    [](void*, zwlr_screencopy_frame_v1*, uint32_t) {},
    [](void* data, zwlr_screencopy_frame_v1*, uint32_t sec_hi, uint32_t sec_lo, uint32_t nsec) {
      const double sec = static_cast<double>((static_cast<uint64_t>(sec_hi) << 32) | sec_lo);
      static_cast<TCapture*>(data)->presented_ms = sec * 1e3 + nsec / 1e6;
    },
    [](void* data, zwlr_screencopy_frame_v1*) { static_cast<TCapture*>(data)->failed = true; },
    [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
};

void Ask(TCapture& capture) {
  capture = {};
  capture.frame = zwlr_screencopy_manager_v1_capture_output(screencopy, 0, output);
  zwlr_screencopy_frame_v1_add_listener(capture.frame, &kFrameListener, &capture);
  wl_display_flush(display);
}

// Waits for the capture until `deadline_ms`: whether it came.
bool Wait(TCapture& capture, double deadline_ms) {
  while (capture.presented_ms == 0 && !capture.failed) {
    if (wl_display_dispatch_pending(display) < 0) Fail("lost the compositor");
    if (capture.presented_ms != 0 || capture.failed) break;
    const double left = deadline_ms - NowMs();
    if (left <= 0) return false;
    wl_display_flush(display);
    pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left) + 1) > 0 && wl_display_dispatch(display) < 0)
      Fail("lost the compositor");
  }
  if (capture.failed) Fail("the compositor could not capture the output");
  zwlr_screencopy_frame_v1_destroy(capture.frame);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: wl_launch_timer PROGRAM [ARGS...]\n");
    return 2;
  }
  display = wl_display_connect(nullptr);
  if (display == nullptr) Fail("cannot connect to the compositor");
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (shm == nullptr || output == nullptr || screencopy == nullptr)
    Fail("the compositor offers no output capture (wlr-screencopy)");
  // The first capture comes at once, with the output as it is: nothing before the launch counts.
  TCapture capture;
  Ask(capture);
  if (!Wait(capture, NowMs() + kPatienceMs)) Fail("no first capture");

  Ask(capture);
  const double start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double drawn = 0;
  for (double deadline = start + kPatienceMs; Wait(capture, deadline); Ask(capture)) {
    drawn = capture.presented_ms;
    deadline = NowMs() + kQuietMs;
  }
  const long peak = PeakKb(child);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  if (drawn == 0) Fail("nothing came on the screen");
  std::printf("%.3f %ld\n", drawn - start, peak);
  return 0;
}
