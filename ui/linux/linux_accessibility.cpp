// The program's side of the accessibility bridge (accessibility.h): the cheap checks for a bus,
// the module's loading, and the window's changes passed on. The backends call these from their
// one thread; the Wayland module reaches them as the program exports them.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "accessibility.h"
#include "module.h"

#ifndef MBT_ATSPI_MODULE
#define MBT_ATSPI_MODULE ""
#endif
#ifndef MBT_ATSPI_MODULE_DIR
#define MBT_ATSPI_MODULE_DIR "."
#endif

namespace platform::accessibility {
namespace {

// Null until Start gets an object from the module, and again after Stop; the calls below do
// nothing while it is null.
IAccessibleWindow* bridge = nullptr;
bool tried = false;
// Held here because Warn goes to the module as a plain function pointer, which cannot carry the
// name along.
std::string program;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool IsSocket(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

void Warn(const char* line) {
  std::fprintf(stderr, "%s: %s\n", program.c_str(), line);
}

}  // namespace

bool BusReachable(bool (*root_property)()) {
  if (Env("NO_AT_BRIDGE") == "1") return false;
  // Only the variables' presence is tested and no connection is made, so true does not promise
  // that a bus will answer.
  if (!Env("AT_SPI_BUS_ADDRESS").empty() || !Env("DBUS_SESSION_BUS_ADDRESS").empty()) return true;
  if (!Env("XDG_RUNTIME_DIR").empty() && IsSocket(Env("XDG_RUNTIME_DIR") + "/bus")) return true;
  return root_property != nullptr && root_property();
}

TAccessibleReport ReportOf(const IWindowHost& host, const std::string& program_name,
                           const std::string& title, int client_width, int client_height,
                           bool active) {
  TAccessibleReport report;
  report.program_name = program_name;
  report.title = title;
  report.text = host.ClipboardText();
  report.lines = host.AccessibleLines();
  const TPlacedPicture picture = host.Picture();
  // With no surface the rectangle stays all zeros. Otherwise right and bottom are one past the
  // last pixel: a surface 300 wide at left 10 gives right 310.
  if (picture.surface != nullptr)
    report.picture = {picture.left, picture.top, picture.left + picture.surface->Width(),
                      picture.top + picture.surface->Height()};
  report.client_width = client_width;
  report.client_height = client_height;
  report.active = active;
  return report;
}

void Start(const TAccessibleReport& report) {
  if (tried || *MBT_ATSPI_MODULE == '\0') return;
  // Set before the load, so a failure is reported once and not tried again.
  tried = true;
  program = report.program_name;
  std::string why;
  void* module = OpenModule(MBT_ATSPI_MODULE, MBT_ATSPI_MODULE_DIR, &why);
  if (module == nullptr) {
    Warn(("cannot load the screen reader support" + why).c_str());
    return;
  }
  using TEntry = IAccessibleWindow* (*)(const TAccessibleReport&, void (*)(const char*));
  auto entry = reinterpret_cast<TEntry>(dlsym(module, "mbt_atspi_start"));
  if (entry == nullptr) {
    Warn("the screen reader support " MBT_ATSPI_MODULE " has no entry");
    return;
  }
  // May be null when the module cannot start its thread; later calls are then dropped, and tried
  // keeps Start from running again.
  bridge = entry(report, &Warn);
}

bool Started() {
  return bridge != nullptr;
}

// A change that comes before Start is dropped, not queued, so the report given to Start must
// already hold the current state.
void SetActive(bool active) {
  if (bridge != nullptr) bridge->SetActive(active);
}

void SetOrigin(int x, int y) {
  if (bridge != nullptr) bridge->SetOrigin(x, y);
}

void SetClientSize(int width, int height) {
  if (bridge != nullptr) bridge->SetClientSize(width, height);
}

// The object is let go, not deleted, and the module stays loaded, since the bridge's thread may
// outlast this call. As tried stays set, a later Start does nothing.
void Stop() {
  if (bridge != nullptr) bridge->Stop();
  bridge = nullptr;
}

}  // namespace platform::accessibility
