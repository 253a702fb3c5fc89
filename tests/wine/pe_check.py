#!/usr/bin/env python3
"""Static checks of the Windows programs, which Wine cannot make: what the XP loader and any
i686 need, and the resources.

  pe_check.py gui|console EXE XP_IMPORTS [DFM]
Prints one line per failed check and exits 1 on any; DFM (the form definition) also checks the
resources of the window program, else the console program's file icon of every size Explorer
shows. Both programs' version information is checked against the
project's version (CMakeLists.txt) and LICENSE's copyright line, and each one's manifest."""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ASM_V1, ASM_V3 = '{urn:schemas-microsoft-com:asm.v1}', '{urn:schemas-microsoft-com:asm.v3}'
COMPATIBILITY = '{urn:schemas-microsoft-com:compatibility.v1}'
# Vista, 7, 8, 8.1, and 10 and 11: every Windows that reads the list.
SUPPORTED_OS = ['{e2011457-1546-43c5-a5fe-008deee3d3f0}', '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}',
                '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}', '{1f676c76-80e1-4239-95bb-83d0f6d0da78}',
                '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)


def allowed_imports(path):
    allowed = set()
    for line in open(path):
        if line.strip() and not line.startswith('#'):
            dll, *names = line.split()
            allowed.update((dll.lower(), name) for name in names)
    return allowed


def check_headers(pe, kind):
    expect(pe.FILE_HEADER.Machine == 0x14C, 'not Intel 386')
    expect(pe.OPTIONAL_HEADER.Magic == 0x10B, 'not PE32')
    expect(pe.OPTIONAL_HEADER.Subsystem == (2 if kind == 'gui' else 3), f'not a {kind} program')
    opt = pe.OPTIONAL_HEADER
    expect((opt.MajorSubsystemVersion, opt.MinorSubsystemVersion) == (5, 1),
           f'subsystem version {opt.MajorSubsystemVersion}.{opt.MinorSubsystemVersion}, not 5.1')
    expect((opt.MajorOperatingSystemVersion, opt.MinorOperatingSystemVersion) == (5, 1),
           'OS version not 5.1')
    expect(opt.DllCharacteristics & 0x40, 'no ASLR (DYNAMIC_BASE)')
    expect(opt.DllCharacteristics & 0x100, 'no DEP (NX_COMPAT)')
    expect(opt.DATA_DIRECTORY[5].Size > 0, 'no relocations: ASLR could not move the image')


def check_imports(pe, allowed):
    for entry in pe.DIRECTORY_ENTRY_IMPORT:
        dll = entry.dll.decode()
        for imp in entry.imports:
            name = imp.name.decode() if imp.name else f'#{imp.ordinal}'
            expect((dll.lower(), name) in allowed, f'import {dll}!{name} is not known on XP')


def resources(pe):
    """{(type, name): bytes} of the first language of each resource."""
    found = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for rname in rtype.directory.entries:
            lang = rname.directory.entries[0]
            data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
            key = str(rname.name) if rname.name is not None else rname.id
            found[(rtype.id, key)] = data
    return found


def check_manifest(text, kind):
    """The window's asks for common controls 6 and asInvoker, nothing else; the console
    program's for asInvoker and the systems it runs on, and no controls."""
    root = ElementTree.fromstring(text)
    deps = root.findall(f'{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity')
    want = {'type': 'win32', 'name': 'Microsoft.Windows.Common-Controls', 'version': '6.0.0.0',
            'processorArchitecture': '*', 'publicKeyToken': '6595b64144ccf1df', 'language': '*'}
    want_deps = [want] if kind == 'gui' else []
    expect([d.attrib for d in deps] == want_deps, f'manifest dependencies {[d.attrib for d in deps]}')
    levels = root.findall(f'.//{ASM_V3}requestedExecutionLevel')
    expect([e.attrib for e in levels] == [{'level': 'asInvoker', 'uiAccess': 'false'}],
           f'manifest execution level {[e.attrib for e in levels]}')
    expect(root.find(f'{ASM_V1}assemblyIdentity') is not None, 'manifest has no own identity')
    systems = [e.get('Id') for e in root.findall(f'.//{COMPATIBILITY}supportedOS')]
    expect(systems == (SUPPORTED_OS if kind == 'console' else []), f'manifest supportedOS {systems}')
    tags = {e.tag.split('}')[-1] for e in root.iter()}
    allowed = {'assembly', 'assemblyIdentity', 'trustInfo', 'security', 'requestedPrivileges',
               'requestedExecutionLevel'}
    allowed |= ({'dependency', 'dependentAssembly'} if kind == 'gui' else
                {'compatibility', 'application', 'supportedOS'})
    expect(not tags - allowed, f'manifest declares more: {sorted(tags - allowed)}')


def project_version_and_copyright():
    cmake = open(os.path.join(ROOT, 'CMakeLists.txt')).read()
    version = re.search(r'project\([^)]*VERSION ([0-9.]+)', cmake).group(1)
    copyright_line = re.search(r'^Copyright \(c\) .+$', open(os.path.join(ROOT, 'LICENSE')).read(),
                               re.M).group(0)
    return version, copyright_line


def check_version(pe, exe):
    """Explorer's Details: every field, from the project's one version and licence."""
    version, copyright_line = project_version_and_copyright()
    name = os.path.basename(exe)
    strings = {}
    for info in sum(getattr(pe, 'FileInfo', []), []):
        for table in getattr(info, 'StringTable', []):
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    want = {'FileVersion': version, 'ProductVersion': version, 'LegalCopyright': copyright_line,
            'OriginalFilename': name, 'InternalName': os.path.splitext(name)[0],
            'ProductName': 'Motherboard Test'}
    for key, value in want.items():
        expect(strings.get(key) == value, f'version {key} is {strings.get(key)!r}, not {value!r}')
    expect(strings.get('FileDescription'), 'version FileDescription is empty')
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, 'VS_FIXEDFILEINFO', None) else None
    parts = [int(p) for p in version.split('.')] + [0]
    words = (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])
    expect(fixed is not None and (fixed.FileVersionMS, fixed.FileVersionLS) == words and
           (fixed.ProductVersionMS, fixed.ProductVersionLS) == words,
           f'fixed file version is not {version}.0')


def check_icon(group, icons):
    count = int.from_bytes(group[4:6], 'little')
    expect(count == 1, f'MAINICON has {count} images, not 1')
    if count >= 1:
        width, height, bits, icon_id = group[6], group[7], int.from_bytes(group[12:14], 'little'), \
            int.from_bytes(group[18:20], 'little')
        expect((width, height, bits) == (32, 32, 32), f'MAINICON is {width}x{height}x{bits}')
        image = icons.get(icon_id, b'')
        expect(len(image) >= 40 and int.from_bytes(image[14:16], 'little') == 32,
               'MAINICON image is not a 32-bit bitmap')
        if (width, height, bits) == (32, 32, 32) and len(image) == 40 + 32 * 32 * 4 + 32 * 4:
            check_icon_mask(image)


def check_icon_mask(image, size=32, name='MAINICON'):
    """Where alpha is not read (16-bit displays, a window manager Wine hands the icon to), the
    AND mask alone says what is transparent: it must be the alpha rounded to one bit. Its rows
    are whole 32-bit words."""
    stride = (size + 31) // 32 * 4
    colours, mask = image[40:40 + size * size * 4], image[40 + size * size * 4:]
    wrong = [(x, size - 1 - row) for row in range(size) for x in range(size)
             if (mask[row * stride + x // 8] >> (7 - x % 8) & 1) !=
             (colours[(row * size + x) * 4 + 3] < 128)]
    expect(not wrong, f'{name} AND mask differs from its alpha at {len(wrong)} pixels, e.g. {wrong[:3]}')
    expect(0 < sum(bin(b).count('1') for b in mask) < size * size, f'{name} mask is all one value')


# The sizes Explorer shows a file's icon at (small, normal, large, extra large); the largest is
# a PNG, which Vista and later read there.
FILE_ICON_SIZES = [16, 32, 48, 256]


def check_file_icon(found):
    """cpureport.exe's icon: one group, an image of each of FILE_ICON_SIZES, 32 bits per pixel,
    the bitmaps with an AND mask from their alpha, the 256-pixel one a PNG of that size."""
    groups = {name: data for (rtype, name), data in found.items() if rtype == 14}
    icons = {name: data for (rtype, name), data in found.items() if rtype == 3}
    expect(list(groups) == ['MAINICON'], f'icon groups {list(groups)}, not [MAINICON]')
    group = groups.get('MAINICON', bytes(6))
    count = int.from_bytes(group[4:6], 'little')
    entries = [group[6 + 14 * i:20 + 14 * i] for i in range(count)]
    sizes = [(e[0] or 256) for e in entries]
    expect(sizes == FILE_ICON_SIZES, f'icon sizes {sizes}, not {FILE_ICON_SIZES}')
    for entry, size in zip(entries, sizes):
        bits, icon_id = int.from_bytes(entry[6:8], 'little'), int.from_bytes(entry[12:14], 'little')
        image = icons.get(icon_id, b'')
        expect(bits == 32, f'icon {size}: {bits} bits per pixel, not 32')
        if image.startswith(b'\x89PNG\r\n\x1a\n'):
            width, height = int.from_bytes(image[16:20], 'big'), int.from_bytes(image[20:24], 'big')
            expect(size == 256, f'icon {size} is a PNG; only 256 should be')
            expect((width, height) == (size, size), f'icon {size}: the PNG is {width}x{height}')
        else:
            expect(size != 256, 'icon 256 is no PNG')
            width, height = int.from_bytes(image[4:8], 'little'), int.from_bytes(image[8:12], 'little')
            expect((width, height) == (size, 2 * size), f'icon {size}: the bitmap is {width}x{height // 2}')
            if len(image) == 40 + size * size * 4 + size * ((size + 31) // 32 * 4):
                check_icon_mask(image, size, f'icon {size}')
            else:
                expect(False, f'icon {size}: {len(image)} bytes, not a 32-bit bitmap with its mask')


def check_resources(pe, dfm_path):
    found = resources(pe)
    expect(found.get((10, 'TFORM1')) == open(dfm_path, 'rb').read(),
           'RCDATA TFORM1 is not the form definition')
    groups = {name: data for (rtype, name), data in found.items() if rtype == 14}
    icons = {name: data for (rtype, name), data in found.items() if rtype == 3}
    expect('MAINICON' in groups, 'no icon group MAINICON')
    if 'MAINICON' in groups:
        check_icon(groups['MAINICON'], icons)
    check_program_manifest(found, 'gui')


def check_program_manifest(found, kind):
    manifest = found.get((24, 1))
    expect(manifest is not None, 'no manifest (RT_MANIFEST 1)')
    if manifest is not None:
        check_manifest(manifest, kind)


def main(argv):
    kind, exe, xp_imports = argv[1:4]
    pe = pefile.PE(exe)
    check_headers(pe, kind)
    check_imports(pe, allowed_imports(xp_imports))
    if len(argv) > 4:
        check_resources(pe, argv[4])
    elif kind == 'console':
        check_program_manifest(resources(pe), kind)
        check_file_icon(resources(pe))
    check_version(pe, exe)
    for failure in failures:
        print(f'{exe}: {failure}')
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main(sys.argv)
