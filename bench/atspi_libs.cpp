// What each way of putting the report on the AT-SPI2 bus costs before any of our own code runs:
// the time to load its libraries and the resident memory they add, and for the direct way
// (libdbus-1, as Qt does, or sd-bus from libsystemd) the least it must do to be on the bus: ask
// the session bus for the accessibility bus, connect, say Hello, and Embed with the registry.
//   atspi_libs atk|libdbus|sd-bus [register]
// Prints "load_ms rss_kb [register_ms]". Run in a fresh process each time (bench/atspi_bench.sh).
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return 0;
}

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

// libdbus-1's calls, looked up in the module loaded, so that its load is what is timed.
struct DBusError {
  const char* name;
  const char* message;
  unsigned int dummy1 : 1, dummy2 : 1, dummy3 : 1, dummy4 : 1, dummy5 : 1;
  void* padding1;
};
template <typename F>
F Sym(void* module, const char* name) {
  return reinterpret_cast<F>(dlsym(module, name));
}

// GetAddress on the session bus, then Hello and Embed on the accessibility bus: returns false
// with the reason printed where any fails.
bool RegisterWithLibdbus(void* m) {
  using Conn = void;
  using Msg = void;
  auto error_init = Sym<void (*)(DBusError*)>(m, "dbus_error_init");
  auto bus_get = Sym<Conn* (*)(int, DBusError*)>(m, "dbus_bus_get_private");
  auto open = Sym<Conn* (*)(const char*, DBusError*)>(m, "dbus_connection_open_private");
  auto bus_register = Sym<int (*)(Conn*, DBusError*)>(m, "dbus_bus_register");
  auto new_call = Sym<Msg* (*)(const char*, const char*, const char*, const char*)>(
      m, "dbus_message_new_method_call");
  auto call =
      Sym<Msg* (*)(Conn*, Msg*, int, DBusError*)>(m, "dbus_connection_send_with_reply_and_block");
  auto get_args = Sym<int (*)(Msg*, DBusError*, int, ...)>(m, "dbus_message_get_args");
  auto unique = Sym<const char* (*)(Conn*)>(m, "dbus_bus_get_unique_name");
  DBusError error;
  error_init(&error);
  Conn* session = bus_get(0 /* DBUS_BUS_SESSION */, &error);
  if (session == nullptr) return std::fprintf(stderr, "no session bus\n"), false;
  Msg* ask = new_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
  Msg* reply = call(session, ask, 5000, &error);
  const char* address = nullptr;
  if (reply == nullptr || !get_args(reply, &error, 's', &address, 0))
    return std::fprintf(stderr, "GetAddress: %s\n", error.message), false;
  Conn* a11y = open(address, &error);
  if (a11y == nullptr || !bus_register(a11y, &error))
    return std::fprintf(stderr, "accessibility bus: %s\n", error.message), false;
  const char* name = unique(a11y);
  const char* path = "/org/a11y/atspi/accessible/root";
  Msg* embed = new_call("org.a11y.atspi.Registry", path, "org.a11y.atspi.Socket", "Embed");
  // (so): our name and root; DBUS_TYPE_STRUCT is written as its members here.
  auto iter_init = Sym<void (*)(Msg*, void*)>(m, "dbus_message_iter_init_append");
  auto open_container =
      Sym<int (*)(void*, int, const char*, void*)>(m, "dbus_message_iter_open_container");
  auto append_basic = Sym<int (*)(void*, int, const void*)>(m, "dbus_message_iter_append_basic");
  auto close_container = Sym<int (*)(void*, void*)>(m, "dbus_message_iter_close_container");
  alignas(16) char iter[128], sub[128];
  iter_init(embed, iter);
  open_container(iter, 'r', nullptr, sub);
  append_basic(sub, 's', &name);
  append_basic(sub, 'o', &path);
  close_container(iter, sub);
  Msg* embedded = call(a11y, embed, 5000, &error);
  if (embedded == nullptr) return std::fprintf(stderr, "Embed: %s\n", error.message), false;
  return true;
}

// sd-bus: the same registration.
bool RegisterWithSdBus(void* m) {
  using Bus = void;
  using Msg = void;
  auto open_user = Sym<int (*)(Bus**)>(m, "sd_bus_open_user");
  auto call_method = Sym<int (*)(Bus*, const char*, const char*, const char*, const char*, void*,
                                 Msg**, const char*, ...)>(m, "sd_bus_call_method");
  auto read = Sym<int (*)(Msg*, const char*, ...)>(m, "sd_bus_message_read");
  auto bus_new = Sym<int (*)(Bus**)>(m, "sd_bus_new");
  auto set_address = Sym<int (*)(Bus*, const char*)>(m, "sd_bus_set_address");
  auto set_client = Sym<int (*)(Bus*, int)>(m, "sd_bus_set_bus_client");
  auto start = Sym<int (*)(Bus*)>(m, "sd_bus_start");
  auto unique = Sym<int (*)(Bus*, const char**)>(m, "sd_bus_get_unique_name");
  Bus* session = nullptr;
  if (open_user(&session) < 0) return std::fprintf(stderr, "no session bus\n"), false;
  Msg* reply = nullptr;
  const char* address = nullptr;
  if (call_method(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                  &reply, "") < 0 ||
      read(reply, "s", &address) < 0)
    return std::fprintf(stderr, "GetAddress failed\n"), false;
  Bus* a11y = nullptr;
  const char* name = nullptr;
  if (bus_new(&a11y) < 0 || set_address(a11y, address) < 0 || set_client(a11y, 1) < 0 ||
      start(a11y) < 0 || unique(a11y, &name) < 0)
    return std::fprintf(stderr, "accessibility bus failed\n"), false;
  Msg* embedded = nullptr;
  if (call_method(a11y, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                  "org.a11y.atspi.Socket", "Embed", nullptr, &embedded, "(so)", name,
                  "/org/a11y/atspi/accessible/root") < 0)
    return std::fprintf(stderr, "Embed failed\n"), false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string way = argc > 1 ? argv[1] : "";
  const char* library = way == "atk"       ? "libatk-bridge-2.0.so.0"
                        : way == "libdbus" ? "libdbus-1.so.3"
                        : way == "sd-bus"  ? "libsystemd.so.0"
                                           : nullptr;
  if (library == nullptr) {
    std::fprintf(stderr, "usage: atspi_libs atk|libdbus|sd-bus [register]\n");
    return 2;
  }
  const long before = StatusKb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  void* module = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const double load_ms = Ms(start);
  const long rss = StatusKb("VmRSS:") - before;
  std::printf("%.3f %ld", load_ms, rss);
  if (argc > 2 && std::string(argv[2]) == "register" && way != "atk") {
    const auto since = std::chrono::steady_clock::now();
    if (!(way == "libdbus" ? RegisterWithLibdbus(module) : RegisterWithSdBus(module))) return 1;
    std::printf(" %.3f %ld", Ms(since), StatusKb("VmHWM:") - before);
  }
  std::printf("\n");
  return 0;
}
