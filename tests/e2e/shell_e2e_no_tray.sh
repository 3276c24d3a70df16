#!/usr/bin/env bash
# End-to-end check of lupWin on a desktop without a tray (scripts/with-desktop --no-tray): it still
# reminds, and starting it again is how the user reaches the settings window.
#   shell_e2e_no_tray.sh LUPWIN PREPARE
set -uo pipefail
lupwin=$1 prepare=$2

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-e2e
export LUP_TRACE_STARTUP=1
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"

e2e_start_notify_monitor

e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
wait_for notified Alpha || fail "no notification without a tray"
pass "reminds without a tray"

settings_visible && fail "settings window visible at start"
second_out=$("$lupwin" 2>/dev/null) || fail "second start failed"
[ "$second_out" = "lupWin: already running; its settings window is opening" ] || fail "second start printed '$second_out'"
wait_for settings_visible || fail "second start did not open the settings window"
pass "a second start opens the settings window"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
pass "SIGTERM ends it with status 0"

# SIGTERM while start-up shows an error box (a birthday that is no date) still ends it.
"$prepare" exec "$db" "INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Delta', 'kein Datum', 0)" ||
    fail "could not add the bad row"
LUP_AUTOCLOSE_MESSAGES=0 e2e_start_lupwin "$lupwin"
box_shown() { grep -q "ist kein gültiges Datum" "$work/err"; }
wait_for box_shown || fail "no error box for the bad row"
kill -TERM "$app"
ended() { ! kill -0 "$app" 2>/dev/null; }
wait_for ended || fail "SIGTERM did not end lupWin while its error box was open"
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM with an error box open"
pass "SIGTERM with an error box open ends it with status 0"
echo "PASS"
