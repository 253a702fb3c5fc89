// The window on Wayland: the connection and its globals, the outputs' scale, the window that
// shows the form's picture, and the message loop. The backend is a module of its own (see
// display_system.h); this file holds its entry.
#include <dlfcn.h>
#include <fcntl.h>
#include <libdecor.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../../cpu/text_codec.h"
#include "../../cpu/text_escape.h"
#include "../linux/accessibility.h"
#include "wayland.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace platform::wayland {

TGlobals globals;

namespace {

std::string program_name;
bool quit = false;
bool terminated = false;  // SIGTERM has come
bool fractional_scales = false;

void WatchTerminate();
std::string LostReason();

// What libwayland would print of its own accord: the last of it kept, not printed, for the one
// line that ends the program (a protocol error's message from the compositor, why there is no
// socket to connect to).
std::string logged;
void Logged(const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  logged = line;
  if (logged.rfind("error: ", 0) == 0) logged.erase(0, 7);
  while (!logged.empty() && logged.back() == '\n') logged.pop_back();
}

void WmBasePing(void*, xdg_wm_base* base, uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {WmBasePing};

const wl_seat_listener kSeatListener = {
    [](void*, wl_seat*, uint32_t capabilities) { SeatCapabilities(capabilities); },
    [](void*, wl_seat*, const char*) {},
};

template <typename T>
T* Bind(uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted) {
  return static_cast<T*>(
      wl_registry_bind(globals.registry, name, interface, std::min(offered, wanted)));
}

void Global(void*, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  const std::string_view is = interface;
  if (is == wl_compositor_interface.name) {
    globals.compositor = Bind<wl_compositor>(name, &wl_compositor_interface, version, 4);
  } else if (is == wl_shm_interface.name) {
    globals.shm = Bind<wl_shm>(name, &wl_shm_interface, version, 1);
  } else if (is == xdg_wm_base_interface.name) {
    globals.wm_base = Bind<xdg_wm_base>(name, &xdg_wm_base_interface, version, 1);
    xdg_wm_base_add_listener(globals.wm_base, &kWmBaseListener, nullptr);
  } else if (is == zxdg_decoration_manager_v1_interface.name) {
    globals.decorations =
        Bind<zxdg_decoration_manager_v1>(name, &zxdg_decoration_manager_v1_interface, version, 1);
  } else if (is == wl_data_device_manager_interface.name) {
    globals.data_device_manager =
        Bind<wl_data_device_manager>(name, &wl_data_device_manager_interface, version, 3);
  } else if (is == wl_seat_interface.name && globals.seat == nullptr) {
    globals.seat = Bind<wl_seat>(name, &wl_seat_interface, version, 4);
    wl_seat_add_listener(globals.seat, &kSeatListener, nullptr);
  } else if (is == wp_viewporter_interface.name) {
    globals.viewporter = Bind<wp_viewporter>(name, &wp_viewporter_interface, version, 1);
  } else if (is == "wp_fractional_scale_manager_v1") {
    fractional_scales = true;  // see wl_outputs.cpp for why the protocol itself is not used
  } else if (is == wl_output_interface.name && version >= 2) {
    BindOutput(globals.registry, name);
  } else if (is == zxdg_output_manager_v1_interface.name) {
    BindOutputLayouts(globals.registry, name);
  }
}
const wl_registry_listener kRegistryListener = {
    Global,
    [](void*, wl_registry*, uint32_t) {},
};

std::string DisplayName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// The form's window: its picture at its place, the form's colour around it.
class TMainWindow : public TTopLevel, public INativeWindow {
 public:
  TMainWindow(const TTopLevelParams& params, IWindowHost& host) : TTopLevel(params), host_(host) {}
  ~TMainWindow() override { accessibility::Stop(); }

  void Show() override { Map(); }

  void OnKey(const TKey& key) override {
    if (key.copy) OwnClipboard(key.serial, host_.ClipboardText());
  }
  void OnClose() override { host_.CloseRequested(); }
  void OnResized(int width, int height) override {
    width_ = width;
    height_ = height;
    host_.ClientResized(width, height);
    accessibility::SetClientSize(width, height);
  }
  void OnActivated(bool active) override {
    if (active == active_) return;
    active_ = active;
    accessibility::SetActive(active);
  }
  // After the first frame with the picture, the report on the accessibility bus, where one is.
  // Wayland tells no client where its window is: its extents are the window's own.
  void OnCommitted() override {
    const TPlacedPicture picture = host_.Picture();
    if (accessibility_asked_ || picture.surface == nullptr) return;
    accessibility_asked_ = true;
    if (!accessibility::BusReachable(nullptr)) return;
    accessibility::Start(
        accessibility::ReportOf(host_, ProgramName(), params_.title, width_, height_, active_));
  }

  void Paint(TBuffer& buffer) override {
    buffer.Fill(params_.background);
    const TPlacedPicture picture = host_.Picture();
    if (picture.surface != nullptr) buffer.Copy(*picture.surface, picture.left, picture.top);
  }

 private:
  IWindowHost& host_;
  int width_ = params_.width, height_ = params_.height;
  bool active_ = false;
  bool accessibility_asked_ = false;
};

class TWayland : public IDisplaySystem {
 public:
  bool Open(const std::string& name_of_program, std::string* error) override {
    program_name = name_of_program;
    wl_log_set_handler_client(Logged);
    errno = 0;
    globals.display = wl_display_connect(nullptr);
    if (globals.display == nullptr) {
      const std::string why = !logged.empty() ? logged : errno != 0 ? std::strerror(errno) : "";
      *error = "cannot connect to the Wayland compositor '" + Escaped(DisplayName()) + "'" +
               (why.empty() ? "" : ": " + Escaped(why));
      return false;
    }
    globals.registry = wl_display_get_registry(globals.display);
    wl_registry_add_listener(globals.registry, &kRegistryListener, nullptr);
    // The globals, then what the outputs say of themselves: the scale is known before any form
    // is built at it.
    const bool lost = wl_display_roundtrip(globals.display) < 0;
    if (!lost) AskOutputLayouts();
    if (lost || wl_display_roundtrip(globals.display) < 0) {
      *error = LostReason();
      return false;
    }
    std::string missing;
    const auto need = [&](const void* bound, const char* name) {
      if (bound == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(name);
    };
    need(globals.compositor, "wl_compositor");
    need(globals.shm, "wl_shm");
    need(globals.wm_base, "xdg_wm_base");
    if (!missing.empty()) {
      *error = "the Wayland compositor offers no " + missing + " (needed for a window)";
      wl_display_disconnect(globals.display);
      globals = {};
      return false;
    }
    // A fractional scale where the compositor scales its outputs so for clients that draw at it.
    const bool fractional = fractional_scales && globals.viewporter != nullptr;
    globals.scale120 = OutputsScale120(fractional);
    globals.viewport = globals.scale120 % 120 != 0;
    WatchTerminate();
    return true;
  }

  int PixelsPerInch() const override { return wayland::PixelsPerInch(); }

  std::unique_ptr<INativeWindow> MakeWindow(const TWindowParams& params,
                                            IWindowHost& host) override {
    TTopLevelParams top;
    top.title = Utf16ToUtf8(params.title);
    top.width = params.client_width;
    top.height = params.client_height;
    top.background = params.color;
    return std::make_unique<TMainWindow>(top, host);
  }

  void RunMessageLoop() override {
    quit = false;
    // A SIGTERM while the show handler's message box was up, before the form's window was made,
    // closes that window too.
    if (terminated) CloseAll();
    while (!quit) DispatchEvents();
  }

  void Quit() override { quit = true; }

  void ShowMessage(const std::string& name_of_program, const std::string& text) override {
    ShowMessageBox(name_of_program, text);
  }
};

}  // namespace

const std::string& ProgramName() {
  return program_name;
}

namespace {

// A protocol error names the object, the error and the compositor's message (libwayland's log
// line of it); any other end is the connection lost.
std::string LostReason() {
  const wl_interface* interface = nullptr;
  uint32_t id = 0;
  const uint32_t code = wl_display_get_error(globals.display) == EPROTO
                            ? wl_display_get_protocol_error(globals.display, &interface, &id)
                            : 0;
  if (interface == nullptr) return "lost the connection to the Wayland compositor";
  const std::string object = std::string(interface->name) + "@" + std::to_string(id);
  std::string what = object + ": error " + std::to_string(code);
  // The log names the object interface@id, or interface#id from libwayland 1.23 on.
  for (const char* separator : {"@", "#"}) {
    const std::string logged_as = interface->name + (separator + std::to_string(id)) + ": error ";
    if (logged.rfind(logged_as, 0) == 0)
      what = object + ": error " + logged.substr(logged_as.size());
  }
  return "the Wayland compositor ended the connection for a protocol error: " + Escaped(what);
}

[[noreturn]] void Lost() {
  Fatal(ProgramName(), LostReason());
}

// libdecor's GTK plugin gives GTK a connection of its own to the compositor. When the compositor
// goes, GDK may read its connection first: it logs a message of its own and ends the program
// before the window has said why. GTK logs through GLib's structured log, so its writer is taken:
// GDK's message that the connection is lost becomes ours, and everything else goes on to GLib's
// own writer. GLib is there only with that plugin, loaded locally, so it is asked for by name.
struct TLogField {
  const char* key;
  const void* value;
  ssize_t length;
};
using TLogWriter = int (*)(int level, const TLogField* fields, size_t count, void* data);
TLogWriter glib_writer = nullptr;

bool LostConnectionMessage(const TLogField* fields, size_t count) {
  const char *domain = "", *message = "";
  for (size_t i = 0; i < count; ++i) {
    const auto* value = static_cast<const char*>(fields[i].value);
    if (fields[i].length != -1 || value == nullptr) continue;  // not a string
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = value;
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = value;
  }
  if (std::strcmp(domain, "Gdk") != 0) return false;
  for (const char* lost : {"Error reading events from display", "Error flushing display",
                           "Lost connection to Wayland compositor"}) {
    if (std::strstr(message, lost) != nullptr) return true;
  }
  return false;
}

int WriteLog(int level, const TLogField* fields, size_t count, void* data) {
  if (LostConnectionMessage(fields, count)) Lost();
  return glib_writer(level, fields, count, data);
}

}  // namespace

void TakeToolkitMessages() {
  void* glib = dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (glib == nullptr) return;
  using TSetWriter = void (*)(TLogWriter, void*, void (*)(void*));
  auto set_writer = reinterpret_cast<TSetWriter>(dlsym(glib, "g_log_set_writer_func"));
  glib_writer = reinterpret_cast<TLogWriter>(dlsym(glib, "g_log_writer_default"));
  if (set_writer != nullptr && glib_writer != nullptr) set_writer(&WriteLog, nullptr, nullptr);
  dlclose(glib);  // the plugin keeps it loaded
}

namespace {

// SIGTERM (a session ending, or a compositor that has no seat to close us with) closes every
// window as the compositor's close would, so the program ends as closing ends it.
int terminate_pipe[2] = {-1, -1};
void OnTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(terminate_pipe[1], &byte, 1);
}

void WatchTerminate() {
  if (pipe2(terminate_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

bool Terminated(const pollfd& fd) {
  if ((fd.revents & POLLIN) == 0) return false;
  char bytes[16];
  while (read(fd.fd, bytes, sizeof bytes) > 0) {
  }
  return true;
}

}  // namespace

// The display's events, read as libwayland's own dispatch reads them (or libdecor's, which reads
// the same queue and also runs its plugin), but waiting on the terminate pipe too.
void DispatchEvents() {
  wl_display* display = globals.display;
  if (globals.decor == nullptr)
    while (wl_display_prepare_read(display) != 0)
      if (wl_display_dispatch_pending(display) < 0) Lost();
  if (wl_display_flush(display) < 0 && errno != EAGAIN) Lost();
  // A negative descriptor (no terminate pipe) is one that poll passes over.
  std::vector<pollfd> fds = {{wl_display_get_fd(display), POLLIN, 0},
                             {terminate_pipe[0], POLLIN, 0}};
  AddClipboardWrites(fds);
  const int ready = poll(fds.data(), fds.size(), ClipboardWaitMs());
  if (globals.decor != nullptr) {
    if (libdecor_dispatch(globals.decor, 0) < 0) Lost();
  } else {
    if (ready > 0 && fds[0].revents != 0) {
      if (wl_display_read_events(display) < 0) Lost();
    } else {
      wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) Lost();
  }
  if (wl_display_get_error(display) != 0) Lost();
  ContinueClipboardWrites();
  if (ready > 0 && terminate_pipe[0] >= 0 && Terminated(fds[1])) {
    terminated = true;
    CloseAll();
  }
}

}  // namespace platform::wayland

extern "C" __attribute__((visibility("default"))) platform::IDisplaySystem*
mbt_wayland_display_system() {
  static platform::wayland::TWayland wayland;
  return &wayland;
}
