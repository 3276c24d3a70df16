#!/usr/bin/env bash
# End-to-end check of lupWin on a desktop without a tray (scripts/with-desktop --no-tray): it still
# reminds, and starting it again is how the user reaches the settings window.
#   shell_e2e_no_tray.sh LUPWIN PREPARE
set -uo pipefail
lupwin=$1 prepare=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/lup-e2e.XXXXXX")
app=""
monitor=""
cleanup() {
    [ -n "$app" ] && kill -TERM "$app" 2>/dev/null
    [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- lupWin stdout"; cat "$work/out" 2>/dev/null
    echo "--- lupWin stderr"; cat "$work/err" 2>/dev/null
    exit 1
}
wait_for() {
    local i
    for i in $(seq 1 200); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME/Tar!velin" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
if locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then export LC_ALL=de_DE.UTF-8; else export LC_ALL=C.UTF-8; fi
export LUP_AUTOCLOSE_MESSAGES=1 LUP_TRACE_STARTUP=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-verify_asan_link_order=0}"
port=$("$prepare" freeport) || fail "no free port"
printf '[companion]\nPairingPassword=123456\nPort=%s\n' "$port" >"$XDG_CONFIG_HOME/Tar!velin/lup.conf"
chmod 0600 "$XDG_CONFIG_HOME/Tar!velin/lup.conf"
"$prepare" create "$XDG_DATA_HOME/Tar!velin/lup.db" || fail "could not prepare the database"

dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
    >"$work/notify.log" 2>/dev/null &
monitor=$!
sleep 0.3

"$lupwin" >"$work/out" 2>"$work/err" &
app=$!
started() { grep -q '^lupWin: start-up finished$' "$work/out"; }
wait_for started || fail "start-up did not finish"
notified() { grep -q "string \"$1\"" "$work/notify.log"; }
wait_for notified Alpha || fail "no notification without a tray"
echo "ok: reminds without a tray"

settings_visible() { xdotool search --onlyvisible --name '^Wiegenfestwecker$' >/dev/null; }
settings_visible && fail "settings window visible at start"
second_out=$("$lupwin" 2>/dev/null) || fail "second start failed"
[ "$second_out" = "lupWin: already running; its settings window is opening" ] || fail "second start printed '$second_out'"
wait_for settings_visible || fail "second start did not open the settings window"
echo "ok: a second start opens the settings window"

kill -TERM "$app"
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "ok: SIGTERM ends it with status 0"
echo "PASS"
