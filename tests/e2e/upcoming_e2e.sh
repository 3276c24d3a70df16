#!/usr/bin/env bash
# End-to-end check of the window of the coming birthdays with the real lupWin, run inside
# scripts/with-desktop (Xvfb 1280x1024, private session bus, dunst, trayer): opened from the tray
# menu by a right click on the embedded icon, placed at the bottom right beside the settings
# window's place, closed with Escape, and opened again by a second start with --upcoming; with the
# settings window open too, the two do not overlap. Leaves ARTEFACTS/e2e-upcoming.png.
#   upcoming_e2e.sh LUPWIN PREPARE ARTEFACTS
set -uo pipefail
lupwin=$1 prepare=$2 artefacts=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-upcoming
export LUP_TRACE_STARTUP=1
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"

e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
e2e_find_panel
wait_for icon_in_panel || fail "tray icon not embedded"
icon=$(xwininfo -tree -id "$panel" | awk '/\("lupWin" "lupWin"\)/ {print $1; exit}')

upcoming_window() { xdotool search --onlyvisible --name '^Nächste Geburtstage$' | head -n1 | grep .; }
upcoming_hidden() { ! upcoming_window; }
geometry() {
    xdotool getwindowgeometry "$1" |
        awk '/Position/ {split($2,p,","); x=p[1]; y=p[2]} /Geometry/ {split($2,s,"x"); print x, y, s[1], s[2]}'
}
upcoming_window && fail "window of the coming birthdays visible at start"

# The tray menu: a right click on the icon, then its middle item of three.
xdotool mousemove --window "$icon" 5 5 click 3
menu_window() {
    local w
    for w in $(xdotool search --onlyvisible --class lupWin 2>/dev/null); do
        [ "$w" = "$((icon))" ] && continue
        set -- $(geometry "$w")
        if [ "${4:-0}" -gt 30 ]; then echo "$w"; return 0; fi
    done
    return 1
}
wait_for menu_window || fail "no popup menu after a right click"
read -r mx my mw mh < <(geometry "$(menu_window)")
xdotool mousemove $((mx + mw / 2)) $((my + mh / 2)) click 1
wait_for upcoming_window || fail "the menu's middle item did not open the window of the coming birthdays"
win=$(upcoming_window)
read -r wx wy ww wh < <(geometry "$win")
# No window manager frames the window here, so its outer size is its client size; the settings window
# (161 wide) has its place at the right edge.
[ "$wx" -eq $((1280 - 161 - ww)) ] && [ "$wy" -eq $((1024 - wh - 50)) ] || fail "window at $wx,$wy (${ww}x${wh})"
icon_in_panel || fail "the tray icon went away"
settings_visible && fail "the settings window opened instead"
pass "menu item opened the window at $wx,$wy (${ww}x${wh}), left of the settings window's place, 50 px above the bottom; icon stays"

sleep 0.5
import -window root -crop "${ww}x${wh}+${wx}+${wy}" "$artefacts/e2e-upcoming.png" || fail "screenshot failed"
pass "screenshot $artefacts/e2e-upcoming.png"

# Escape closes it (without a window manager the keyboard follows the pointer).
xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2))
sleep 0.2
xdotool key Escape
wait_for upcoming_hidden || fail "Escape did not close the window"
kill -0 "$app" 2>/dev/null || fail "closing the window ended lupWin"
pass "Escape closes it; lupWin runs on"

# A second start with --upcoming opens it in the running one.
second_out=$("$lupwin" --upcoming 2>"$work/err2")
second_status=$?
[ "$second_status" -eq 0 ] || fail "second start exited $second_status"
[ "$second_out" = "lupWin: already running; its window of the coming birthdays is opening" ] ||
    fail "second start printed '$second_out'"
wait_for upcoming_window || fail "second start with --upcoming did not open the window"
settings_visible && fail "second start with --upcoming opened the settings window"
pass "second start with --upcoming: '$second_out', window shown"

# Both windows open, whichever came first: their rectangles do not overlap.
"$lupwin" >/dev/null 2>&1 || fail "second start for the settings window failed"
wait_for settings_visible || fail "the settings window did not open"
overlap() {
    local a b
    read -r ax ay aw ah < <(geometry "$1")
    read -r bx by bw bh < <(geometry "$2")
    [ $((ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah)) -eq 1 ]
}
settings=$(xdotool search --onlyvisible --name '^Wiegenfestwecker$' | head -n1)
win=$(upcoming_window)
overlap "$win" "$settings" &&
    fail "the windows overlap: coming birthdays at $(geometry "$win"), settings at $(geometry "$settings")"
pass "both windows open without overlapping: coming birthdays at $(geometry "$win"), settings at $(geometry "$settings")"

# An option it does not know is refused.
"$lupwin" --no-such-option >/dev/null 2>"$work/err3"
unknown_status=$?
[ "$unknown_status" -eq 2 ] && grep -q "unknown option '--no-such-option'" "$work/err3" ||
    fail "unknown option: exit $unknown_status, stderr '$(cat "$work/err3")'"
pass "an unknown option exits 2 with a message"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
upcoming_window && fail "window still shown after SIGTERM"
pass "SIGTERM with the window open: exit 0"
e2e_note_log
echo "PASS"
