// The one place that picks the display system: PROJECT1_DISPLAY=x11 or wayland names it (or one
// a test build adds, AddDisplaySystem); unset or empty, Wayland where a compositor's socket is
// there, else X11. The Wayland backend is a module loaded only then (its libraries cost the X11
// path's launch otherwise), found beside the program in a build tree or where it is installed.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../cpu/text_escape.h"
#include "../freetype/face.h"
#include "display_system.h"
#include "module.h"

#ifndef MBT_WAYLAND_MODULE
#define MBT_WAYLAND_MODULE ""
#endif
#ifndef MBT_WAYLAND_MODULE_DIR
#define MBT_WAYLAND_MODULE_DIR "."
#endif

namespace platform {
namespace {

IDisplaySystem* chosen = nullptr;

struct TAddedSystem {
  const char* name;
  IDisplaySystem* system;
};

// A function's own static: a test build adds its system from a static's constructor, which may
// run before this file's statics are built.
std::vector<TAddedSystem>& AddedSystems() {
  static std::vector<TAddedSystem> added;
  return added;
}

// What PROJECT1_DISPLAY takes in this build: "x11 or wayland", or "x11, wayland or null".
std::string Choices() {
  std::vector<std::string> names = {"x11", "wayland"};
  for (const TAddedSystem& added : AddedSystems()) names.push_back(added.name);
  std::string text = names.front();
  for (size_t k = 1; k < names.size(); ++k)
    text += (k + 1 < names.size() ? ", " : " or ") + names[k];
  return text;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What libwayland's wl_display_connect(NULL) would try, without loading it to find out.
bool WaylandSocketThere() {
  if (!Env("WAYLAND_SOCKET").empty()) return true;
  std::string path = Env("WAYLAND_DISPLAY");
  if (path.empty()) path = "wayland-0";
  if (path[0] != '/') {
    if (Env("XDG_RUNTIME_DIR").empty()) return false;
    path = Env("XDG_RUNTIME_DIR") + "/" + path;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

IDisplaySystem* LoadWayland(std::string* error) {
  if (*MBT_WAYLAND_MODULE == '\0') {
    *error = "this build has no Wayland backend";
    return nullptr;
  }
  std::string why;
  void* module = OpenModule(MBT_WAYLAND_MODULE, MBT_WAYLAND_MODULE_DIR, &why);
  if (module == nullptr) {
    *error = "cannot load the Wayland backend" + why;
    return nullptr;
  }
  auto entry = reinterpret_cast<IDisplaySystem* (*)()>(dlsym(module, "mbt_wayland_display_system"));
  if (entry == nullptr) {
    *error = "the Wayland backend " MBT_WAYLAND_MODULE " has no entry";
    return nullptr;
  }
  return entry();
}

bool OpenWayland(const std::string& program_name, std::string* error) {
  chosen = LoadWayland(error);
  return chosen != nullptr && chosen->Open(program_name, error);
}

bool OpenX11(const std::string& program_name, std::string* error) {
  chosen = &X11DisplaySystem();
  return chosen->Open(program_name, error);
}

bool OpenChosen(const std::string& program_name, std::string* error) {
  const std::string choice = Env("PROJECT1_DISPLAY");
  if (choice == "x11") return OpenX11(program_name, error);
  if (choice == "wayland") return OpenWayland(program_name, error);
  for (const TAddedSystem& added : AddedSystems()) {
    if (choice != added.name) continue;
    chosen = added.system;
    return chosen->Open(program_name, error);
  }
  if (!choice.empty()) {
    *error = "PROJECT1_DISPLAY is '" + Escaped(choice) + "': it takes " + Choices();
    return false;
  }
  // A compositor that is there but will not take us (or a missing module) leaves X11, as
  // XWayland or a plain X server, to try; if that fails too, the user is told both reasons.
  if (!WaylandSocketThere()) return OpenX11(program_name, error);
  std::string wayland_error;
  if (OpenWayland(program_name, &wayland_error)) return true;
  if (OpenX11(program_name, error)) return true;
  *error += "; on Wayland: " + wayland_error;
  return false;
}

}  // namespace

void AddDisplaySystem(const char* name, IDisplaySystem& system) {
  AddedSystems().push_back({name, &system});
}

// The canvas face is chosen aside while the display opens and the picture is drawn. The thread
// allocates from an arena of its own: on one heap the two threads, both allocating all along,
// waited for each other's lock, each wait a sleep and a wake-up (41 a launch, 75 with the glyphs
// made ahead).
bool Open(const std::string& program_name, std::string* error) {
  freetype::ChooseFaceAside(kCanvasFace);
  if (!OpenChosen(program_name, error)) return false;
  freetype::LookForWineTahoma();  // while the thread still reads fontconfig's configuration
  return true;
}

struct TWindow::TImpl {
  std::unique_ptr<INativeWindow> window;
};

TWindow::TWindow(const TWindowParams& params, IWindowHost& host)
    : impl_(new TImpl{chosen->MakeWindow(params, host)}) {}
TWindow::~TWindow() = default;
void TWindow::Show() {
  impl_->window->Show();
}

void RunMessageLoop() {
  if (chosen != nullptr) chosen->RunMessageLoop();
}
void Quit() {
  if (chosen != nullptr) chosen->Quit();
}
void ShowMessage(const std::string& program_name, const std::string& text) {
  if (chosen != nullptr) chosen->ShowMessage(program_name, text);
}
int ScreenPixelsPerInch() {
  return chosen != nullptr ? chosen->PixelsPerInch() : 96;
}
TRgb ButtonFaceColor() {
  return kButtonFace;
}
TRgb WindowTextColor() {
  return kWindowText;
}

}  // namespace platform
