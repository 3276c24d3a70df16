#!/bin/sh
# The systemd user units of lup-send sync, as built, checked by systemd-analyze verify: any
# complaint (an unknown key, a command that is not executable) fails the test.
set -eu
dir=$1
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
if ! out=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify "$dir/lup-send-sync.service" \
    "$dir/lup-send-sync.timer" 2>&1); then
    echo "$out"
    exit 1
fi
if [ -n "$out" ]; then
    echo "$out"
    exit 1
fi
grep -q '^ExecStart=.*/lup-send sync$' "$dir/lup-send-sync.service"
grep -q '^WantedBy=timers.target$' "$dir/lup-send-sync.timer"
echo "lup-send-sync.service and lup-send-sync.timer verified"
