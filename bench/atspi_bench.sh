#!/usr/bin/env bash
# What the report on the AT-SPI2 bus costs, in one Xvfb with a session bus, the accessibility bus
# and the registry of its own:
#   bench/atspi_bench.sh [ROUNDS]      (after a build of the default preset)
# - each way's libraries (atspi_libs.cpp): the time to load them and the memory they add, and
#   for the direct ways (libdbus-1, sd-bus) the least registration with the registry;
# - Project1 with a bus and without (no bus address, no $XDG_RUNTIME_DIR/bus, no AT_SPI_BUS on
#   the root: the launcher is started without a display): the time to its finished picture and
#   its peak memory (launch_timer.cpp);
# - Project1 with a bus: the time from its launch until the registry lists it, and its peak
#   memory then.
# Every round runs each in a shuffled order; the figures are medians with the interquartile range.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-21}
timer=build/default/bench/launch_timer
libs=build/default/bench/atspi_libs
for tool in "$timer" "$libs"; do [ -x "$tool" ] || { echo "needs $tool: build the default preset"; exit 1; }; done
launcher=""
for dir in /usr/libexec /usr/lib/at-spi2-core; do
  [ -x "$dir/at-spi-bus-launcher" ] && launcher=$dir/at-spi-bus-launcher && registryd=$dir/at-spi2-registryd
done
[ -n "$launcher" ] || { echo "needs at-spi2-core"; exit 1; }
if [ -z "${ATSPI_BENCH_SESSION:-}" ]; then
  exec dbus-run-session -- env ATSPI_BENCH_SESSION=1 bash "$0" "$@" 2> >(grep -v 'fd limit' >&2)
fi
. scripts/xvfb.sh
env -u DISPLAY "$launcher" --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
sleep 1
"$registryd" >/dev/null 2>&1 &
registry_pid=$!
start_xvfb -screen 0 1024x768x24
trap 'kill $xvfb_pid $registry_pid $launcher_pid' EXIT
empty=$(mktemp -d)

/usr/bin/python3 - "$rounds" "$timer" "$libs" build/default/Project1 "$empty" <<'PY'
import os, random, statistics, subprocess, sys, time
import dbus

rounds, timer, libs, project1, empty = sys.argv[1:6]
rounds = int(rounds)
no_bus = ['env', '-u', 'DBUS_SESSION_BUS_ADDRESS', '-u', 'AT_SPI_BUS_ADDRESS',
          'XDG_RUNTIME_DIR=' + empty]

address = dbus.SessionBus().get_object('org.a11y.Bus', '/org/a11y/bus').GetAddress(
    dbus_interface='org.a11y.Bus')
a11y = dbus.bus.BusConnection(str(address))
root = a11y.get_object('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')

def children():
    return {str(name) for name, _ in root.GetChildren(dbus_interface='org.a11y.atspi.Accessible')}

def to_bus():
    """Launch to the registry listing the program (polled every millisecond), then its peak."""
    before = children()
    start = time.monotonic()
    p = subprocess.Popen([project1], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while children() == before:
        if time.monotonic() - start > 20:
            raise SystemExit('Project1 never reached the registry')
        time.sleep(0.001)
    ms = (time.monotonic() - start) * 1000
    status = open('/proc/%d/status' % p.pid).read()
    kb = int(status.split('VmHWM:')[1].split()[0])
    p.kill()
    p.wait()
    return ms, kb

def picture(prefix):
    out = subprocess.run([timer] + prefix + [project1], check=True, capture_output=True,
                         text=True).stdout.split()
    return float(out[0]), int(out[1])

def lib(way):
    out = subprocess.run([libs, way, 'register'], check=True, capture_output=True,
                         text=True).stdout.split()
    return [float(v) for v in out]

runs = {'picture, bus': lambda: picture([]), 'picture, no bus': lambda: picture(no_bus),
        'tree on the bus': to_bus, 'atk': lambda: lib('atk'),
        'libdbus': lambda: lib('libdbus'), 'sd-bus': lambda: lib('sd-bus')}
results = {name: [] for name in runs}
for _ in range(rounds):
    order = list(runs)
    random.shuffle(order)
    for name in order:
        results[name].append(runs[name]())

def q(values):
    q1, q2, q3 = statistics.quantiles(values, n=4, method='inclusive')
    return '%.2f (%.2f-%.2f)' % (q2, q1, q3)

print('%d rounds, in a shuffled order; medians (interquartile range)' % rounds)
print('libraries            load ms              RSS added kB    registered ms (peak kB added)')
for way in ('atk', 'libdbus', 'sd-bus'):
    r = results[way]
    line = '%-20s %-20s %-15s' % (way, q([v[0] for v in r]), q([v[1] for v in r]))
    if len(r[0]) > 2:
        line += ' %s (%s)' % (q([v[2] for v in r]), q([v[3] for v in r]))
    print(line)
print('Project1             ms                   peak kB')
for name in ('picture, bus', 'picture, no bus', 'tree on the bus'):
    r = results[name]
    print('%-20s %-20s %s' % (name, q([v[0] for v in r]), q([v[1] for v in r])))
PY
