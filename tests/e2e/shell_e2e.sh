#!/usr/bin/env bash
# End-to-end check of the real lupWin, run inside scripts/with-desktop (Xvfb 1280x1024, private
# session bus, dunst, trayer). Everything is observed from outside the process: the tray icon under
# trayer's panel, the Notify calls on the bus, the menu and the settings window through X, the
# database file. Leaves a screenshot of the settings window as ARTEFACTS/e2e-settings.png. A list sent
# with lup-send is announced through dunst, not in a balloon of the tray.
#   shell_e2e.sh LUPWIN PREPARE ARTEFACTS LUP_SEND
set -uo pipefail
lupwin=$1 prepare=$2 artefacts=$3 lupsend=$4

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-e2e
e2e_require import:imagemagick
fail_details() {
    e2e_dump_lupwin
    echo "--- Notify calls"; grep -c 'member=Notify' "$work/notify.log" 2>/dev/null
}

port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"

e2e_start_notify_monitor
notify_count() { grep -c 'member=Notify' "$work/notify.log"; }

e2e_start_lupwin "$lupwin"

# The icon is embedded in trayer's panel.
e2e_find_panel
wait_for icon_in_panel || fail "tray icon not embedded"
icon=$(xwininfo -tree -id "$panel" | awk '/\("lupWin" "lupWin"\)/ {print $1; exit}')
pass "tray icon $icon embedded in the panel"

# The start-up scan's notifications reached the daemon: Alpha today, Beta tomorrow.
wait_for notified Alpha || fail "no notification for Alpha"
wait_for notified Beta || fail "no notification for Beta"
notified Gamma && fail "Gamma notified although no lead time is set"
pass "start-up notifications: $(notify_count)"

# No settings window at start.
settings_visible && fail "settings window visible at start"

# "X Y WIDTH HEIGHT" of a window.
window_geometry() {
    xdotool getwindowgeometry "$1" | awk '/Position/ {split($2,p,","); x=p[1]; y=p[2]} /Geometry/ {split($2,s,"x"); print x, y, s[1], s[2]}'
}

# Right click on the icon opens the menu; its first item opens the settings window.
xdotool mousemove --window "$icon" 5 5 click 3
menu_geometry() {
    local w g
    for w in $(xdotool search --onlyvisible --class lupWin 2>/dev/null); do
        [ "$w" = "$((icon))" ] && continue
        g=$(window_geometry "$w")
        set -- $g
        if [ "${4:-0}" -gt 30 ] && [ "${3:-0}" -ne 161 ]; then echo "$g"; return 0; fi
    done
    return 1
}
wait_for menu_geometry || fail "no popup menu after a right click"
read -r mx my mw mh < <(menu_geometry)
pass "menu opened at $mx,$my (${mw}x${mh})"
xdotool mousemove $((mx + mw / 2)) $((my + mh / 4)) click 1
wait_for settings_visible || fail "settings window did not open from the menu"
win=$(xdotool search --onlyvisible --name '^Wiegenfestwecker$' | head -n1)
read -r wx wy ww wh < <(window_geometry "$win")
# No window manager frames the window here, so its outer size is its client size.
[ "$wx" -eq $((1280 - ww)) ] && [ "$wy" -eq $((1024 - wh - 50)) ] || fail "settings window at $wx,$wy (${ww}x${wh})"
icon_in_panel && fail "tray icon still there while the settings window is shown"
pass "settings window at $wx,$wy (${ww}x${wh}), flush right, 50 px above the bottom"

sleep 0.5
import -window root -crop "${ww}x${wh}+${wx}+${wy}" "$artefacts/e2e-settings.png" || fail "screenshot failed"
pass "screenshot $artefacts/e2e-settings.png"

# Choose the second lead-time entry ("3" days) with the keyboard, then store.
xdotool mousemove $((wx + 20)) $((wy + 97)) click 1
sleep 0.3
xdotool key Down Down
sleep 0.3
before=$(notify_count)
xdotool mousemove $((wx + 80)) $((wy + 188)) click 1
settings_hidden() { ! settings_visible; }
wait_for settings_hidden || fail "store did not send the window back to the tray"
wait_for icon_in_panel || fail "tray icon not back after storing"
stored=$("$prepare" value "$db" "SELECT Reminder2 FROM Data")
[ "$stored" = "3" ] || fail "Reminder2 stored as '$stored', expected 3"
wait_for notified Gamma || fail "the rescan after storing did not notify Gamma"
[ "$(notify_count)" -gt "$before" ] || fail "no rescan after storing"
pass "store wrote Reminder2 = 3 and rescanned ($before -> $(notify_count) notifications)"

# A second start opens the running one's settings window and exits 0.
second_out=$("$lupwin" 2>"$work/err2")
second_status=$?
[ "$second_status" -eq 0 ] || fail "second start exited $second_status"
[ "$second_out" = "lupWin: already running; its settings window is opening" ] || fail "second start printed '$second_out'"
wait_for settings_visible || fail "second start did not open the settings window"
pass "second start: '$second_out', settings window shown"

# The language list, as the user picks from it: a click on its arrow drops it down, then the keyboard
# picks EN; again with the arrow, the mouse picks DE. Each pick is stored and the captions follow.
win=$(xdotool search --onlyvisible --name '^Wiegenfestwecker$' | head -n1)
read -r wx wy ww wh < <(window_geometry "$win")
language() { "$prepare" value "$db" "SELECT Language FROM Data"; }
language_is() { [ "$(language)" = "$1" ]; }
caption_is() { [ "$(xdotool getwindowname "$win")" = "$1" ]; }
# The dropped-down part of the list: a window of its own next to the settings window.
popup_geometry() {
    local w g
    for w in $(xdotool search --onlyvisible --class lupWin 2>/dev/null); do
        [ "$w" = "$win" ] && continue
        [ "$w" = "$((icon))" ] && continue
        g=$(window_geometry "$w")
        set -- $g
        if [ "${4:-0}" -gt 10 ]; then echo "$g"; return 0; fi
    done
    return 1
}
popup_closed() { ! popup_geometry; }
drop_language_list() {
    # The arrow is the right end of the list (left 96, width 49, top 8, height 21).
    xdotool mousemove $((wx + 96 + 49 - 6)) $((wy + 8 + 10)) click 1
    wait_for popup_geometry || fail "the language list did not drop down"
}
drop_language_list
xdotool key Down Return
wait_for popup_closed || fail "Enter did not close the language list"
wait_for language_is EN || fail "Down + Enter in the language list stored '$(language)', expected EN"
wait_for caption_is Natal-Alert || fail "caption '$(xdotool getwindowname "$win")' after picking EN"
pass "language picked with the keyboard: Data.Language = EN, caption 'Natal-Alert'"

drop_language_list
read -r px py pw ph < <(popup_geometry)
# DE is the first of the entries the current row lists.
entries=$("$prepare" value "$db" "SELECT LanguageSelection FROM Language WHERE Language = 'EN'" | tr ',' '\n' | wc -l)
xdotool mousemove $((px + pw / 2)) $((py + ph / (2 * entries))) sleep 0.2 click 1
wait_for popup_closed || fail "a click on DE did not close the language list"
wait_for language_is DE || fail "a click on DE stored '$(language)'"
wait_for caption_is Wiegenfestwecker || fail "caption '$(xdotool getwindowname "$win")' after picking DE"
pass "language picked with the mouse: Data.Language = DE, caption 'Wiegenfestwecker'"

# A new list: its notice goes to the notification daemon (as on every desktop), not to a balloon.
e2e_send_list_expect_notice "$lupsend" "$port"
pass "the notice of a new list went to dunst"

# SIGTERM ends it in order: exit 0, icon gone.
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
icon_in_panel && fail "tray icon still in the panel after SIGTERM"
pass "SIGTERM: exit 0, icon removed"
e2e_note_log
echo "PASS"
