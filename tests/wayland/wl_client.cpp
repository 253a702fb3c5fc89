// Another Wayland client, as the window tests need one: it tells whether the compositor offers a
// global, and sends a key through a virtual keyboard of the seat with a keymap compiled from
// layout names as a desktop's keyboard settings compile it, so that a client sees every group of
// the layout (wtype uploads a keymap of only the keys it types).
//   wl_client offers INTERFACE                       status 0 where the compositor offers it
//   wl_client key LAYOUT GROUP NUMLOCK [ctrl+]KEYSYM e.g. key ru,us 0 off ctrl+Cyrillic_es
//   wl_client paste TYPE                             the selection in TYPE on standard output
//   wl_client paste-gone TYPE                        asks for it and is gone before it comes
//   wl_client stall TYPE                             asks for it and never reads
//   wl_client kwin-key [ctrl+]KEYSYM                 sends the key through KWin's fake input
// The key is the one that gives KEYSYM at the first level of group GROUP, sent with that group
// locked, Num Lock locked where NUMLOCK is "on", and Ctrl held for "ctrl+".
// KWin offers no virtual keyboard to other clients; its own fake input (org_kde_kwin_fake_input,
// version 4 and later) takes evdev key codes into the compositor's keymap, as a keyboard's do:
// "kwin-key" sends the key that gives KEYSYM at the first level of the first group of a "us"
// keymap (KWin's own when no layout is set), with Ctrl (the left Control key) held for "ctrl+".
// The selection is read as a clipboard manager reads it, with no surface (wlroots' data control),
// and TYPE is asked for whether or not the selection offers it. "paste" prints what comes until
// the writer closes its end (status 1 if it has not in 20 s); "paste-gone" closes the pipe's read
// end before asking, so that the writer meets a reader that has gone; "stall" asks into a pipe it
// has filled itself, reads nothing and waits, up to 120 s, for the writer to let the pipe go,
// then prints "let go after N ms" (status 1 if it never did).
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

wl_seat* seat = nullptr;
zwp_virtual_keyboard_manager_v1* manager = nullptr;
zwlr_data_control_manager_v1* data_control = nullptr;
zwlr_data_control_offer_v1* selection = nullptr;
wl_proxy* fake_input = nullptr;
std::string wanted;  // offers: the interface asked for
bool offered = false;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "wl_client: %s\n", why.c_str());
  std::exit(1);
}

// KWin's fake input as far as this client sends it, declared here so that the tests need not the
// protocol's package (plasma-wayland-protocols): its requests in their order, each opcode its
// index; a digit first is the version that brought the request.
const wl_interface* kNoTypes[3] = {};
const wl_message kFakeInputRequests[] = {
    {"authenticate", "ss", kNoTypes},  {"pointer_motion", "ff", kNoTypes},
    {"button", "uu", kNoTypes},        {"axis", "uf", kNoTypes},
    {"touch_down", "2uff", kNoTypes},  {"touch_motion", "2uff", kNoTypes},
    {"touch_up", "2u", kNoTypes},      {"touch_cancel", "2", kNoTypes},
    {"touch_frame", "2", kNoTypes},    {"pointer_motion_absolute", "3ff", kNoTypes},
    {"keyboard_key", "4uu", kNoTypes},
};
const wl_interface kFakeInputInterface = {
    "org_kde_kwin_fake_input", 4, std::size(kFakeInputRequests), kFakeInputRequests, 0, nullptr};
enum : uint32_t { kFakeInputAuthenticate = 0, kFakeInputKeyboardKey = 10 };

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  offered = offered || wanted == interface;
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr)
    seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
    data_control = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  else if (std::strcmp(interface, kFakeInputInterface.name) == 0 && version >= 4)
    fake_input = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInputInterface, 4));
}
const wl_registry_listener kRegistryListener = {Global, [](void*, wl_registry*, uint32_t) {}};

// The key that gives `sym` at level 1 of `group`.
xkb_keycode_t KeyFor(xkb_keymap* keymap, xkb_layout_index_t group, xkb_keysym_t sym) {
  for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
       ++key) {
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, key, group, 0, &syms);
    for (int i = 0; i < n; ++i)
      if (syms[i] == sym) return key;
  }
  return XKB_KEYCODE_INVALID;
}

uint32_t Mask(xkb_keymap* keymap, const char* modifier) {
  return 1u << xkb_keymap_mod_get_index(keymap, modifier);
}

void SendKeymap(zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap) {
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("wl_client-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size))
    Fail("cannot write the keymap");
  std::free(text);
  zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, size);
  close(fd);
}

}  // namespace

wl_display* Connect() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) Fail("cannot connect to the compositor");
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  return display;
}

int SendKey(char** argv) {
  const std::string layout = argv[0], numlock = argv[2];
  const auto group = static_cast<xkb_layout_index_t>(std::atoi(argv[1]));
  std::string name = argv[3];
  const bool ctrl = name.rfind("ctrl+", 0) == 0;
  if (ctrl) name.erase(0, 5);

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names = {"evdev", "pc105", layout.c_str(), "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) Fail("no keymap for layout " + layout);
  const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
  const xkb_keycode_t key = KeyFor(keymap, group, sym);
  if (sym == XKB_KEY_NoSymbol || key == XKB_KEYCODE_INVALID)
    Fail("no key gives " + name + " in group " + argv[1] + " of " + layout);

  wl_display* display = Connect();
  if (seat == nullptr || manager == nullptr) Fail("the compositor offers no virtual keyboard");
  zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  SendKeymap(keyboard, keymap);
  wl_display_roundtrip(display);
  usleep(200 * 1000);  // the new keymap reaches the window before its first key

  const uint32_t held = ctrl ? Mask(keymap, XKB_MOD_NAME_CTRL) : 0;
  const uint32_t locked = numlock == "on" ? Mask(keymap, XKB_MOD_NAME_NUM) : 0;
  const uint32_t evdev = key - 8;  // xkb counts evdev codes from 8
  zwp_virtual_keyboard_v1_modifiers(keyboard, held, 0, locked, group);
  zwp_virtual_keyboard_v1_key(keyboard, 0, evdev, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard, 1, evdev, WL_KEYBOARD_KEY_STATE_RELEASED);
  zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, locked, group);
  wl_display_roundtrip(display);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}

void FakeKey(wl_display* display, xkb_keycode_t key, uint32_t state) {
  wl_proxy_marshal_flags(fake_input, kFakeInputKeyboardKey, nullptr, 4, 0, key - 8, state);
  wl_display_roundtrip(display);
}

int SendKwinKey(const char* keysym) {
  std::string name = keysym;
  const bool ctrl = name.rfind("ctrl+", 0) == 0;
  if (ctrl) name.erase(0, 5);
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) Fail("no keymap for layout us");
  const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
  const xkb_keycode_t key = KeyFor(keymap, 0, sym), control = KeyFor(keymap, 0, XKB_KEY_Control_L);
  if (sym == XKB_KEY_NoSymbol || key == XKB_KEYCODE_INVALID) Fail("no key gives " + name);

  wl_display* display = Connect();
  if (fake_input == nullptr) Fail("the compositor offers no fake input of version 4");
  wl_proxy_marshal_flags(fake_input, kFakeInputAuthenticate, nullptr, 4, 0, "wl_client",
                         "the window tests' keys");
  wl_display_roundtrip(display);
  if (ctrl) FakeKey(display, control, WL_KEYBOARD_KEY_STATE_PRESSED);
  FakeKey(display, key, WL_KEYBOARD_KEY_STATE_PRESSED);
  FakeKey(display, key, WL_KEYBOARD_KEY_STATE_RELEASED);
  if (ctrl) FakeKey(display, control, WL_KEYBOARD_KEY_STATE_RELEASED);
  wl_proxy_destroy(fake_input);
  wl_display_disconnect(display);
  return 0;
}

const zwlr_data_control_device_v1_listener kDeviceListener = {
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
    [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
      selection = offer;
    },
    [](void*, zwlr_data_control_device_v1*) {},
};

// Asks for the selection in `type` into `fd`, which is closed here once sent.
void Receive(wl_display* display, const std::string& type, int fd) {
  if (seat == nullptr || data_control == nullptr) Fail("the compositor offers no data control");
  zwlr_data_control_device_v1* device =
      zwlr_data_control_manager_v1_get_data_device(data_control, seat);
  zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, nullptr);
  wl_display_roundtrip(display);
  if (selection == nullptr) Fail("there is no selection");
  zwlr_data_control_offer_v1_receive(selection, type.c_str(), fd);
  close(fd);  // the request holds its own until sent
  wl_display_roundtrip(display);
}

// Waits up to `seconds` for `events` on `fd`; the milliseconds waited, or -1.
long long WaitFor(int fd, short events, int seconds) {
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
    pollfd p = {fd, events, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
    if (poll(&p, 1, static_cast<int>(left) + 1) > 0 && (p.revents & (events | POLLHUP)) != 0)
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - start)
          .count();
  }
  return -1;
}

int Paste(const std::string& how, const std::string& type) {
  wl_display* display = Connect();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) Fail("cannot make a pipe");
  if (how == "paste-gone") {
    close(fds[0]);
    Receive(display, type, fds[1]);
    wl_display_disconnect(display);
    return 0;
  }
  if (how == "stall") {
    // The smallest pipe, filled: the writer's first byte already has nowhere to go.
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const char block[512] = {};
    while (write(fds[1], block, sizeof block) > 0) {
    }
    Receive(display, type, fds[1]);
    // POLLHUP once no writer holds the pipe, whatever it still holds.
    const long long waited = WaitFor(fds[0], 0, 120);
    if (waited < 0) Fail("the writer still holds the pipe after 120 s");
    std::printf("let go after %lld ms\n", waited);
    return 0;
  }
  Receive(display, type, fds[1]);
  char bytes[4096];
  for (;;) {
    if (WaitFor(fds[0], POLLIN, 20) < 0) Fail("the writer has not closed its end in 20 s");
    const ssize_t n = read(fds[0], bytes, sizeof bytes);
    if (n <= 0) break;
    fwrite(bytes, 1, static_cast<size_t>(n), stdout);
  }
  wl_display_disconnect(display);
  return 0;
}

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "offers" && argc == 3) {
    wanted = argv[2];
    wl_display_disconnect(Connect());
    return offered ? 0 : 1;
  }
  if (command == "key" && argc == 6) return SendKey(argv + 2);
  if (command == "kwin-key" && argc == 3) return SendKwinKey(argv[2]);
  if ((command == "paste" || command == "paste-gone" || command == "stall") && argc == 3)
    return Paste(command, argv[2]);
  Fail(
      "usage: wl_client offers INTERFACE | key LAYOUT GROUP NUMLOCK [ctrl+]KEYSYM | "
      "paste|paste-gone|stall TYPE | kwin-key [ctrl+]KEYSYM");
}
