#!/usr/bin/env python3
"""The release's files, as the target `release` of the Windows build writes them into OUT:

  release.py OUT NAME VERSION EPOCH_FILE SOURCE PROJECT1_EXE CPUREPORT_EXE

  NAME-VERSION-win32.zip   Project1.exe, cpureport.exe, README.txt (packaging/windows/README.txt
                           with cpureport's help, CR LF) and LICENSE.txt (LICENSE, CR LF)
  NAME-VERSION.tar.xz      the commit checked out in SOURCE, as `git archive` makes it
  SHA256SUMS               both, as sha256sum writes them

Both archives are the same bytes every time for one commit: the zip's members in one order, each
dated with the build's time stamp (SOURCE_DATE_EPOCH, as the build took it into EPOCH_FILE) in UTC, with no extra fields and fixed
attributes, deflated at level 9; the tarball git's own (its times the commit's), compressed by
xz -9 in one thread."""
import ast
import hashlib
import os
import re
import subprocess
import sys
import time
import zipfile


def crlf(text):
    return text.replace('\r\n', '\n').replace('\n', '\r\n').encode('ascii')


def cpureport_help(source, version):
    """cpureport's --help, as it prints it: the string literals of kUsage in cpureport.cpp,
    with CPUREPORT_VERSION the project's version."""
    code = open(os.path.join(source, 'cpureport', 'cpureport.cpp'), encoding='utf-8').read()
    literal = r'"(?:[^"\\]|\\.)*"|\bCPUREPORT_VERSION\b'
    body = re.search(r'kUsage\[\] =((?:\s*(?:' + literal + r'))+)\s*;', code).group(1)
    parts = re.findall(literal, body)
    return ''.join(version if part == 'CPUREPORT_VERSION' else ast.literal_eval(part)
                   for part in parts)


def readme(source, version):
    template = open(os.path.join(source, 'packaging', 'windows', 'README.txt'), encoding='ascii').read()
    text = template.replace('@VERSION@', version)
    text = text.replace('@CPUREPORT_HELP@\n', cpureport_help(source, version))
    title = text.split('\n', 1)[0]
    return crlf(text.replace('@TITLE_RULE@', '=' * len(title)))


def write_zip(path, epoch, members):
    """members: [(name, bytes)], in that order."""
    stamp = time.gmtime(epoch)[:6]
    with zipfile.ZipFile(path + '.new', 'w') as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS attributes, as Windows' own zip folders write
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE, nothing else
            archive.writestr(info, data, compresslevel=9)
    os.replace(path + '.new', path)


def write_tarball(path, source, prefix):
    if subprocess.run(['git', '-C', source, 'rev-parse', '--verify', '-q', 'HEAD'],
                      stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit(f'release: {source} is no git checkout; the source tarball is made from a commit')
    dirty = subprocess.run(['git', '-C', source, 'status', '--porcelain', '--untracked-files=no'],
                           check=True, stdout=subprocess.PIPE, text=True).stdout
    if dirty:
        print(f'release: {source} has changes not committed; the tarball holds HEAD without them',
              file=sys.stderr)
    with open(path + '.new', 'wb') as out:
        archive = subprocess.Popen(['git', '-C', source, 'archive', '--format=tar',
                                    f'--prefix={prefix}/', 'HEAD'], stdout=subprocess.PIPE)
        xz = subprocess.run(['xz', '-9', '-T1', '-c'], stdin=archive.stdout, stdout=out)
        archive.stdout.close()
        if archive.wait() != 0 or xz.returncode != 0:
            sys.exit('release: git archive | xz failed')
    os.replace(path + '.new', path)


def main(argv):
    out, name, version, epoch_file, source, project1, cpureport = argv[1:8]
    with open(epoch_file, encoding='ascii') as stamp:
        epoch = stamp.read().strip()
    os.makedirs(out, exist_ok=True)
    licence = open(os.path.join(source, 'LICENSE'), encoding='ascii').read()
    zip_name, tar_name = f'{name}-{version}-win32.zip', f'{name}-{version}.tar.xz'
    write_zip(os.path.join(out, zip_name), int(epoch), [
        ('Project1.exe', open(project1, 'rb').read()),
        ('cpureport.exe', open(cpureport, 'rb').read()),
        ('README.txt', readme(source, version)),
        ('LICENSE.txt', crlf(licence)),
    ])
    write_tarball(os.path.join(out, tar_name), source, f'{name}-{version}')
    with open(os.path.join(out, 'SHA256SUMS'), 'w') as sums:
        for file in (zip_name, tar_name):
            digest = hashlib.sha256(open(os.path.join(out, file), 'rb').read()).hexdigest()
            sums.write(f'{digest}  {file}\n')
    for file in (zip_name, tar_name, 'SHA256SUMS'):
        print(os.path.join(out, file))


if __name__ == '__main__':
    main(sys.argv)
