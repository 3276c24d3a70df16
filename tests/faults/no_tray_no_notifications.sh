#!/usr/bin/env bash
# Fault test: the real lupWin on a desktop with neither a tray nor a notification service. Run inside
# scripts/with-desktop --no-tray --no-notifications (Xvfb); the script starts a session bus of its
# own without service files, so that nothing can start a notification daemon on demand.
# The start-up reminders must still reach the user: they are listed in a window of lupWin's own,
# read back here through the clipboard. Leaves a screenshot as ARTEFACTS/fault-notices.png.
#   no_tray_no_notifications.sh LUPWIN PREPARE ARTEFACTS
set -uo pipefail
lupwin=$1 prepare=$2 artefacts=$3

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
e2e_init lup-fault-notices
for tool in xclip xdotool dbus-daemon import; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps installs it)"
done
# shellcheck source=faults_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/faults_lib.sh"
trap 'fault_cleanup_bus; e2e_cleanup' EXIT
fault_private_bus

export LUP_TRACE_STARTUP=1
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"

e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
notice_window() { xdotool search --onlyvisible --name '^Wiegenfestwecker$' | head -n1; }
wait_for notice_window || fail "no window with the start-up reminders"
win=$(notice_window)
pass "a window of lupWin's own is shown ($(xdotool getwindowgeometry "$win" | awk '/Geometry/ {print $2}'))"

read -r wx wy ww wh < <(xdotool getwindowgeometry "$win" | awk '/Position/ {split($2,p,","); x=p[1]; y=p[2]} /Geometry/ {split($2,s,"x"); print x, y, s[1], s[2]}')
sleep 0.3
import -window root -crop "${ww}x${wh}+${wx}+${wy}" "$artefacts/fault-notices.png" || fail "screenshot failed"

# Read its text: a click into it, select all, copy; again until the clipboard holds it (the keys may
# come before the click has given the window the focus).
xdotool mousemove $((wx + 40)) $((wy + 40)) click 1
copied() { xdotool key ctrl+a ctrl+c && xclip -o -selection clipboard 2>/dev/null | grep -q 'Beta'; }
wait_for copied || fail "the window's text could not be read: '$(xclip -o -selection clipboard 2>/dev/null)'"
text=$(xclip -o -selection clipboard)
grep -qx 'Alpha' <<<"$text" || fail "Alpha's reminder is not listed: '$text'"
grep -q '^hat heute Geburtstag und wird [0-9]*$' <<<"$text" || fail "Alpha's text is not listed: '$text'"
grep -qx 'Beta' <<<"$text" || fail "Beta's reminder is not listed: '$text'"
grep -q 'Gamma' <<<"$text" && fail "Gamma listed although no lead time is set"
pass "it lists the start-up reminders: $(tr '\n' '|' <<<"$text")"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
pass "SIGTERM: exit 0"
e2e_note_log
echo "PASS"
