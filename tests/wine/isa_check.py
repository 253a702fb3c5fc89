#!/usr/bin/env python3
"""Instruction-set check of a Windows program: every instruction of its code, classified, and
anything a Pentium (i586) does not have reported.

  isa_check.py EXE MAP          one line per site above i586, status 1 if any
  isa_check.py --table EXE MAP  sites above i586 per origin (our code, libstdc++, ...)
  isa_check.py --executed EXE LOG...
                                the CMOV-class instructions (CMOVcc, FCMOVcc, FCOMI) that qemu's
                                in_asm logs show it translated inside EXE's image, status 1 if
                                any, or if the logs hold none of EXE's code at all

EXE is the copy with symbols, MAP the linker's map (-Wl,-Map). The map says which input
sections are code (.text*, .init) and which are data the linker also put in the code section
(.ctors, .gcc_except_table): only code is decoded, each input section from its own start, so
that no data is read as instructions and no instruction is read out of step."""
import bisect
import collections
import os
import re
import subprocess
import sys

OBJDUMP = os.environ.get('OBJDUMP', 'i686-w64-mingw32-objdump')

# Functions of the runtime that run only once CPUID has said the processor has what they use
# (RDRAND or RDSEED, so a processor far beyond the Pentium): function -> its guard.
GUARDED = {
    '__ZNSt12_GLOBAL__N_112__x86_rdrandEPv':
        'std::random_device: RDRAND only if CPUID leaf 1 ECX bit 30',
    '__ZNSt12_GLOBAL__N_112__x86_rdseedEPv':
        'std::random_device: RDSEED only if CPUID leaf 7 EBX bit 18',
    '__ZNSt12_GLOBAL__N_119__x86_rdseed_rdrandEPv':
        'std::random_device: RDSEED only if CPUID leaf 7 EBX bit 18, else RDRAND as above',
}

PREFIXES = {'lock', 'rep', 'repz', 'repe', 'repnz', 'repne', 'data16', 'data32', 'addr16',
            'addr32', 'cs', 'ds', 'es', 'ss', 'fs', 'gs', 'bnd', 'notrack'}
PREFIX_BYTES = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3}
FCOMI = {'fcomi', 'fcomip', 'fcompi', 'fucomi', 'fucomip', 'fucompi'}
SYSCALLS = {'sysenter', 'sysexit', 'syscall', 'sysret', 'sysretl', 'sysexitl'}
SSE_NAMES = {'ldmxcsr', 'stmxcsr', 'sfence', 'lfence', 'mfence', 'movnti', 'clflush',
             'maskmovq', 'fisttp', 'fisttps', 'fisttpl', 'fisttpll', 'monitor', 'mwait'}
LATER = {'fxsave', 'fxrstor', 'rdpmc', 'popcnt', 'lzcnt', 'tzcnt', 'movbe', 'crc32', 'xgetbv',
         'xsave', 'xrstor', 'rdrand', 'rdseed', 'rdtscp', 'andn', 'bextr', 'blsi', 'blsr',
         'blsmsk', 'bzhi', 'pdep', 'pext', 'rorx', 'sarx', 'shlx', 'shrx', 'adcx', 'adox', 'endbr32'}
MMX_REG = re.compile(r'%mm[0-7]\b')
SSE_REG = re.compile(r'%[xyz]mm\d')
LINE = re.compile(r'^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t(.*)$')
LABEL = re.compile(r'^([0-9a-f]+) <(.+)>:$')


def classify(code, text):
    """The category above i586 of one instruction (its bytes and objdump's text), or None."""
    words = text.split()
    while words and words[0] in PREFIXES:
        words = words[1:]
    name = words[0] if words else ''
    operands = ' '.join(words[1:])
    opcode = code
    while opcode and opcode[0] in PREFIX_BYTES:
        opcode = opcode[1:]
    if opcode[:2] == b'\x0f\xbc':
        return None  # REP BSF, which objdump names TZCNT: GCC's BSF, the prefix ignored before
    if name.startswith('cmov'):
        return 'CMOVcc'
    if name.startswith('fcmov'):
        return 'FCMOVcc'
    if name in FCOMI:
        return 'FCOMI'
    if opcode[:1] == b'\x0f' and len(opcode) > 1 and 0x18 <= opcode[1] <= 0x1F:
        return 'hint NOP'
    if name in SYSCALLS:
        return 'SYSENTER/SYSCALL'
    if opcode[:2] in (b'\x0f\x0f', b'\x0f\x0d', b'\x0f\x0e'):
        return '3DNow!'
    if SSE_REG.search(operands) or name in SSE_NAMES or name.startswith('v'):
        return 'SSE'
    if MMX_REG.search(operands) or name == 'emms':
        return 'MMX'
    if name in LATER:
        return 'later'
    if name == '(bad)':
        return 'not an instruction'
    return None


def read_map(path):
    """[(start, end, origin)] of every code input section, sorted."""
    lines = open(path, encoding='utf-8', errors='replace').read().splitlines()
    sections, pending, in_text = [], None, False
    for line in lines:
        if re.match(r'^\.text\s', line):
            in_text = True
            continue
        if in_text and re.match(r'^\.\S', line):
            break
        if not in_text:
            continue
        m = re.match(r'^ (\.\S+)(?:\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.+))?$', line)
        if m and m.group(2) is None:
            pending = m.group(1)
            continue
        m2 = re.match(r'^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$', line)
        if m:
            name, start, size, origin = m.group(1), m.group(2), m.group(3), m.group(4)
        elif pending and m2:
            name, (start, size, origin) = pending, m2.groups()
        else:
            pending = None
            continue
        pending = None
        if (name.startswith('.text') or name in ('.init', '.fini')) and int(size, 16):
            sections.append((int(start, 16), int(start, 16) + int(size, 16), origin.strip()))
    return sorted(sections)


def origin_of(path):
    """The part of the program an input file belongs to: the runtime archive or object it came
    from (an absolute path), or our code (the build's own, relative paths)."""
    if not path.startswith('/'):
        return 'our code'
    m = re.search(r'([^/]+)\.a\(', path)
    return m.group(1) if m else os.path.basename(path)


def disassemble(exe, start=None, stop=None):
    """[(address, bytes, text, function)] as objdump decodes them."""
    cmd = [OBJDUMP, '-d', '-w', exe]
    if start is not None:
        cmd += [f'--start-address=0x{start:x}', f'--stop-address=0x{stop:x}']
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    result, function = [], '?'
    for line in out.splitlines():
        m = LABEL.match(line)
        if m:
            function = m.group(2)
            continue
        m = LINE.match(line)
        if m:
            code = bytes.fromhex(m.group(2).replace(' ', ''))
            result.append((int(m.group(1), 16), code, m.group(3).strip(), function))
    return result


def instructions(exe, sections):
    """Every instruction of every code input section: (address, bytes, text, function, origin)."""
    whole = disassemble(exe)
    starts = {a for a, *_ in whole}
    ends = {a + len(c) for a, c, *_ in whole}
    addresses = [a for a, *_ in whole]
    for start, end, origin in sections:
        if start in starts and end in ends | {start}:
            lo, hi = bisect.bisect_left(addresses, start), bisect.bisect_left(addresses, end)
            part = whole[lo:hi]
        else:  # decoding went out of step before this section: decode it on its own
            part = disassemble(exe, start, end)
        for address, code, text, function in part:
            yield address, code, text, function, origin


def sites(exe, map_path):
    """Every instruction above i586 that no CPUID check guards: (address, category, text,
    function, origin)."""
    for address, code, text, function, origin in instructions(exe, read_map(map_path)):
        category = classify(code, text)
        # A function with no symbol of its own is named by its section (.text$NAME).
        if function.startswith('.text$'):
            function = '_' + function[len('.text$'):]
        if category and function not in GUARDED:
            yield address, category, text, function, origin_of(origin)


QEMU_LINE = re.compile(r'^0x([0-9a-f]+):\s+(?:(?:[0-9a-f]{2} )+\s*)?(\S.*)$')


def executed(exe, logs):
    """Status of the --executed check: the CMOV-class instructions run inside EXE's image."""
    import pefile
    opt = pefile.PE(exe, fast_load=True).OPTIONAL_HEADER
    base, end = opt.ImageBase, opt.ImageBase + opt.SizeOfImage
    # Wine's own programs, run by this one's process or its children, sit at the same base: a
    # logged instruction counts as EXE's only where EXE has one that starts there by the same
    # name (its first three letters: qemu adds AT&T size suffixes that objdump leaves off).
    here = os.path.join(os.path.dirname(exe), 'symbols', os.path.basename(exe))
    names = {address: text.split()[0][:3] for address, _, text, _ in
             disassemble(here if os.path.exists(here) else exe) if text.split()}
    inside, found = 0, set()
    for log in logs:
        for line in open(log, errors='replace'):
            m = QEMU_LINE.match(line)
            if not m or names.get(int(m.group(1), 16)) != m.group(2).split()[0][:3]:
                continue
            inside += 1
            if classify(b'', m.group(2)) in ('CMOVcc', 'FCMOVcc', 'FCOMI'):
                found.add((int(m.group(1), 16), m.group(2)))
    for address, text in sorted(found):
        print(f'{os.path.basename(exe)}: ran 0x{address:x} {text}')
    if not inside:
        print(f'{os.path.basename(exe)}: the logs hold none of its code at 0x{base:x}-0x{end:x}')
    return 1 if found or not inside else 0


def main(argv):
    if argv[1:2] == ['--executed']:
        return executed(argv[2], argv[3:])
    table = argv[1:2] == ['--table']
    exe, map_path = argv[2:4] if table else argv[1:3]
    found = list(sites(exe, map_path))
    if table:
        counts = collections.Counter(origin for *_, origin in found)
        for origin, count in counts.most_common():
            print(f'{origin}\t{count}')
        print(f'total\t{len(found)}')
        return 0
    for address, category, text, function, origin in found:
        print(f'{os.path.basename(exe)}: 0x{address:x} {category}: {text} in {function} ({origin})')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
