// A compositor of the tests' own, as far as one window of Project1 needs one, that does one
// thing a real compositor would not, so that the program's answer to it can be seen:
//   wl_server SOCKET configure WIDTH HEIGHT [SCALE]  asks for that size in the first configure,
//                                            on an output of that scale (1 unless given)
//   wl_server SOCKET error                   ends the connection with a protocol error, its
//                                            message of two lines and a terminal's escape
//   wl_server SOCKET without INTERFACE       offers every global but that one
// It listens on SOCKET in $XDG_RUNTIME_DIR, serves one client, and prints "buffer W x H" for the
// first buffer committed, then asks the window to close; it ends when the client goes, or after
// 60 s. Every request is taken by one dispatcher per object, which makes the objects that the
// request makes and destroys the object that "destroy" names; the rest are let be.
#include <unistd.h>
#include <wayland-server-core.h>
#include <wayland-server-protocol.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The events sent, numbered as in xdg-shell.xml (the client header numbers only requests).
constexpr uint32_t kSurfaceConfigure = 0, kToplevelConfigure = 0, kToplevelClose = 1;
int32_t output_scale = 1;

std::string mode, without;
int32_t ask_width = 0, ask_height = 0;
uint32_t serial = 0;
wl_display* display = nullptr;
wl_listener client_created, client_gone;

// What an object holds for the dispatcher: a buffer's size; a surface's attached buffer and its
// xdg surface and top-level; the wl_surface of an xdg surface or a top-level.
struct TObject {
  int32_t width = 0, height = 0;
  wl_resource* buffer = nullptr;
  wl_resource* xdg_surface = nullptr;
  wl_resource* toplevel = nullptr;
  wl_resource* surface = nullptr;
  bool configured = false;
};

int Dispatch(const void*, void* target, uint32_t opcode, const wl_message* message,
             wl_argument* args);

void Destroyed(wl_resource* resource) {
  delete static_cast<TObject*>(wl_resource_get_user_data(resource));
}

wl_resource* Make(wl_client* client, const wl_interface* interface, int version, uint32_t id) {
  wl_resource* resource = wl_resource_create(client, interface, version, id);
  wl_resource_set_dispatcher(resource, Dispatch, nullptr, new TObject, Destroyed);
  return resource;
}

TObject& Of(wl_resource* resource) {
  return *static_cast<TObject*>(wl_resource_get_user_data(resource));
}

void Configure(TObject& surface) {
  wl_array states;
  wl_array_init(&states);
  wl_resource_post_event(surface.toplevel, kToplevelConfigure, ask_width, ask_height, &states);
  wl_array_release(&states);
  wl_resource_post_event(surface.xdg_surface, kSurfaceConfigure, ++serial);
}

int Dispatch(const void*, void* target, uint32_t, const wl_message* message, wl_argument* args) {
  auto* resource = static_cast<wl_resource*>(target);
  const std::string interface = wl_resource_get_class(resource);
  const std::string request = message->name;
  if (mode == "error" && interface == "xdg_wm_base" && request == "get_xdg_surface") {
    wl_resource_post_error(resource, XDG_WM_BASE_ERROR_ROLE,
                           "the tests' compositor\nrefuses \x1b[0m");
    return 0;
  }
  // The objects the request makes: each new_id of the signature, of its interface in types.
  int arg = 0;
  wl_resource* made = nullptr;
  for (const char* s = message->signature; *s != '\0'; ++s) {
    if (*s == '?' || (*s >= '0' && *s <= '9')) continue;
    if (*s == 'n')
      made = Make(wl_resource_get_client(resource), message->types[arg],
                  wl_resource_get_version(resource), args[arg].n);
    if (*s == 'h') close(args[arg].h);
    ++arg;
  }
  const auto object = [&](int i) { return reinterpret_cast<wl_resource*>(args[i].o); };
  if (interface == "wl_shm_pool" && request == "create_buffer") {
    Of(made).width = args[2].i;
    Of(made).height = args[3].i;
  } else if (interface == "xdg_wm_base" && request == "get_xdg_surface") {
    Of(made).surface = object(1);
    Of(object(1)).xdg_surface = made;
  } else if (interface == "xdg_surface" && request == "get_toplevel") {
    Of(made).surface = Of(resource).surface;
    Of(Of(resource).surface).toplevel = made;
  } else if ((interface == "xdg_surface" || interface == "xdg_toplevel") && request == "destroy") {
    Of(Of(resource).surface).xdg_surface = Of(Of(resource).surface).toplevel = nullptr;
  } else if (interface == "wl_surface" && request == "attach") {
    Of(resource).buffer = object(0);
  } else if (interface == "wl_surface" && request == "commit") {
    TObject& surface = Of(resource);
    if (surface.toplevel != nullptr && !surface.configured) {
      surface.configured = true;
      Configure(surface);
    } else if (surface.buffer != nullptr && surface.toplevel != nullptr) {
      std::printf("buffer %d x %d\n", Of(surface.buffer).width, Of(surface.buffer).height);
      std::fflush(stdout);
      surface.buffer = nullptr;
      wl_resource_post_event(surface.toplevel, kToplevelClose);
    }
  }
  if (request == "destroy") wl_resource_destroy(resource);
  return 0;
}

void Bind(wl_client* client, void* data, uint32_t version, uint32_t id) {
  const auto* interface = static_cast<const wl_interface*>(data);
  wl_resource* resource = Make(client, interface, static_cast<int>(version), id);
  if (interface != &wl_output_interface) return;
  wl_resource_post_event(resource, WL_OUTPUT_GEOMETRY, 0, 0, 300, 200, 0, "tests", "output", 0);
  wl_resource_post_event(resource, WL_OUTPUT_MODE, WL_OUTPUT_MODE_CURRENT, 1024, 768, 60000);
  wl_resource_post_event(resource, WL_OUTPUT_SCALE, output_scale);
  wl_resource_post_event(resource, WL_OUTPUT_DONE);
}

void Offer(const wl_interface* interface, int version) {
  if (without != interface->name)
    wl_global_create(display, interface, version, const_cast<wl_interface*>(interface), Bind);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3) mode = argv[2];
  if (mode == "configure" && (argc == 5 || argc == 6)) {
    ask_width = std::atoi(argv[3]);
    ask_height = std::atoi(argv[4]);
    if (argc == 6) output_scale = std::atoi(argv[5]);
  } else if (mode == "without" && argc == 4) {
    without = argv[3];
  } else if (mode != "error" || argc != 3) {
    std::fprintf(stderr,
                 "usage: wl_server SOCKET configure WIDTH HEIGHT [SCALE] | error | without "
                 "INTERFACE\n");
    return 2;
  }
  alarm(60);
  display = wl_display_create();
  if (wl_display_add_socket(display, argv[1]) != 0) {
    std::fprintf(stderr, "wl_server: cannot listen on %s\n", argv[1]);
    return 1;
  }
  Offer(&wl_compositor_interface, 3);
  Offer(&wl_shm_interface, 1);
  Offer(&xdg_wm_base_interface, 1);
  Offer(&zxdg_decoration_manager_v1_interface, 1);
  Offer(&wl_output_interface, 2);
  client_gone.notify = [](wl_listener*, void*) { wl_display_terminate(display); };
  client_created.notify = [](wl_listener*, void* client) {
    wl_client_add_destroy_listener(static_cast<wl_client*>(client), &client_gone);
  };
  wl_display_add_client_created_listener(display, &client_created);
  wl_display_run(display);
  wl_display_destroy(display);
  return 0;
}
