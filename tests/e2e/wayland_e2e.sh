#!/usr/bin/env bash
# End-to-end check of lupWin on Wayland, run inside scripts/with-desktop --no-tray (for the session bus
# and dunst): Debian's weston compositor on its headless backend, lupWin with QT_QPA_PLATFORM=wayland and
# no X display. It starts and reminds; a second start opens the settings window, which the compositor
# maps and places; SIGTERM ends it. The windows are read from the compositor's own scene graph
# (weston --debug, weston-debug scene-graph), the reminders from the Notify calls on the bus. A list
# sent with lup-send is announced through the notification daemon, with no window of lupWin's own.
#   wayland_e2e.sh LUPWIN PREPARE LUP_SEND
set -uo pipefail
lupwin=$1 prepare=$2 lupsend=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-wayland
# Mesa's EGL keeps a block of its driver's set-up until exit (tests/lsan.supp names it by Qt's frame);
# the fast unwinder stops before that frame.
export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
e2e_require weston weston-debug:weston
plugin=$(find /usr/lib/*/qt6/plugins/platforms -name 'libqwayland-generic.so' 2>/dev/null | head -n1)
[ -n "$plugin" ] || fail "missing on this machine: Qt's Wayland platform plugin (package qt6-wayland); scripts/install-deps installs it"
weston_pid=""
fail_details() {
    e2e_dump_lupwin
    echo "--- weston"; tail -n 20 "$work/weston.log" 2>/dev/null
    echo "--- scene graph"; scene 2>/dev/null
}
trap '[ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null; e2e_cleanup' EXIT

# The compositor, with a socket of its own in lupWin's runtime folder.
socket=lup-wayland-0
weston --backend=headless-backend.so --socket="$socket" --width=1280 --height=1024 --idle-time=0 --debug \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
wait_for test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start"
scene() { WAYLAND_DISPLAY=$socket timeout 5 weston-debug scene-graph 2>/dev/null; }
# A top-level window of lupWin's process with the given title, mapped: its view and position.
mapped_window() {
    scene | awk -v pid="$app" -v title="$1" '
        index($0, "role xdg_toplevel, PID " pid ",") && index($0, "top-level window '\''" title "'\''") { found = 1; next }
        found && /position:/ { print; exit }'
}

port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"
e2e_start_notify_monitor

# Only Wayland is reachable: no X display, the Wayland platform asked for.
unset DISPLAY
export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland LUP_TRACE_STARTUP=1
e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
wait_for notified Alpha || fail "no notification on Wayland"
pass "started on Wayland and reminded"
[ -z "$(mapped_window Wiegenfestwecker)" ] || fail "the settings window is shown at start"

e2e_send_list_expect_notice "$lupsend" "$port"
# The list is applied and scanned after the notice: once Listenperson's reminder is seen, a window of
# lupWin's own for the notice would be mapped too.
wait_for notified Listenperson || fail "no reminder from the new list"
! scene | grep -q "role xdg_toplevel, PID $app," || fail "lupWin mapped a window for the notice: $(scene | grep -A2 "PID $app,")"
pass "the notice of a new list went to dunst; no window of lupWin's own"

"$lupwin" >"$work/second.out" 2>"$work/second.err"
second=$?
[ $second -eq 0 ] || fail "the second start exited $second: $(cat "$work/second.err")"
grep -qx 'lupWin: already running; its settings window is opening' "$work/second.out" \
    || fail "the second start printed: $(cat "$work/second.out")"
where=""
for _ in $(seq 1 100); do
    where=$(mapped_window Wiegenfestwecker)
    [ -n "$where" ] && break
    sleep 0.1
done
[ -n "$where" ] || fail "the compositor shows no settings window of lupWin"
pass "a second start opened the settings window; the compositor placed it at${where#*position:}"

pid=$app
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
! scene | grep -q "PID $pid," || fail "lupWin's windows are still on the compositor"
e2e_note_log
pass "SIGTERM: exit 0, its windows gone"
