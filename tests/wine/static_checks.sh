# shellcheck shell=bash
# Sourced by run.sh: the Windows programs checked statically, for what Wine cannot tell: the XP
# loader's needs (PE32, i386, subsystem 5.1, ASLR and DEP, every import known on XP), code for
# any Pentium (nothing above i586, and the runtime rebuilt for it faithfully), and the resources.
# isa_catches_fixture: each instruction of the fixture's above_i586 found, none of its pentium.
# On failure it prints what the check found against what it should, for check to show.
isa_catches_fixture() {
  local found status above lines kinds want="3DNow!,CMOVcc,FCMOVcc,FCOMI,MMX,SSE,SYSENTER/SYSCALL,hint NOP,later,"
  found=$("$python" "$here/isa_check.py" "$build/tests/wine/isa_fixture.exe" "$build/tests/wine/isa_fixture.map")
  status=$?
  above=$(grep -c ' in _above_i586 ' <<<"$found")
  lines=$(wc -l <<<"$found")
  kinds=$(sed -E 's/^[^ ]+ 0x[0-9a-f]+ ([^:]+): .*/\1/' <<<"$found" | sort -u | tr '\n' ,)
  [ "$status" = 1 ] && [ "$above" = 17 ] && [ "$lines" = 17 ] && [ "$kinds" = "$want" ] && return 0
  echo "got status $status, $above of $lines findings in _above_i586, kinds '$kinds';" \
    "wanted status 1, 17 of 17, kinds '$want'; the first findings:"
  head -5 <<<"$found"
  return 1
}
check "Project1.exe headers, imports, resources" \
  "$python" "$here/pe_check.py" gui "$project1" "$here/xp_imports.txt" "$root/Unit1.dfm"
check "cpureport.exe headers, imports, manifest, version, icon of 16, 32, 48 and 256" \
  "$python" "$here/pe_check.py" console "$cpureport" "$here/xp_imports.txt"
# Every instruction of each program, read with its symbols and link map.
for exe in "$project1" "$cpureport"; do
  check "$(basename "$exe"): nothing above i586" "$python" "$here/isa_check.py" \
    "$(dirname "$exe")/symbols/$(basename "$exe")" "${exe%.exe}.map"
done
check "the instruction-set check finds each kind above i586" isa_catches_fixture
check "the runtime rebuilt for the toolchain's default is the prebuilt one" \
  bash "$root/cmake/i586-runtime.sh" --faithful "$build/i586-runtime"
