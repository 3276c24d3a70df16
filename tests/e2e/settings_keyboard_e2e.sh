#!/usr/bin/env bash
# The settings window driven with the keyboard alone (xdotool key) on the real lupWin, run inside
# scripts/with-desktop: the window is opened by a second start, Tab moves between the controls,
# Down picks a lead time, Enter on the focused store button stores, Escape sends the window back to
# the tray with the choice not stored; a typed value that is not offered is refused with a message
# naming the list, one that is offered is taken. What counts is what the database file holds.
#   settings_keyboard_e2e.sh LUPWIN PREPARE
set -uo pipefail
lupwin=$1 prepare=$2

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-keyboard
export LUP_TRACE_STARTUP=1
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"

e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"

settings_window() { xdotool search --onlyvisible --name '^Wiegenfestwecker$' | head -n1 | grep .; }
settings_hidden() { ! settings_visible; }
reminder2() { "$prepare" value "$db" "SELECT Reminder2 FROM Data"; }
# Whether the X input focus is on window $1. Without a window manager lupWin gives its window the
# focus itself once the window is mapped; keys sent before that reach a window Qt does not hold
# active, so the focus moves inside it without focus events, and a field left that way is never
# checked.
has_focus() { [ "$(xdotool getwindowfocus -f)" = "$1" ]; }
# Opens the settings window by a second start (a keyboard route where there is no tray menu), puts
# the pointer on it and returns once the window holds the keyboard focus.
open_settings() {
    "$lupwin" >/dev/null 2>&1 || fail "second start failed"
    wait_for settings_window || fail "the settings window did not open"
    local w X Y WIDTH HEIGHT
    w=$(settings_window)
    eval "$(xdotool getwindowgeometry --shell "$w")"
    xdotool mousemove $((X + WIDTH - 4)) $((Y + HEIGHT - 4))
    wait_for has_focus "$w" || fail "the settings window did not take the keyboard focus (focus on $(xdotool getwindowfocus -f))"
}

[ "$(reminder2)" = "0" ] || fail "Reminder2 prepared as '$(reminder2)', expected 0"
open_settings
# Focus starts on the language list; the tab order is language, store, check box, lead times.
xdotool key Tab Tab Tab Down
xdotool key shift+Tab shift+Tab Return
wait_for settings_hidden || fail "Enter on the focused store button did not store (window still shown)"
[ "$(reminder2)" = "2" ] || fail "after Down and Enter on the store button Reminder2 holds '$(reminder2)', expected 2"
pass "Tab, Down, Shift+Tab, Enter on the store button: Reminder2 = 2 stored, window back in the tray"

open_settings
# The focus is where it was left: on the store button. Two lead times further, then Escape.
xdotool key Tab Tab Down Down
xdotool key Escape
wait_for settings_hidden || fail "Escape did not close the settings window"
kill -0 "$app" 2>/dev/null || fail "Escape ended lupWin"
[ "$(reminder2)" = "2" ] || fail "Escape stored Reminder2 = '$(reminder2)'"
pass "Escape closes the window, nothing stored, lupWin runs on"

# Reopened, the window shows the stored row again: storing at once keeps 2, not the discarded choice.
# The focus is still on the lead-time list it was left on.
open_settings
xdotool key shift+Tab shift+Tab Return
wait_for settings_hidden || fail "Enter on the store button after reopening did not store"
[ "$(reminder2)" = "2" ] || fail "the choice discarded by Escape came back: Reminder2 = '$(reminder2)'"
pass "after Escape the unstored choice is discarded: Enter stores Reminder2 = 2 again"

# Typed values. A refusal is a message box (here only logged) naming the list and the text; nothing
# is stored and the window stays open with the focus on that list.
column() { "$prepare" value "$db" "SELECT $1 FROM Data"; }
refused() { grep -F "„$1“ ist in der Liste „$2“ nicht wählbar" "$work/err" >/dev/null; }
# The focus is on the store button. To lead time 1, type 12, back to the store button, Enter.
open_settings
xdotool key Tab Tab ctrl+a
xdotool type 12
xdotool key shift+Tab shift+Tab Return
wait_for refused 12 "Weitere Erinnerung 1, Tage vorher" || fail "typing 12 into lead time 1 was not refused by name"
settings_visible || fail "the window went to the tray although 12 was refused"
[ "$(column Reminder2)" = "2" ] || fail "12 typed was stored as Reminder2 = '$(column Reminder2)'"
# The refused list has the focus, its text selected: typing replaces it.
xdotool type 5
xdotool key shift+Tab shift+Tab Return
wait_for settings_hidden || fail "5 typed into lead time 1 was not stored"
[ "$(column Reminder2)" = "5" ] || fail "5 typed was stored as Reminder2 = '$(column Reminder2)'"
pass "12 typed into lead time 1 refused by name, window open, nothing stored; 5 typed is stored"

open_settings
xdotool key Tab Tab Tab ctrl+a
xdotool type abc
xdotool key shift+Tab shift+Tab shift+Tab Return
wait_for refused abc "Weitere Erinnerung 2, Tage vorher" || fail "typing abc into lead time 2 was not refused by name"
[ "$(column Reminder3)" = "0" ] || fail "abc typed was stored as Reminder3 = '$(column Reminder3)'"
xdotool key Escape
wait_for settings_hidden || fail "Escape did not close the window after a refusal"
open_settings
xdotool key Tab ctrl+a
xdotool type 60
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab Return
wait_for refused 60 "Weitere Erinnerung 3, Tage vorher" || fail "typing 60 into lead time 3 was not refused by name"
[ "$(column Reminder4)" = "0" ] || fail "60 typed was stored as Reminder4 = '$(column Reminder4)'"
xdotool type 14
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab Return
wait_for settings_hidden || fail "14 typed into lead time 3 was not stored"
[ "$(column Reminder4)" = "14" ] && [ "$(column Reminder3)" = "0" ] && [ "$(column Reminder2)" = "5" ] ||
    fail "stored $(column Reminder2)/$(column Reminder3)/$(column Reminder4), expected 5/0/14"
pass "abc and 60 refused by name, nothing stored; 14 typed into lead time 3 is stored"

# The language list refuses a code it does not offer as soon as the field is left.
open_settings
xdotool key shift+Tab ctrl+a
xdotool type 999
xdotool key Tab
wait_for refused 999 "Sprache" || fail "typing 999 into the language list was not refused by name"
[ "$(column Language)" = "DE" ] || fail "999 typed changed Language to '$(column Language)'"
pass "999 typed into the language list is refused by name; Language stays DE"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
e2e_note_log
echo "PASS"
