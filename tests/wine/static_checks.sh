# Sourced by run.sh: the Windows programs checked statically, for what Wine cannot tell: the XP
# loader's needs (PE32, i386, subsystem 5.1, ASLR and DEP, every import known on XP), code for
# any i686 (no SSE), and the resources.
# Disassembled with its symbols, so that data between functions is not read as code.
sse_code() { i686-w64-mingw32-objdump -d "$(dirname "$1")/symbols/$(basename "$1")" | grep -m3 -E '%xmm|%ymm'; }
check "Project1.exe headers, imports, resources" \
  "$python" "$here/pe_check.py" gui "$project1" "$here/xp_imports.txt" "$root/Unit1.dfm"
check "cpureport.exe headers, imports, manifest, version" \
  "$python" "$here/pe_check.py" console "$cpureport" "$here/xp_imports.txt"
for exe in "$project1" "$cpureport"; do
  check_not "$(basename "$exe") has no SSE code" sse_code "$exe"
done
