#!/usr/bin/env bash
# Fault test: the real lupWin with a tray (trayer) but no notification service. Run inside
# scripts/with-desktop --no-notifications; the script starts a session bus of its own without service
# files, so that nothing can start a notification daemon on demand. The reminders go to the tray
# balloon (Qt draws it as a tooltip window beside the icon), one after another; while the settings
# window is open the icon is hidden, and what arrives meanwhile (the receipt of a list and its
# reminder) waits and is shown once the window goes back to the tray.
#   balloons_wait_for_the_icon.sh LUPWIN LUP_SEND PREPARE
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
e2e_init lup-fault-balloons
# shellcheck source=faults_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/faults_lib.sh"
trap 'fault_cleanup_bus; e2e_cleanup' EXIT
fault_private_bus

export LUP_TRACE_STARTUP=1
code=550213
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"
"$prepare" create "$db" || fail "could not prepare the database"

# The balloon on screen, if one is: lupWin's tooltip window.
balloon() {
    local w
    for w in $(xdotool search --onlyvisible --class lupWin 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && { echo "$w"; return 0; }
    done
    return 1
}
window_gone() { ! xdotool search --onlyvisible --class lupWin 2>/dev/null | grep -qx "$1"; }
# Clicks away the balloons expected, one after the other (a click closes one and lets the next come):
# each is waited for as long as wait_for waits, however slow the machine. Then no further balloon
# may come within 2 s. Prints how many there were; fewer than expected when one never came.
#   click_through EXPECTED
click_through() {
    local n=0 w x y width height
    while [ $n -lt "$1" ]; do
        wait_for balloon || break
        w=$(balloon)
        read -r x y width height < <(xdotool getwindowgeometry "$w" | awk '/Position/ {split($2,p,","); x=p[1]; y=p[2]} /Geometry/ {split($2,s,"x"); print x, y, s[1], s[2]}')
        xdotool mousemove $((x + width / 3)) $((y + height - 8)) click 1
        wait_for window_gone "$w" || fail "a click did not close the balloon"
        n=$((n + 1))
    done
    # One too many would show up here (this wait can only let a late one pass, never fail a good run).
    for _ in $(seq 1 20); do
        balloon >/dev/null && { n=$((n + 1)); break; }
        sleep 0.1
    done
    echo "$n"
}

e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
e2e_find_panel
wait_for icon_in_panel || fail "tray icon not embedded"
icon=$(xwininfo -tree -id "$panel" | awk '/\("lupWin" "lupWin"\)/ {print $1; exit}')
shown=$(click_through 2)
[ "$shown" -eq 2 ] || fail "start-up: $shown balloons, expected Alpha's and then Beta's"
pass "start-up reminders: two balloons, one after the other"

# Open the settings window from the tray menu: the icon goes.
xdotool mousemove --window "$icon" 5 5 click 3
menu_geometry() {
    local w g
    for w in $(xdotool search --onlyvisible --class lupWin 2>/dev/null); do
        [ "$w" = "$((icon))" ] && continue
        g=$(xdotool getwindowgeometry "$w" | awk '/Position/ {split($2,p,","); x=p[1]; y=p[2]} /Geometry/ {split($2,s,"x"); print x, y, s[1], s[2]}')
        # shellcheck disable=SC2086  # four numbers
        set -- $g
        if [ "${4:-0}" -gt 30 ] && [ "${3:-0}" -ne 161 ]; then echo "$g"; return 0; fi
    done
    return 1
}
wait_for menu_geometry || fail "no popup menu after a right click"
read -r mx my mw _ < <(menu_geometry)
xdotool mousemove $((mx + mw / 2)) $((my + 10)) click 1
wait_for settings_visible || fail "settings window did not open from the menu"
icon_hidden() { ! icon_in_panel; }
wait_for icon_hidden || fail "tray icon still there while the settings window is shown"

# A list with one birthday today arrives meanwhile: its receipt and its reminder wait.
printf 'Carla;%s;0;' "$(date -d '-30 years' +"$(locale d_fmt)")" >"$work/list"
"$lupsend" --host "127.0.0.1:$port" --code "$code" "$work/list" >"$work/send.out" 2>"$work/send.err" ||
    fail "lup-send exited $?: $(cat "$work/send.err")"
sleep 2
balloon >/dev/null && fail "a balloon was shown while the icon was hidden"
pass "a list arrived while the settings window was open; nothing shown yet"

# The store button sends the window back to the tray (and rescans, so Carla is due once more):
# the receipt's balloon and Carla's follow, each once.
win=$(xdotool search --onlyvisible --name '^Wiegenfestwecker$' | head -n1)
read -r wx wy < <(xdotool getwindowgeometry "$win" | awk '/Position/ {split($2,p,","); print p[1], p[2]}')
xdotool mousemove $((wx + 80)) $((wy + 188)) click 1
wait_for icon_in_panel || fail "tray icon not back after storing"
shown=$(click_through 2)
[ "$shown" -eq 2 ] || fail "after the settings window closed: $shown balloons, expected the receipt's and Carla's"
pass "after the settings window closed: the receipt's balloon and Carla's, once each"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
pass "SIGTERM: exit 0"
e2e_note_log
echo "PASS"
