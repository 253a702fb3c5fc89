// For the instruction-set check (isa_check.py) to find, never to run: one instruction of each
// kind a Pentium lacks, then instructions it has, some of which look like later ones.
asm(R"(
    .text
    .globl _above_i586
_above_i586:
    cmovne %eax, %ebx
    fcmovb %st(1), %st
    fcomi %st(1), %st
    fucomip %st(1), %st
    nopl 0(%eax)
    prefetchnta (%eax)
    sysenter
    syscall
    emms
    movq %mm0, %mm1
    movaps %xmm0, %xmm1
    ldmxcsr (%eax)
    femms
    pfadd %mm0, %mm1
    prefetchw (%eax)
    fxsave (%eax)
    popcnt %eax, %ebx
    .globl _pentium
_pentium:
    cpuid
    rdtsc
    cmpxchg8b (%esi)
    rep bsf %eax, %ebx
    fcomp %st(1)
    fnstsw %ax
    sahf
    bswap %eax
    xadd %eax, %ebx
    nop
    lea 0(%esi), %esi
    ret
)");

int main() {
  return 0;
}
