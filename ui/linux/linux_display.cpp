// The one place that picks the display system: PROJECT1_DISPLAY=x11 or wayland names it;
// unset or empty, Wayland where a compositor's socket is there, else X11. The Wayland backend is
// a module loaded only then (its libraries cost the X11 path's launch otherwise), found beside
// the program in a build tree or where it is installed.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../../cpu/text_escape.h"
#include "../freetype/face.h"
#include "display_system.h"

#ifndef MBT_WAYLAND_MODULE
#define MBT_WAYLAND_MODULE ""
#endif
#ifndef MBT_WAYLAND_MODULE_DIR
#define MBT_WAYLAND_MODULE_DIR "."
#endif

namespace platform {
namespace {

IDisplaySystem* chosen = nullptr;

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

std::string ProgramDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Why the file at `path` may not be given to dlopen, or "": it must be an x86-64 ELF shared
// object whose headers and loaded segments lie within it (mapping a truncated one may end the
// program with SIGBUS).
std::string ModuleFault(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  Elf64_Ehdr elf;
  std::string fault;
  const auto size = [&] { return std::to_string(st.st_size) + " bytes"; };
  const ssize_t n = fstat(fd, &st) == 0 ? pread(fd, &elf, sizeof elf, 0) : -1;
  if (n < 0) {
    fault = std::strerror(errno);
  } else if (n >= SELFMAG && std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0) {
    fault = "not an x86-64 ELF shared object";
  } else if (n != static_cast<ssize_t>(sizeof elf)) {
    fault = "truncated: " + size() + ", not even an ELF header";
  } else if (elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_ident[EI_DATA] != ELFDATA2LSB ||
             elf.e_type != ET_DYN || elf.e_machine != EM_X86_64 ||
             elf.e_phentsize != sizeof(Elf64_Phdr)) {
    fault = "not an x86-64 ELF shared object";
  } else {
    const auto file = static_cast<uint64_t>(st.st_size);
    uint64_t needed =
        elf.e_phoff > file ? UINT64_MAX : elf.e_phoff + uint64_t{elf.e_phnum} * sizeof(Elf64_Phdr);
    for (int i = 0; i < elf.e_phnum && needed <= file; ++i) {
      Elf64_Phdr segment;
      if (pread(fd, &segment, sizeof segment,
                static_cast<off_t>(elf.e_phoff + i * sizeof segment)) !=
          static_cast<ssize_t>(sizeof segment))
        break;
      if (segment.p_type == PT_LOAD && segment.p_filesz <= UINT64_MAX - segment.p_offset)
        needed = std::max<uint64_t>(needed, segment.p_offset + segment.p_filesz);
      else if (segment.p_type == PT_LOAD)
        needed = UINT64_MAX;
    }
    if (needed > file)
      fault =
          "truncated: " + size() + (needed == UINT64_MAX ? "" : ", of " + std::to_string(needed));
  }
  close(fd);
  return fault;
}

IDisplaySystem* LoadWayland(std::string* error) {
  if (*MBT_WAYLAND_MODULE == '\0') {
    *error = "this build has no Wayland backend";
    return nullptr;
  }
  const std::string dir = ProgramDir();
  void* module = nullptr;
  std::string fault = "no " MBT_WAYLAND_MODULE " in '" + Escaped(dir + "/" MBT_WAYLAND_MODULE_DIR) +
                      "' or '" + Escaped(dir) + "'";
  for (const std::string& path : {dir + "/" + MBT_WAYLAND_MODULE_DIR + "/" + MBT_WAYLAND_MODULE,
                                  dir + "/" + MBT_WAYLAND_MODULE}) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;  // not there: the next place
    if (const std::string why = ModuleFault(path); !why.empty()) {
      *error = "cannot load the Wayland backend '" + Escaped(path) + "': " + why;
      return nullptr;
    }
    if ((module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    const char* why = dlerror();
    fault = Escaped(why != nullptr ? why : "");
  }
  if (module == nullptr) {
    *error = "cannot load the Wayland backend: " + fault;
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
  if (!choice.empty()) {
    *error = "PROJECT1_DISPLAY is '" + Escaped(choice) + "': it takes x11 or wayland";
    return false;
  }
  // A compositor that is there but will not take us (or a missing module) leaves X11, as
  // XWayland or a plain X server, to try.
  std::string wayland_error;
  if (WaylandSocketThere() && OpenWayland(program_name, &wayland_error)) return true;
  return OpenX11(program_name, error);
}

}  // namespace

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
