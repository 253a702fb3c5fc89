#!/usr/bin/env python3
"""gnome_shell.py's calls against a stand-in gdbus that plays one outcome an attempt: a call
the shell logged as dropped is asked again (at most three attempts in all); a call unanswered
with no such line, or with no log to read, fails at once."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from gnome_shell import DROPPED  # noqa: E402  (the line the shell logs, as the script reads it)

# gdbus: the next outcome of $PLAN per call: answer, timeout, or drop (a timeout that the
# shell's log names as a dropped call). Each attempt is counted in $PLAN.count.
FAKE_GDBUS = r'''#!/bin/sh
n=$(cat "$PLAN.count" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" >"$PLAN.count"
outcome=$(sed -n "${n}p" "$PLAN")
case $outcome in
  answer) echo "(true, '42')" ;;
  drop) echo "$DROPPED_LINE" >>"$LOG"; echo "Error: Timeout was reached" >&2; exit 1 ;;
  *) echo "Error: Timeout was reached" >&2; exit 1 ;;
esac
'''

# plan, with a log?, wanted status, wanted attempts
CASES = [
    (['answer'], True, 0, 1),
    (['drop', 'answer'], True, 0, 2),
    (['drop', 'drop', 'answer'], True, 0, 3),
    (['drop', 'drop', 'drop', 'answer'], True, 1, 3),
    (['timeout', 'answer'], True, 1, 1),
    (['drop', 'answer'], False, 1, 1),
]


def run(plan, with_log):
    with tempfile.TemporaryDirectory() as tmp:
        gdbus = os.path.join(tmp, 'gdbus')
        with open(gdbus, 'w') as f:
            f.write(FAKE_GDBUS)
        os.chmod(gdbus, 0o755)
        with open(os.path.join(tmp, 'plan'), 'w') as f:
            f.write('\n'.join(plan) + '\n')
        log = os.path.join(tmp, 'shell.log')
        open(log, 'w').close()
        env = dict(os.environ, PATH=tmp + os.pathsep + os.environ['PATH'],
                   PLAN=os.path.join(tmp, 'plan'), LOG=log,
                   DROPPED_LINE=f'Gjs-CRITICAL **: {DROPPED} on GjsDBusImplementation 0x1')
        env.pop('GNOME_SHELL_LOG', None)
        if with_log:
            env['GNOME_SHELL_LOG'] = log
        out = subprocess.run([sys.executable, os.path.join(HERE, 'gnome_shell.py'), 'eval', '1'],
                             env=env, capture_output=True, text=True, timeout=60)
        with open(os.path.join(tmp, 'plan.count')) as f:
            attempts = int(f.read())
        return out, attempts


def main():
    failed = 0
    for plan, with_log, want_status, want_attempts in CASES:
        out, attempts = run(plan, with_log)
        name = f"{' '.join(plan)}{'' if with_log else ', no log'}"
        got = (out.returncode, attempts)
        if got == (want_status, want_attempts) and (want_status or out.stdout == '42'):
            print(f'PASS: {name}')
        else:
            failed += 1
            print(f'FAIL: {name}: got status {out.returncode} after {attempts} attempts '
                  f'(output {out.stdout!r}, error {out.stderr.strip()!r}), '
                  f'wanted status {want_status} after {want_attempts}')
    print(f'{len(CASES) - failed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
