#!/usr/bin/env bash
# Fault test: the real lupWin with a notification daemon that stops answering. Run inside
# scripts/with-desktop --no-notifications (Xvfb, private session bus, trayer); the script starts its
# own dunst so that it can stop (SIGSTOP) and continue (SIGCONT) exactly that process.
# While dunst is stopped, lupWin must stay responsive: lists sent with lup-send are answered, the
# tray menu opens, SIGTERM ends it (while dunst is still stopped). Once dunst goes on, what is due is
# shown once per person. When dunst vanishes, the balloon takes over and a daemon that the bus starts
# on demand is used for the next reminders.
#   notification_daemon_stopped.sh LUPWIN LUP_SEND PREPARE
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
e2e_init lup-fault-notify
dunst_pid=""
fail_details() {
    echo "--- last lup-send (exit ${send_status:-none})"; cat "$work/send.err" 2>/dev/null
    echo "--- Notify calls: $(grep -c 'member=Notify' "$work/notify.log" 2>/dev/null)"
    e2e_dump_lupwin
    echo "--- dunst"; cat "$work/dunst.log" 2>/dev/null
}
# Whatever happens, dunst is let go on and ended, so that nothing is left stopped.
cleanup() {
    if [ -n "$dunst_pid" ]; then
        kill -CONT "$dunst_pid" 2>/dev/null
        kill "$dunst_pid" 2>/dev/null
    fi
    e2e_cleanup
}
trap cleanup EXIT

export LUP_TRACE_STARTUP=1
unset LUP_PAIRING_CODE
code=318204
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"
"$prepare" create "$db" || fail "could not prepare the database"

# dunst with toasts that stay until closed, so that they can be counted.
printf '[global]\n    font = Monospace 8\n    markup = full\n[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n' >"$work/dunstrc"
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
dunst_pid=$!
has_notifications() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'
}
wait_for has_notifications || fail "dunst did not take the notification service"
displayed() { dunstctl count displayed; }
displayed_is() { [ "$(displayed)" -eq "$1" ]; }
dunst_stopped() { [ "$(awk '{print $3}' "/proc/$dunst_pid/stat" 2>/dev/null)" = "T" ]; }
stop_dunst() {
    kill -STOP "$dunst_pid"
    wait_for dunst_stopped || fail "dunst did not stop"
}

e2e_start_notify_monitor
e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
e2e_find_panel
wait_for icon_in_panel || fail "tray icon not embedded"
wait_for displayed_is 2 || fail "start-up: $(displayed) toasts displayed, expected Alpha and Beta"
dunstctl close-all
wait_for displayed_is 0 || fail "close-all left toasts"
sleep 0.5 # NotificationClosed reaches lupWin: Alpha and Beta are forgotten
pass "lupWin started, start-up toasts shown and closed"

# A list of eight persons whose birthday is today, in lupWin's short date format.
fmt=$(locale d_fmt)
today=$(date +%F)
list=""
for i in 1 2 3 4 5 6 7 8; do
    list="${list}Person $i;$(date -d "$today -$((20 + i)) years" +"$fmt");0;"
done
printf '%s' "$list" >"$work/list"
send() {
    timeout 60 "$lupsend" --host "127.0.0.1:$port" --code "$code" "$work/list" >"$work/send.out" 2>"$work/send.err"
    send_status=$?
}

# Polls a command every 0.1 s for up to 10 s: generous for a loaded machine, and far less than what
# waiting for a stopped daemon costs (lists of eight persons, rescanned again and again).
within_10s() {
    local _
    for _ in $(seq 1 100); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}
icon=$(xwininfo -tree -id "$panel" | awk '/\("lupWin" "lupWin"\)/ {print $1; exit}')
menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --class lupWin 2>/dev/null); do
        [ "$w" = "$((icon))" ] && continue
        xdotool getwindowgeometry "$w" | awk '/Geometry/ {split($2,s,"x"); exit !(s[2] > 30 && s[1] != 161)}' && return 0
    done
    return 1
}

# dunst stops. Lists arrive one after another: each rescan presents the eight persons again, and
# every list is answered (lup-send gives up after 10 s without an answer, exit 2). Between them the
# tray menu is opened with a right click.
stop_dunst
for n in 1 2; do
    send
    [ "$send_status" -eq 0 ] || fail "list $n while dunst is stopped: lup-send exited $send_status"
done
xdotool mousemove --window "$icon" 5 5 click 3
within_10s menu_open || fail "no popup menu within 10 s of a right click while dunst is stopped"
xdotool key Escape
pass "menu opened while dunst is stopped"
send
[ "$send_status" -eq 0 ] || fail "list 3 while dunst is stopped: lup-send exited $send_status"
pass "three lists answered while dunst is stopped: $(tail -n1 "$work/send.err")"
dunst_stopped || fail "dunst went on before it was continued"

# dunst goes on: each person's toast is shown once, none twice, and the notice that a list arrived
# once (each list's notice replaces the one before by its name).
kill -CONT "$dunst_pid"
wait_for displayed_is 9 || fail "after SIGCONT: $(displayed) toasts displayed, expected 8 and the list's notice"
sleep 2
displayed_is 9 || fail "after SIGCONT: $(displayed) toasts displayed a moment later, expected 8 and the list's notice"
dunstctl close-all
wait_for displayed_is 0 || fail "close-all left toasts"
# dunst's history of closed toasts, asked with dbus-send (dunstctl would need busctl for it).
dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
    org.dunstproject.cmd0.NotificationListHistory >"$work/history.txt" || fail "dunst's history could not be read"
for i in 1 2 3 4 5 6 7 8; do
    seen=$(grep -c "string \"Person $i\"$" "$work/history.txt")
    [ "$seen" -eq 1 ] || fail "Person $i was shown $seen times"
done
pass "after SIGCONT each of the eight was shown once ($(grep -c 'member=Notify' "$work/notify.log") Notify calls in all)"

# dunst stops, and vanishes (SIGKILL) while a rescan's calls wait for it. The bus answers for it: what
# was on its way goes to the tray balloon, and lupWin carries on. The next list's rescan asks the bus
# again, which starts a notification daemon on demand (D-Bus activation): the eight are shown there.
sleep 0.5
stop_dunst
send
[ "$send_status" -eq 0 ] || fail "list before dunst vanished: lup-send exited $send_status"
kill -KILL "$dunst_pid"
wait "$dunst_pid" 2>/dev/null
dunst_pid=""
fell_back() { grep -q 'using the tray balloon' "$work/err"; }
wait_for fell_back || fail "lupWin did not fall back on the balloon when dunst vanished"
send
[ "$send_status" -eq 0 ] || fail "list after dunst vanished: lup-send exited $send_status"
wait_for has_notifications || fail "no notification daemon was started on demand"
dunst_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.Notifications | awk '/uint32/ {print $2}')
[ -n "$dunst_pid" ] || fail "the new notification daemon's process is unknown"
wait_for displayed_is 9 || fail "after dunst vanished: $(displayed) toasts on the new daemon, expected 8 and the list's notice"
pass "dunst vanished: the balloon took over, the next list's eight reached a daemon started on demand (pid $dunst_pid)"

# dunst stops again; two lists arrive, their rescans have calls waiting for dunst; SIGTERM ends
# lupWin while dunst is still stopped. What matters is that lupWin does not wait for dunst, which
# stays stopped throughout.
sleep 0.5
stop_dunst
for n in 4 5; do
    send
    [ "$send_status" -eq 0 ] || fail "list $n after the second stop: lup-send exited $send_status"
done
kill -TERM "$app"
ended() { ! kill -0 "$app" 2>/dev/null; }
within_10s ended || fail "SIGTERM did not end lupWin within 10 s while dunst was stopped"
dunst_stopped || fail "dunst was no longer stopped when lupWin ended"
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
pass "SIGTERM ended lupWin (exit 0) while dunst was still stopped"
e2e_note_log
echo "PASS"
