// The selection on Wayland: a copy key makes our data source the seat's selection, and while the
// program runs we write the text to whoever pastes, in whichever of the offered types it asks.
// The text is ASCII, so every type carries the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "wayland.h"

namespace platform::wayland {
namespace {

constexpr const char* kTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT", "STRING",
                                  "text/plain"};

wl_data_device* device = nullptr;
wl_data_source* source = nullptr;
std::string text;

// A reader that goes away before it has all must cost us neither a SIGPIPE nor a wait.
void Send(void*, wl_data_source*, const char*, int32_t fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void Cancelled(void*, wl_data_source* cancelled) {
  wl_data_source_destroy(cancelled);
  if (cancelled == source) source = nullptr;
}

const wl_data_source_listener kSourceListener = {
    [](void*, wl_data_source*, const char*) {},
    Send,
    Cancelled,
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*) {},
    [](void*, wl_data_source*, uint32_t) {},
};

// Offers from others (what they copy) are not ours to read: each is let go at once.
const wl_data_device_listener kDeviceListener = {
    [](void*, wl_data_device*, wl_data_offer*) {},
    [](void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t, wl_data_offer*) {},
    [](void*, wl_data_device*) {},
    [](void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {},
    [](void*, wl_data_device*) {},
    [](void*, wl_data_device*, wl_data_offer* offer) {
      if (offer != nullptr) wl_data_offer_destroy(offer);
    },
};

}  // namespace

void OwnClipboard(uint32_t serial, std::string copied) {
  if (copied.empty() || globals.data_device_manager == nullptr || globals.seat == nullptr) return;
  if (device == nullptr) {
    device = wl_data_device_manager_get_data_device(globals.data_device_manager, globals.seat);
    wl_data_device_add_listener(device, &kDeviceListener, nullptr);
  }
  text = std::move(copied);
  wl_data_source* next = wl_data_device_manager_create_data_source(globals.data_device_manager);
  wl_data_source_add_listener(next, &kSourceListener, nullptr);
  for (const char* type : kTypes) wl_data_source_offer(next, type);
  wl_data_device_set_selection(device, next, serial);
  // The compositor cancels the one it replaces.
  source = next;
  wl_display_flush(globals.display);
}

}  // namespace platform::wayland
