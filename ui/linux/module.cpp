// Finding, checking and opening the program's modules (module.h).
#include "module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "../../cpu/text_escape.h"

namespace platform {
namespace {

// Why the file at `path` may not be given to dlopen, or "": it must be an x86-64 ELF shared
// object whose headers and loaded segments lie within it (mapping a truncated one may end the
// program with SIGBUS).
std::string ModuleFault(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  Elf64_Ehdr elf;
  std::string fault;
  // Reads st when called, so it may be used only once fstat has succeeded.
  const auto size = [&] { return std::to_string(st.st_size) + " bytes"; };
  // A failed fstat becomes -1 as well, so one branch reports errno for both calls.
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
    // The lowest file size that holds the program headers: 11 headers of 56 bytes at offset 64
    // need 680. An offset past the end gives UINT64_MAX, which stands for a size not worth
    // printing.
    uint64_t needed =
        elf.e_phoff > file ? UINT64_MAX : elf.e_phoff + uint64_t{elf.e_phnum} * sizeof(Elf64_Phdr);
    for (int i = 0; i < elf.e_phnum && needed <= file; ++i) {
      Elf64_Phdr segment;
      if (pread(fd, &segment, sizeof segment,
                static_cast<off_t>(elf.e_phoff + i * sizeof segment)) !=
          static_cast<ssize_t>(sizeof segment))
        break;
      // Compared by subtraction so that the sum cannot wrap. The size in the file counts, not the
      // size in memory, as zero-filled data takes no file space. A segment of 1000 bytes at offset
      // 4096 needs 5096.
      if (segment.p_type == PT_LOAD && segment.p_filesz <= UINT64_MAX - segment.p_offset)
        needed = std::max<uint64_t>(needed, segment.p_offset + segment.p_filesz);
      else if (segment.p_type == PT_LOAD)
        needed = UINT64_MAX;
    }
    if (needed > file)
      fault =
          "truncated: " + size() + (needed == UINT64_MAX ? "" : ", of " + std::to_string(needed));
  }
  // The errno texts were copied into fault earlier, so close cannot change the reason.
  close(fd);
  return fault;
}

}  // namespace

std::string ProgramDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating NUL, so the length comes from its result.
  const std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

void* OpenModule(const char* file, const char* subdir, std::string* error) {
  // Filled in ahead for the case where neither place has the file; it is left set on success too,
  // so it has meaning only beside nullptr.
  const std::string dir = ProgramDir();
  *error = std::string(": no ") + file + " in '" + Escaped(dir + "/" + subdir) + "' or '" +
           Escaped(dir) + "'";
  for (const std::string& path : {dir + "/" + subdir + "/" + file, dir + "/" + file}) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;  // not there: the next place
    // A file that fails the check ends the search, while one that dlopen refuses lets the next
    // place be tried.
    if (const std::string why = ModuleFault(path); !why.empty()) {
      *error = " '" + Escaped(path) + "': " + why;
      return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not at its
    // first call; RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    // dlerror clears its message once read, so it is called once and kept.
    const char* why = dlerror();
    *error = ": " + Escaped(why != nullptr ? why : "");
  }
  return nullptr;
}

}  // namespace platform
