# Sourced by run.sh once Wine is up: the picture as GDI draws it, with no window (picture_test.exe,
# the cases of tests/picture_checks.h), and the Linux picture beside it (compare_linux.sh).
# --- The picture as GDI draws it, with no window.
wine_bounded 300 wine "$build/tests/wine/picture_test.exe" "Z:$root/tests/data" >"$xt_tmp/picture.out" 2>/dev/null
status=$?
sed -n "/^ok/!s/^/picture_test: /p" "$xt_tmp/picture.out"
[ $status = 0 ] && pass || fail "picture_test: status $status"

# --- The Linux picture beside this one, line by line, in the same Tahoma.
check "the Linux picture is the Windows one" \
  wine_bounded 600 bash "$here/compare_linux.sh" "$build/tests/wine/render_report.exe" "$root/tests/data"
