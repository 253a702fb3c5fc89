// Top-level surfaces on Wayland and their shared-memory buffers. A surface is drawn at the
// program's scale: its buffers hold scale x scale pixels per surface unit, so the picture, built
// at 96 x scale pixels per inch, reaches the screen pixel for pixel. A whole scale is the
// surface's buffer scale; a fractional one is a viewport the buffer's size in units.
#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "wayland.h"

namespace platform::wayland {
namespace {

// The compositor has released the buffer, so its pixels may be written again. The listener holds
// the TBuffer's address, so a buffer must not move while it lives.
const wl_buffer_listener kBufferListener = {
    [](void* data, wl_buffer*) { static_cast<TBuffer*>(data)->busy = false; },
};

// The xdg surface's user data: the window and the size its top-level was last offered.
struct TShellData {
  TTopLevel* top;
  // Zero leaves the size to the window; Configure then falls back on params_.
  int width = 0, height = 0;
};

// The size is only noted here. The xdg_surface configure that ends the sequence applies it, in
// SurfaceConfigure.
void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
  auto* shell = static_cast<TShellData*>(data);
  shell->width = width;
  shell->height = height;
  bool activated = false;
  const auto* state = static_cast<const uint32_t*>(states->data);
  // The array's size is in bytes: 8 bytes are two states. The list is complete each time, so a
  // missing ACTIVATED means the window is not active.
  for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
    activated = activated || state[i] == XDG_TOPLEVEL_STATE_ACTIVATED;
  shell->top->OnActivated(activated);
}
void ToplevelClose(void* data, xdg_toplevel*) {
  static_cast<TShellData*>(data)->top->OnClose();
}
// Bound at version 1: the events of later versions never come.
const xdg_toplevel_listener kToplevelListener = [] {
  xdg_toplevel_listener listener{};
  listener.configure = ToplevelConfigure;
  listener.close = ToplevelClose;
  return listener;
}();

// The mode the compositor settles on is not acted upon.
const zxdg_toplevel_decoration_v1_listener kDecorationListener = {
    [](void*, zxdg_toplevel_decoration_v1*, uint32_t) {},
};

void SurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* shell = static_cast<TShellData*>(data);
  // The acknowledgement has to go before the commit that answers it, and Configure commits through
  // Repaint.
  xdg_surface_ack_configure(surface, serial);
  Guarded([&] { shell->top->Configure(shell->width, shell->height); });
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void DecorError(libdecor*, libdecor_error, const char* message) {
  Fatal(ProgramName(), std::string("window decorations: ") + message);
}
libdecor_interface decor_interface = [] {
  libdecor_interface callbacks{};
  callbacks.error = DecorError;
  return callbacks;
}();

libdecor_frame_interface frame_interface = [] {
  libdecor_frame_interface callbacks{};
  callbacks.configure = [](libdecor_frame*, libdecor_configuration* configuration, void* data) {
    Guarded([&] { static_cast<TTopLevel*>(data)->ConfigureDecorated(configuration); });
  };
  callbacks.close = [](libdecor_frame*, void* data) { static_cast<TTopLevel*>(data)->OnClose(); };
  // libdecor needs the surface's pending state applied; no new buffer is attached, so the picture
  // stays.
  callbacks.commit = [](libdecor_frame*, void* data) {
    wl_surface_commit(static_cast<TTopLevel*>(data)->Surface());
  };
  callbacks.dismiss_popup = [](libdecor_frame*, const char*, void*) {};
  return callbacks;
}();

}  // namespace

TBuffer::TBuffer(int width, int height) : width_(width), height_(height) {
  // The cast comes first so that the product is computed in size_t: 1920 x 1080 gives 8294400
  // bytes. The limit also keeps the int32_t cast for the pool below in range.
  bytes_ = static_cast<size_t>(width) * height * 4;  // at most 1 GiB (kMostPixels)
  const auto failed = [&](int fd) {
    // Saved first, because close may change errno.
    const int error = errno;
    if (fd >= 0) close(fd);
    Fatal(ProgramName(), "cannot make a window buffer of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels: " + std::strerror(error));
  };
  const int fd = memfd_create("project1-buffer", MFD_CLOEXEC);
  // A new memfd is empty; it must have its full length before the mapping is written to.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes_)) != 0) failed(fd);
  void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) failed(fd);
  pixels_ = static_cast<TRgb*>(memory);
  wl_shm_pool* pool = wl_shm_create_pool(globals.shm, fd, static_cast<int32_t>(bytes_));
  buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive on the compositor's side, and our mapping outlasts
  // the descriptor.
  wl_shm_pool_destroy(pool);
  close(fd);  // the compositor has its own
  wl_buffer_add_listener(buffer_, &kBufferListener, this);
}

void TBuffer::Fill(TRgb color) {
  std::fill(pixels_, pixels_ + static_cast<size_t>(width_) * height_, color | kOpaque);
}

// Copies only the part that falls inside the buffer. With left -3, a picture 10 wide and a buffer
// 5 wide, x0 is 0 and x1 is 5: each row skips three source pixels and copies five.
void TBuffer::Copy(const TSurface& picture, int left, int top) {
  const int x0 = std::max(left, 0), x1 = std::min(left + picture.Width(), width_);
  const int y0 = std::max(top, 0), y1 = std::min(top + picture.Height(), height_);
  for (int y = y0; y < y1; ++y) {
    const TRgb* from = picture.Pixels() + (y - top) * picture.Width() + (x0 - left);
    // A picture wholly beside the buffer makes x1 - x0 negative; the max turns that into an empty
    // row.
    std::transform(from, from + std::max(x1 - x0, 0), pixels_ + y * width_ + x0,
                   [](TRgb p) { return p | kOpaque; });
  }
}

TBuffer::~TBuffer() {
  wl_buffer_destroy(buffer_);
  munmap(pixels_, bytes_);
}

// Takes one of two paths: either frame_ is set and libdecor makes the xdg objects itself, or
// xdg_surface_, toplevel_ and decoration_ are set here. Map and the destructor tell them apart by
// which pointers are null. Nothing is painted yet; that waits for the first configure.
TTopLevel::TTopLevel(const TTopLevelParams& params)
    : params_(params), width_(params.width), height_(params.height) {
  surface_ = wl_compositor_create_surface(globals.compositor);
  if (globals.viewport) viewport_ = wp_viewporter_get_viewport(globals.viewporter, surface_);
  RememberSurface(this);
  if (globals.decorations == nullptr) {
    // The compositor draws no decorations (GNOME): libdecor draws them around our surface.
    if (globals.decor == nullptr) {
      // Made once, by the first window that needs it, and kept in globals for later ones.
      globals.decor = libdecor_new(globals.display, &decor_interface);
      if (globals.decor == nullptr)
        Fatal(ProgramName(), "cannot draw window decorations (libdecor)");
      TakeToolkitMessages();
    }
    frame_ = libdecor_decorate(globals.decor, surface_, &frame_interface, this);
    libdecor_frame_set_title(frame_, params.title.c_str());
    libdecor_frame_set_app_id(frame_, params.app_id.c_str());
    return;
  }
  // Shared by both listeners below and owned through the xdg surface's user data, from where the
  // destructor deletes it.
  auto* shell = new TShellData{this};
  xdg_surface_ = xdg_wm_base_get_xdg_surface(globals.wm_base, surface_);
  xdg_surface_add_listener(xdg_surface_, &kSurfaceListener, shell);
  toplevel_ = xdg_surface_get_toplevel(xdg_surface_);
  xdg_toplevel_add_listener(toplevel_, &kToplevelListener, shell);
  xdg_toplevel_set_title(toplevel_, params.title.c_str());
  xdg_toplevel_set_app_id(toplevel_, params.app_id.c_str());
  // The protocol wants this object made before the surface has a buffer; the first one is attached
  // in Repaint.
  decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(globals.decorations, toplevel_);
  zxdg_toplevel_decoration_v1_add_listener(decoration_, &kDecorationListener, nullptr);
  zxdg_toplevel_decoration_v1_set_mode(decoration_, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

// Goes from the outside in: the decoration before its top-level, that before the xdg surface, and
// the wl_surface after all that was built on it.
TTopLevel::~TTopLevel() {
  ForgetSurface(this);
  if (frame_ != nullptr) libdecor_frame_unref(frame_);
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  if (toplevel_ != nullptr) xdg_toplevel_destroy(toplevel_);
  if (xdg_surface_ != nullptr) {
    // Read before the proxy is destroyed, since the proxy holds the only pointer to it.
    delete static_cast<TShellData*>(
        wl_proxy_get_user_data(reinterpret_cast<wl_proxy*>(xdg_surface_)));
    xdg_surface_destroy(xdg_surface_);
  }
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  wl_surface_destroy(surface_);
  // Cleared by hand so that the buffers' destroy requests go out with the flush below; as a member
  // the list would be destroyed only after it.
  buffers_.clear();
  wl_display_flush(globals.display);
}

void TTopLevel::Map() {
  if (frame_ != nullptr) {
    libdecor_frame_map(frame_);
  } else {
    wl_surface_commit(surface_);  // with no buffer: asks for the first configure
  }
  wl_display_flush(globals.display);
}

// A size that does not divide by the scale is rounded up to whole units (of whole pixels where
// the window chooses it), and the buffer padded; one larger than kMostPixels is cut to it.
void TTopLevel::Configure(int width, int height) {
  // The pixel limit in surface units, rounded down: at scale120 180 (1.5) it is two thirds of
  // kMostPixels.
  const int most = kMostPixels * 120 / globals.scale120;
  units_width_ = std::min(width > 0 ? width : WholePixelUnits(params_.width), most);
  units_height_ = std::min(height > 0 ? height : WholePixelUnits(params_.height), most);
  width_ = ScaledPixels(units_width_);
  height_ = ScaledPixels(units_height_);
  // Before Repaint, so that the window knows its new size when Paint is called.
  OnResized(width_, height_);
  Repaint();
}

void TTopLevel::ConfigureDecorated(libdecor_configuration* configuration) {
  libdecor_window_state window_state = LIBDECOR_WINDOW_STATE_NONE;
  if (libdecor_configuration_get_window_state(configuration, &window_state))
    OnActivated((window_state & LIBDECOR_WINDOW_STATE_ACTIVE) != 0);
  int width = 0, height = 0;
  // With no size offered, the window's own is used.
  if (!libdecor_configuration_get_content_size(configuration, frame_, &width, &height) ||
      width <= 0 || height <= 0) {
    width = WholePixelUnits(params_.width);
    height = WholePixelUnits(params_.height);
  }
  libdecor_state* state = libdecor_state_new(width, height);
  // Acknowledges the configuration and fits the frame to the content, so it comes before Configure
  // commits our surface.
  libdecor_frame_commit(frame_, state, configuration);
  libdecor_state_free(state);
  Configure(width, height);
}

TBuffer& TTopLevel::FreeBuffer(int width, int height) {
  // Free buffers of another size are dropped; busy ones stay, as the compositor may still be
  // reading them, and go at a later call once released. Whatever is free after this has the right
  // size.
  std::erase_if(buffers_, [&](const std::unique_ptr<TBuffer>& b) {
    return !b->busy && (b->Width() != width || b->Height() != height);
  });
  for (auto& buffer : buffers_)
    if (!buffer->busy) return *buffer;
  // All are busy, or there are none. The unique_ptr keeps the buffer's address fixed when the
  // vector grows.
  return *buffers_.emplace_back(std::make_unique<TBuffer>(width, height));
}

void TTopLevel::Repaint() {
  TBuffer& buffer = FreeBuffer(width_, height_);
  // A reused buffer still holds an earlier picture, so Paint has to cover all of it.
  Paint(buffer);
  // Set before the compositor gets the buffer; its release event clears it.
  buffer.busy = true;
  wl_surface_attach(surface_, buffer.Buffer(), 0, 0);
  // At scale 1.5 a buffer 150 pixels wide is shown 100 units wide through the viewport. Without
  // one the scale is whole: scale120 240 gives a buffer scale of 2.
  if (viewport_ != nullptr)
    wp_viewport_set_destination(viewport_, units_width_, units_height_);
  else
    wl_surface_set_buffer_scale(surface_, globals.scale120 / 120);
  // This request counts in buffer pixels; older surfaces know only the one that counts in units.
  if (wl_surface_get_version(surface_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
    wl_surface_damage_buffer(surface_, 0, 0, width_, height_);
  else
    wl_surface_damage(surface_, 0, 0, units_width_, units_height_);
  // Buffer, scale and damage take effect together here.
  wl_surface_commit(surface_);
  wl_display_flush(globals.display);
  OnCommitted();
}

}  // namespace platform::wayland
