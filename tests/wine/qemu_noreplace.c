/* Preloaded into 32-bit Wine where 32-bit programs run under qemu-user (machines that cannot run
 * them natively). qemu-user 7.2 takes mmap's MAP_FIXED_NOREPLACE as a mere hint and maps
 * elsewhere; Wine then takes the wrong address for its reserved ones and cannot start. Here the
 * flag means what the kernel makes it mean: that address or EEXIST.
 * Built with no C library headers: gcc -m32 -shared -nostdlib -fPIC. */
#define MAP_FIXED_NOREPLACE 0x100000
#define MAP_FAILED ((void*)-1)
#define EEXIST 17
#define SYS_OLD_MMAP 90 /* i386: one pointer to the six arguments */
#define SYS_MUNMAP 91

extern int* __errno_location(void);

struct mmap_args {
  unsigned long addr, len, prot, flags, fd, offset;
};

static long syscall1(long number, long a) {
  long result;
  __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a) : "memory");
  return result;
}

static long syscall2(long number, long a, long b) {
  long result;
  __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b) : "memory");
  return result;
}

static void* map(void* addr, unsigned long len, int prot, int flags, int fd, unsigned long off) {
  struct mmap_args args = {(unsigned long)addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off};
  long result = syscall1(SYS_OLD_MMAP, (long)&args);
  if (result < 0 && result > -4096) {
    *__errno_location() = (int)-result;
    return MAP_FAILED;
  }
  if ((flags & MAP_FIXED_NOREPLACE) && (void*)result != addr) {
    syscall2(SYS_MUNMAP, result, (long)len);
    *__errno_location() = EEXIST;
    return MAP_FAILED;
  }
  return (void*)result;
}

void* mmap(void* addr, unsigned long len, int prot, int flags, int fd, long off) {
  return map(addr, len, prot, flags, fd, (unsigned long)off);
}

void* mmap64(void* addr, unsigned long len, int prot, int flags, int fd, long long off) {
  return map(addr, len, prot, flags, fd, (unsigned long)off);
}
