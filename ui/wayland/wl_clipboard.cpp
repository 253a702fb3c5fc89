// The selection on Wayland: a copy key makes our data source the seat's selection, and while the
// program runs we write the text to whoever pastes, in whichever of the offered types it asks.
// The text is ASCII, so every type carries the same bytes. A write never waits: what a reader's
// pipe cannot take yet is written from the event loop as it drains, and a reader that takes
// nothing for kStalledMs is let go.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "wayland.h"

namespace platform::wayland {
namespace {

constexpr const char* kTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT", "STRING",
                                  "text/plain"};

constexpr int kStalledMs = 10000;
constexpr size_t kMostWrites = 16;  // readers served at once; one more is let go at once

using TClock = std::chrono::steady_clock;

wl_data_device* device = nullptr;
wl_data_source* source = nullptr;
std::shared_ptr<const std::string> text;

// A paste under way: the text as it was when asked for, even if a copy has replaced it since.
struct TWrite {
  int fd;
  std::shared_ptr<const std::string> text;
  size_t done = 0;
  TClock::time_point moved;  // when the reader last took something
};
std::vector<TWrite> writes;

// As much as the pipe takes now; false once the write is over, done or failed.
bool WriteSome(TWrite& write) {
  while (write.done < write.text->size()) {
    const ssize_t n =
        ::write(write.fd, write.text->data() + write.done, write.text->size() - write.done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;  // EPIPE: the reader has gone
    write.done += static_cast<size_t>(n);
    write.moved = TClock::now();
  }
  return false;
}

// Only the types we offer are answered; for any other the reader sees the end at once.
void Send(void*, wl_data_source*, const char* type, int32_t fd) {
  const bool offered = std::any_of(std::begin(kTypes), std::end(kTypes),
                                   [&](const char* t) { return std::strcmp(t, type) == 0; });
  const int flags = fcntl(fd, F_GETFL);
  if (!offered || text == nullptr || writes.size() >= kMostWrites || flags < 0 ||
      fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    close(fd);
    return;
  }
  // A reader that goes away before it has all costs us no SIGPIPE: the write fails with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  TWrite write{fd, text, 0, TClock::now()};
  if (WriteSome(write))
    Guarded([&] { writes.push_back(std::move(write)); });
  else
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

void AddClipboardWrites(std::vector<pollfd>& fds) {
  for (const TWrite& write : writes) fds.push_back({write.fd, POLLOUT, 0});
}

int ClipboardWaitMs() {
  if (writes.empty()) return -1;
  TClock::time_point oldest = writes.front().moved;
  for (const TWrite& write : writes) oldest = std::min(oldest, write.moved);
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      oldest + std::chrono::milliseconds(kStalledMs) - TClock::now());
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

void ContinueClipboardWrites() {
  const TClock::time_point now = TClock::now();
  std::erase_if(writes, [&](TWrite& write) {
    if (WriteSome(write) && now - write.moved < std::chrono::milliseconds(kStalledMs)) return false;
    close(write.fd);
    return true;
  });
}

void OwnClipboard(uint32_t serial, std::string copied) {
  if (copied.empty() || globals.data_device_manager == nullptr || globals.seat == nullptr) return;
  // The same text copied again while the selection is still ours: nothing new to offer.
  if (source != nullptr && text != nullptr && *text == copied) return;
  if (device == nullptr) {
    device = wl_data_device_manager_get_data_device(globals.data_device_manager, globals.seat);
    wl_data_device_add_listener(device, &kDeviceListener, nullptr);
  }
  text = std::make_shared<const std::string>(std::move(copied));
  wl_data_source* next = wl_data_device_manager_create_data_source(globals.data_device_manager);
  wl_data_source_add_listener(next, &kSourceListener, nullptr);
  for (const char* type : kTypes) wl_data_source_offer(next, type);
  wl_data_device_set_selection(device, next, serial);
  // The compositor cancels the one it replaces.
  source = next;
  wl_display_flush(globals.display);
}

}  // namespace platform::wayland
