#!/usr/bin/env python3
"""Static checks of the Windows programs, which Wine cannot make: what the XP loader and any
i686 need, and the resources.

  pe_check.py gui|console EXE XP_IMPORTS [DFM]
Prints one line per failed check and exits 1 on any; DFM (the form definition) also checks the
resources of the window program."""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ASM_V1, ASM_V3 = '{urn:schemas-microsoft-com:asm.v1}', '{urn:schemas-microsoft-com:asm.v3}'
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


def check_manifest(text):
    root = ElementTree.fromstring(text)
    deps = root.findall(f'{ASM_V1}dependency/{ASM_V1}dependentAssembly/{ASM_V1}assemblyIdentity')
    want = {'type': 'win32', 'name': 'Microsoft.Windows.Common-Controls', 'version': '6.0.0.0',
            'processorArchitecture': '*', 'publicKeyToken': '6595b64144ccf1df', 'language': '*'}
    expect([d.attrib for d in deps] == [want], f'manifest dependencies {[d.attrib for d in deps]}')
    levels = root.findall(f'.//{ASM_V3}requestedExecutionLevel')
    expect([e.attrib for e in levels] == [{'level': 'asInvoker', 'uiAccess': 'false'}],
           f'manifest execution level {[e.attrib for e in levels]}')
    expect(root.find(f'{ASM_V1}assemblyIdentity') is not None, 'manifest has no own identity')
    tags = {e.tag.split('}')[-1] for e in root.iter()}
    extra = tags - {'assembly', 'assemblyIdentity', 'dependency', 'dependentAssembly', 'trustInfo',
                    'security', 'requestedPrivileges', 'requestedExecutionLevel'}
    expect(not extra, f'manifest declares more: {sorted(extra)}')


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


def check_resources(pe, dfm_path):
    found = resources(pe)
    expect(found.get((10, 'TFORM1')) == open(dfm_path, 'rb').read(),
           'RCDATA TFORM1 is not the form definition')
    groups = {name: data for (rtype, name), data in found.items() if rtype == 14}
    icons = {name: data for (rtype, name), data in found.items() if rtype == 3}
    expect('MAINICON' in groups, 'no icon group MAINICON')
    if 'MAINICON' in groups:
        check_icon(groups['MAINICON'], icons)
    manifest = found.get((24, 1))
    expect(manifest is not None, 'no manifest (RT_MANIFEST 1)')
    if manifest is not None:
        check_manifest(manifest)


def main(argv):
    kind, exe, xp_imports = argv[1:4]
    pe = pefile.PE(exe)
    check_headers(pe, kind)
    check_imports(pe, allowed_imports(xp_imports))
    if len(argv) > 4:
        check_resources(pe, argv[4])
    for failure in failures:
        print(f'{exe}: {failure}')
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main(sys.argv)
