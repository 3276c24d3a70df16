#!/usr/bin/env bash
# End-to-end check of how a birthday reaches the person, with the real lupWin under libfaketime (its
# clock only) on a private desktop (scripts/with-desktop --no-notifications: Xvfb, session bus,
# trayer) and a real dunst of the test's own whose timeout is 3 s. A first start ever on Friday
# 2026-12-11 announces nothing belated; a start on Monday 2026-12-14 announces Saturday's and
# Sunday's birthdays as belated, today's notification stays displayed long after dunst's timeout while
# tomorrow's expires; a second start that Monday announces nothing belated, and dunst's default action
# on today's notification (dunstctl action) opens the window of the coming birthdays.
#   reminders_faketime_e2e.sh LUPWIN PREPARE
set -uo pipefail
lupwin=$1 prepare=$2

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-reach
e2e_require dunst dunstctl:dunst
export LUP_TRACE_STARTUP=1
locale -a 2>/dev/null | grep -qx 'de_DE.utf8' || fail "the locale de_DE.UTF-8 is missing (scripts/install-deps generates it)"
export LC_ALL=de_DE.UTF-8
faketime_lib=$(find /usr/lib/*/faketime -name 'libfaketime.so.1' 2>/dev/null | head -n1)
[ -n "$faketime_lib" ] || fail "missing on this machine: libfaketime (package faketime); scripts/install-deps installs it"
dunst_pid=""
fail_details() {
    e2e_dump_lupwin
    echo "--- Notify calls (title | body | icon | actions | expire)"; calls 2>/dev/null
    echo "--- dunst"; tail -n 20 "$work/dunst.log" 2>/dev/null
}
trap '[ -n "$dunst_pid" ] && kill "$dunst_pid" 2>/dev/null; e2e_cleanup' EXIT

# dunst with a short timeout, never held back by an idle user (Xvfb has no input at all).
cat >"$work/dunstrc" <<'CONF'
[global]
    idle_threshold = 0
[urgency_low]
    timeout = 3
[urgency_normal]
    timeout = 3
[urgency_critical]
    timeout = 3
CONF
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
dunst_pid=$!
service_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q 'boolean true'
}
wait_for service_owned || fail "dunst did not start"

# Every Notify call as "title | body | icon | actions | expire_timeout".
calls() {
    awk '/member=Notify/ { n = 0; actions = ""; next }
         /^   [a-z]/ { n++; s = $0; sub(/^   [a-z0-9]+ /, "", s); gsub(/^"|"$/, "", s)
                      if (n == 3) icon = s
                      if (n == 4) title = s
                      if (n == 5) body = s
                      if (n == 8) print title " | " body " | " icon " | " actions " | " s
                      next }
         /^      string "/ && n == 6 { s = $0; sub(/^      string "/, "", s); sub(/"$/, "", s)
                                      actions = actions (actions == "" ? "" : ",") s }' "$work/notify.log"
}
mark() { calls | wc -l; }
since() { calls | tail -n +$(($1 + 1)); }
in_history() { dunstctl history | tr -d ' \t\n' | grep -q "\"summary\":{\"type\":\"s\",\"data\":\"$1\"}"; }
displayed() { dunstctl count displayed; }

port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"
# Thursday before the last scan, Friday (the last scan's day), Saturday and Sunday (skipped), Monday
# (today), Tuesday (tomorrow). Reminder1 is on.
"$prepare" exec "$db" "DELETE FROM Birthdays; UPDATE Data SET Reminder1 = 1;
    INSERT INTO Birthdays (Name, Birthday, NoYear) VALUES ('Doris', '10.12.1990', 0), ('Frieda', '11.12.1980', 0),
    ('Sabine', '12.12.1980', 0), ('Sonja', '13.12.1975', 1), ('Alpha', '14.12.1986', 0), ('Beta', '15.12.1996', 0);" ||
    fail "could not fill the list"
export XDG_STATE_HOME="$work/state"
last_scan="$XDG_STATE_HOME/Tar!velin/last-scan"
e2e_start_notify_monitor

# lupWin alone runs on the faked clock, starting at the given local time.
start_on() {
    LD_PRELOAD="$faketime_lib" FAKETIME="@$1" "$lupwin" >"$work/out" 2>"$work/err" &
    app=$!
    wait_for started || fail "start-up on $1 did not finish"
}

# (1) A first start ever, on Friday: Frieda today, Sabine tomorrow, nothing belated (not Doris).
m=$(mark)
start_on "2026-12-11 10:00:00"
wait_for eval 'since $m | grep -q "^Sabine | "' || fail "Friday: no notification for Sabine (tomorrow)"
since "$m" | grep -q "hatte am" && fail "Friday, a first start ever: belated notices: $(since "$m" | grep "hatte am")"
[ "$(cat "$last_scan" 2>/dev/null)" = "2026-12-11" ] || fail "Friday: the last scan's day reads '$(cat "$last_scan" 2>/dev/null)'"
pass "Friday, a first start ever: $(since "$m" | cut -d'|' -f1,2 | paste -sd ';'), nothing belated; last scan 2026-12-11 kept"
e2e_stop_lupwin
dunstctl close-all

# (2) Monday: Saturday's and Sunday's birthdays belated, once each; Doris and Frieda not.
m=$(mark)
start_on "2026-12-14 08:00:00"
wait_for eval 'since $m | grep -q "^Beta | "' || fail "Monday: no notification for Beta (tomorrow)"
wait_for eval '[ "$(since $m | grep -c "hatte am")" -ge 2 ]' || fail "Monday: the belated notices did not come"
[ "$(since "$m" | grep -c '^Sabine | hatte am Samstag Geburtstag und wurde 46 | ')" -eq 1 ] ||
    fail "Monday: Sabine's belated notice is not there once"
[ "$(since "$m" | grep -c '^Sonja | hatte am Sonntag Geburtstag | ')" -eq 1 ] ||
    fail "Monday: Sonja's belated notice is not there once"
since "$m" | grep -E '^(Doris|Frieda) ' && fail "Monday: a day the Friday scan covered was announced"
alpha=$(since "$m" | grep '^Alpha | ')
beta=$(since "$m" | grep '^Beta | ')
[ "$alpha" = "Alpha | hat heute Geburtstag und wird 40 | lupWin | default,Nächste Geburtstage | 0" ] || fail "Monday: today's call: $alpha"
[ "$beta" = "Beta | hat morgen Geburtstag und wird 30 | lupWin | default,Nächste Geburtstage | -1" ] || fail "Monday: tomorrow's call: $beta"
# The icon is not installed here: dunst shows it from the pixels sent along, and finds it.
grep "No icon found in path: 'lupWin'" "$work/dunst.log" && fail "dunst did not find lupWin's icon"
pass "Monday: belated $(since "$m" | grep 'hatte am' | cut -d'|' -f1,2 | paste -sd ';'); today expire 0, tomorrow -1, icon lupWin (found), default action"

# Tomorrow's expires after dunst's 3 s; today's and the belated ones are still displayed twice as
# long after they were sent.
sent=$SECONDS
wait_for in_history Beta || fail "tomorrow's notification did not expire"
while [ $((SECONDS - sent)) -lt 7 ]; do sleep 0.5; done
in_history Alpha && fail "today's notification expired"
[ "$(displayed)" -eq 3 ] || fail "$(displayed) notifications displayed after 7 s, expected Alpha, Sabine and Sonja"
pass "after $((SECONDS - sent)) s (dunst's timeout 3 s): Beta expired, Alpha and the belated ones displayed"
[ "$(cat "$last_scan")" = "2026-12-14" ] || fail "Monday: the last scan's day reads '$(cat "$last_scan")'"
e2e_stop_lupwin
dunstctl close-all

# (3) A second start that Monday: today and tomorrow again, nothing belated.
m=$(mark)
start_on "2026-12-14 09:00:00"
wait_for eval 'since $m | grep -q "^Beta | "' || fail "second start: no notification for Beta"
since "$m" | grep -q "hatte am" && fail "second start on Monday: belated again: $(since "$m" | grep "hatte am")"
pass "second start on Monday: $(since "$m" | cut -d'|' -f1,2 | paste -sd ';'), nothing belated"

# dunst's default action on today's notification, once it is the only one displayed.
one_displayed() { [ "$(displayed)" -eq 1 ]; }
wait_for one_displayed || fail "$(displayed) notifications displayed, expected Alpha alone"
upcoming_window() { xdotool search --onlyvisible --name '^Nächste Geburtstage$' | head -n1 | grep .; }
upcoming_window && fail "the window of the coming birthdays is open before the click"
dunstctl action 0
wait_for upcoming_window || fail "dunstctl action on today's notification did not open the window of the coming birthdays"
pass "dunstctl action on Alpha's notification opened the window of the coming birthdays ($(upcoming_window))"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
e2e_note_log
echo "PASS"
