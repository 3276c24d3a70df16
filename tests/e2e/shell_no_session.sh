#!/usr/bin/env bash
# The real lupWin started where no graphical session can be reached: one line that says so and exit
# status 1, instead of the toolkit's abort; --help and --version answer all the same. A platform chosen
# explicitly that needs no session (offscreen, as the widget tests use) still starts.
#   shell_no_session.sh LUPWIN PREPARE
set -uo pipefail
lupwin=$1 prepare=$2

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-no-session
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
expected='lupWin: no graphical session found (DISPLAY and WAYLAND_DISPLAY are unset); start lupWin from your desktop session: its menu entry, or a terminal inside it'

# Runs lupWin with no session in its environment; "VAR=value" arguments before "--" are added to it,
# those after go to lupWin. Output in $work/out and $work/err, exit status in $status.
run_without_session() {
    local vars=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do vars+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${vars[@]}" timeout 60 "$lupwin" "$@" \
        >"$work/out" 2>"$work/err"
    status=$?
}

for setting in "none" "DISPLAY= WAYLAND_DISPLAY=" "QT_QPA_PLATFORM=xcb" "-- -platform xcb"; do
    if [ "$setting" = none ]; then run_without_session; else run_without_session $setting; fi
    [ "$status" -eq 1 ] || fail "[$setting] exit status $status, expected 1"
    [ "$(cat "$work/err")" = "$expected" ] || fail "[$setting] stderr was not the one line"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "[$setting] stderr has $(wc -l <"$work/err") lines"
    [ -s "$work/out" ] && fail "[$setting] wrote to stdout"
    [ -e "$db" ] && fail "[$setting] made a database although it cannot run"
    pass "no session ($setting): exit 1 and the one line"
done

# --help and --version answer without a session: exit 0, their text on stdout, no database made.
for option in --help --version; do
    run_without_session -- "$option"
    [ "$status" -eq 0 ] || fail "[$option] exit status $status, expected 0 ($(cat "$work/err"))"
    [ -s "$work/err" ] && fail "[$option] wrote to stderr: $(cat "$work/err")"
    [ -e "$db" ] && fail "[$option] made a database"
done
run_without_session -- --help
grep -q '^usage: lupWin \[--upcoming\]$' "$work/out" || fail "--help printed no usage: $(head -n1 "$work/out")"
run_without_session -- --version
grep -qxE 'lupWin [0-9]+(\.[0-9]+)+' "$work/out" || fail "--version printed: $(cat "$work/out")"
pass "--help and --version without a session: exit 0; $(cat "$work/out")"

# The offscreen platform, chosen explicitly, needs no session: lupWin starts and ends on SIGTERM.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen LUP_TRACE_STARTUP=1 "$lupwin" >"$work/out" 2>"$work/err" &
app=$!
wait_for started || fail "lupWin did not start on the offscreen platform"
grep -q "no graphical session" "$work/err" && fail "the offscreen platform was taken for no session"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM on the offscreen platform"
pass "QT_QPA_PLATFORM=offscreen without a session: starts, SIGTERM ends it with status 0"
echo "PASS"
