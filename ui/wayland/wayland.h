// What the Wayland backend's files share: the connection and the globals it binds, the seat's
// input routed to our surfaces, and the top-level surface that the form's window and the message
// box both are.
#pragma once

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "../fatal.h"
#include "../linux/display_system.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

struct libdecor;
struct libdecor_frame;
struct libdecor_configuration;

namespace platform::wayland {

struct TGlobals {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wm_base = nullptr;
  zxdg_decoration_manager_v1* decorations = nullptr;  // server-side decorations, where offered
  wl_data_device_manager* data_device_manager = nullptr;
  wl_seat* seat = nullptr;
  libdecor* decor = nullptr;  // made when the first window needs decorations drawn by us
  wp_viewporter* viewporter = nullptr;
  // Buffer pixels per surface unit in 120ths, the fractional-scale protocol's unit (180: 1.5), as
  // known when the program opened and kept for its life.
  int scale120 = 120;
  // A fractional scale: buffers of scale120 / 120 pixels a unit shown through a viewport of
  // their size in units. Else a whole scale, given to the surface as its buffer scale.
  bool viewport = false;
};
extern TGlobals globals;

// The most buffer pixels a side of a window has, whatever size the compositor asks for (a
// buffer of 16384 x 16384 is 1 GiB), and the highest scale taken from an output.
constexpr int kMostPixels = 16384;
constexpr int kMostScale120 = 8 * 120;

// Buffer pixels for `units` surface units, rounded half away from zero as a compositor rounds a
// top-level's size; and the units that hold `pixels` pixels, rounded up. Worked out in 64 bits:
// the units may be any the compositor sends.
inline int ScaledPixels(int units) {
  return static_cast<int>((int64_t{units} * globals.scale120 + 60) / 120);
}
inline int ScaledUnits(int pixels) {
  return static_cast<int>(
      std::max<int64_t>((int64_t{pixels} * 120 + globals.scale120 - 1) / globals.scale120, 1));
}
// The units of a size the window chooses itself: whole units whose pixels at the scale are whole
// too (at 1.25 a multiple of 4 units, at 1.5 of 2), so that the buffer's pixels fall one to one
// on the output's; 591 units at 1.25 would be 738.75 pixels, which the compositor resamples.
inline int WholePixelUnits(int pixels) {
  const int step = 120 / std::gcd(globals.scale120, 120);
  return (ScaledUnits(pixels) + step - 1) / step * step;
}
// 96 x the scale: what the program's pictures are drawn at.
inline int PixelsPerInch() {
  return 96 * globals.scale120 / 120;
}

// The program's name, as Open was given it: the start of the line of Fatal (../fatal.h).
const std::string& ProgramName();
// Waits for and handles the next events; the compositor gone ends the program.
void DispatchEvents();
// Once libdecor has loaded its plugin: GDK's messages, where the plugin is GTK's, taken as ours.
void TakeToolkitMessages();
// Runs `f` for a libwayland or libdecor callback, through which no exception may pass: one that
// comes out of `f` ends the program with one line.
template <typename F>
void Guarded(F&& f) noexcept {
  try {
    f();
  } catch (const std::bad_alloc&) {
    Fatal(ProgramName(), "out of memory");
  } catch (const std::exception& e) {
    Fatal(ProgramName(), e.what());
  }
}

// The keys and the pointer, as our surfaces need them.
struct TKey {
  uint32_t sym;  // in the keyboard's current state
  bool copy;     // one of the keys that copy, with Ctrl held
  uint32_t serial;
};

class TTopLevel;
// The seat's keyboard and pointer (wl_input.cpp), bound when it has them.
void SeatCapabilities(uint32_t capabilities);
void RememberSurface(TTopLevel* top);
void ForgetSurface(TTopLevel* top);
// Every window of ours as if the compositor had asked to close it.
void CloseAll();

// The selection (wl_clipboard.cpp): offers `text` from the key press's `serial` on.
void OwnClipboard(uint32_t serial, std::string text);
// The pastes still being written, for the event loop: their pipes to wait on, appended to `fds`;
// how long it may wait before the one that has stalled longest is let go (-1: no end); and the
// next part of each written, after the wait.
void AddClipboardWrites(std::vector<pollfd>& fds);
int ClipboardWaitMs();
void ContinueClipboardWrites();

// A shared-memory buffer of XRGB8888 pixels, which are our TRgb. The unused byte is written as
// 0xFF: weston's software renderer reads it as alpha where a surface has subsurfaces (libdecor's).
class TBuffer {
 public:
  TBuffer(int width, int height);
  ~TBuffer();
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;
  int Width() const { return width_; }
  int Height() const { return height_; }
  TRgb* Pixels() const { return pixels_; }
  wl_buffer* Buffer() const { return buffer_; }
  void Fill(TRgb color);
  // `picture`, its top-left at (left, top), as far as it falls inside.
  void Copy(const TSurface& picture, int left, int top);
  bool busy = false;  // the compositor holds it

 private:
  int width_, height_;
  TRgb* pixels_ = nullptr;
  size_t bytes_ = 0;
  wl_buffer* buffer_ = nullptr;
  static constexpr TRgb kOpaque = 0xFF000000;
};

// The build's one ID (the desktop entry, the icon, the AppStream component).
#ifndef MBT_APP_ID
#error "MBT_APP_ID names the desktop entry; the build defines it"
#endif

struct TTopLevelParams {
  std::string title;                // UTF-8
  std::string app_id = MBT_APP_ID;  // the desktop entry's name, so the compositor finds its icon
  int width = 0, height = 0;        // in buffer pixels, at the scale
  TRgb background = 0;
};

// One xdg top-level surface at the program's scale, decorated by the compositor where it offers
// that, else by libdecor. Its buffers are made on each configure by Paint, which a subclass
// fills from its picture.
class TTopLevel {
 public:
  explicit TTopLevel(const TTopLevelParams& params);
  virtual ~TTopLevel();
  TTopLevel(const TTopLevel&) = delete;
  TTopLevel& operator=(const TTopLevel&) = delete;

  void Map();
  wl_surface* Surface() const { return surface_; }

  virtual void OnKey(const TKey&) {}
  virtual void OnButton(int, int) {}  // released, at buffer pixels
  virtual void OnClose() = 0;
  // The client area is now `width` x `height` buffer pixels.
  virtual void OnResized(int, int) {}
  // Fills the whole buffer.
  virtual void Paint(TBuffer& buffer) = 0;
  // A frame was committed, Paint's.
  virtual void OnCommitted() {}
  // The compositor says the window is active (has the keyboard), or no longer.
  virtual void OnActivated(bool) {}

  // From the shell: a size in surface units (0: ours), then the commit.
  void Configure(int width, int height);
  void Repaint();
  void ConfigureDecorated(libdecor_configuration* configuration);

 protected:
  const TTopLevelParams params_;

 private:
  TBuffer& FreeBuffer(int width, int height);

  wl_surface* surface_ = nullptr;
  xdg_surface* xdg_surface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  libdecor_frame* frame_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  int width_, height_;  // buffer pixels
  int units_width_ = 0, units_height_ = 0;
  std::vector<std::unique_ptr<TBuffer>> buffers_;
};

// The outputs (wl_outputs.cpp): each bound from the registry, then its layout asked for once the
// registry's first roundtrip has bound the layouts' manager too; after the next roundtrip, the
// outputs' highest scale in 120ths (with `fractional`, as each output's layout scales it).
void BindOutput(wl_registry* registry, uint32_t name);
void BindOutputLayouts(wl_registry* registry, uint32_t name);
void AskOutputLayouts();
int OutputsScale120(bool fractional);

// The message box (wl_message_box.cpp): modal, it takes every event until it is answered.
void ShowMessageBox(const std::string& program_name, const std::string& text);

}  // namespace platform::wayland
