#!/usr/bin/env bash
# The Linux picture beside the Windows program's under Wine, both of the same recorded processors
# at 96 pixels per inch and in Wine's Tahoma, compared line by line (compare_pictures.py).
# Run by run.sh once Wine is up (WINEPREFIX, DISPLAY and the 96 ppi setting are its):
#   compare_linux.sh RENDER_REPORT.EXE DATA_DIR
set -u
exe=$1 data=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=$root/build/default/tests/render_report
if [ ! -x "$linux" ]; then
  (cd "$root" && bash scripts/deps.sh build test >/dev/null && cmake --preset default >/dev/null &&
    cmake --build --preset default --target render_report >/dev/null) || exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
for name in intel-486dx4 intel-alderlake-i7-12800hx via-cna-isaiah intel-pentium4-northwood; do
  wine "$exe" 96 "Z:$tmp/wine.ppm" "Z:$data/$name.txt" "Z:$tmp/wine.cells" 2>/dev/null
  # Fontconfig with no fonts of its own: Tahoma comes from Wine's folder, whatever the user has.
  FONTCONFIG_FILE=$root/tests/x11/no-fonts.conf PROJECT1_FONT_DIR=/usr/share/wine/fonts \
    "$linux" 96 "$tmp/linux.ppm" "$data/$name.txt" "$tmp/linux.cells"
  if ! python3 "$root/tests/wine/compare_pictures.py" "$tmp/linux.ppm" "$tmp/linux.cells" \
      "$tmp/wine.ppm" "$tmp/wine.cells" >"$tmp/out" 2>&1; then
    sed "s/^/$name: /" "$tmp/out"
    status=1
  fi
done
exit $status
