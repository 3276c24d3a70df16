#!/usr/bin/env bash
# Fault run: a database made when only German and English had rows, as lupWin starts. (a) It gains
# the other languages' rows; its own rows, the chosen language and the lead times stay as they were,
# and lupWin reminds in the chosen language; its settings window offers the new languages, although
# the old rows list only DE,EN. (b) Another process holds an exclusive lock at start:
# lupWin says the database is locked and keeps running; once the lock is gone, its next attempt opens
# the database, adds the rows and reminds. A read-only database: readonly.sh.
#   language_rows.sh LUPWIN LUP_SEND FAULTS_DB PREPARE     (inside scripts/with-desktop)
set -uo pipefail
lupwin=$1 faults_db=$3 prepare=$4

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
# shellcheck source=faults_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/faults_lib.sh"
e2e_init lup-faults-language-rows
e2e_companion_checks
export LUP_TRACE_STARTUP=1
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 271828 "$port"
e2e_start_notify_monitor
today=$(date +%F)

# The rows and settings of a database of the two-language days, with one text the user changed.
old_database() {
    rm -f "$db"
    "$prepare" create "$db" || fail "could not prepare the database"
    "$prepare" exec "$db" "DELETE FROM Language WHERE Language NOT IN ('DE', 'EN');
        UPDATE Language SET LanguageSelection = 'DE,EN';
        UPDATE Language SET Message1 = 'is celebrating and turns' WHERE Language = 'EN';
        UPDATE Data SET Language = 'EN', Reminder2 = 5;" || fail "could not make the database old"
}
kept() { "$prepare" value "$db" "SELECT group_concat(r, char(10)) FROM (SELECT quote(_id) || quote(Language) || quote(LanguageSelection) || quote(Message1) || quote(Message8) AS r FROM Language WHERE _id <= 2 UNION ALL SELECT quote(Language) || quote(Reminder1) || quote(Reminder2) FROM Data)"; }
codes() { "$prepare" value "$db" "SELECT group_concat(Language, ',') FROM (SELECT Language FROM Language ORDER BY _id)"; }
all_codes=DE,EN,FR,ES,IT,NL,PL,PT,JA,ZH
reminded_in_english() { notified_since "$mark" Alpha | grep -qx 'Alpha | is celebrating and turns 40'; }

# (a) Writable: the rows are added at start.
old_database
before=$(kept)
mark=$(notify_mark)
e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
wait_for reminded_in_english || fail "no reminder in the chosen language with the user's own text"
[ "$(codes)" = "$all_codes" ] || fail "the rows are $(codes), not $all_codes"
[ "$(kept)" = "$before" ] || fail "rows or settings the file had changed:
$(kept)
instead of
$before"
grep -q "^lupWin: Language rows added to .*lup.db: FR, ES, IT, NL, PL, PT, JA, ZH$" "$work/err" ||
    fail "the added rows were not logged"
pass "an old database gained $(codes) and kept its own rows and settings; reminded: $(notified_since "$mark" Alpha)"

# Its old rows list only DE,EN; the window offers every row's code all the same. Opened by a second
# start, FR is picked through the language list's popup with the mouse: stored, and the window's
# caption speaks French.
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n1 | grep .; }
"$lupwin" >/dev/null 2>&1 || fail "second start failed"
wait_for window_named Natal-Alert || fail "the settings window did not open under its English caption"
win=$(window_named Natal-Alert)
eval "$(xdotool getwindowgeometry --shell "$win")"
# The language list sits at (96, 8), 49 x 21 px, in the window: its arrow at the right end.
xdotool mousemove $((X + 96 + 49 - 6)) $((Y + 8 + 10)) click 1
# The popup: the other window of lupWin that is shown, its entries one below the other (ten of
# them, when every row is offered; more than 60 px high, which a list of DE and EN is not).
popup() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
        [ "$id" = "$win" ] && continue
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$HEIGHT" -gt 60 ] && { echo "$id"; return 0; }
    done
    return 1
}
wait_for popup || fail "the language list did not drop down, or with a few entries only (not every row)"
eval "$(xdotool getwindowgeometry --shell "$(popup)")"
entries=10
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 5 / (2 * entries))) click 1 # the third entry
stored_fr() { [ "$("$prepare" value "$db" "SELECT Language FROM Data")" = FR ]; }
wait_for stored_fr || fail "picking the third entry stored '$("$prepare" value "$db" "SELECT Language FROM Data")', not FR"
wait_for window_named "Alerte anniversaires" || fail "the window's caption did not turn French: $(xdotool getwindowname "$win")"
pass "the old rows' DE,EN list offered every row: FR picked through the popup, stored, caption '$(xdotool getwindowname "$win")'"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"

# (b) Locked at start, released later.
old_database
before=$(kept)
fault_take_lock
mark=$(notify_mark)
e2e_start_lupwin "$lupwin" 7>&-
told() { grep -q '^lupWin: database is locked' "$work/err"; }
wait_for told || fail "lupWin did not say that the database is locked"
wait_for started || fail "start-up did not finish while the database was locked"
grep -q "^lupWin: Language rows of newer languages not added to .*lup.db: database is locked" "$work/err" ||
    fail "the rows that could not be added were not logged"
fault_release_lock
wait_for reminded_in_english || fail "no reminder after the lock was released"
[ "$(codes)" = "$all_codes" ] || fail "the retry did not add the rows: $(codes)"
[ "$(kept)" = "$before" ] || fail "rows or settings the file had changed after the lock"
pass "locked at start: lupWin kept running, and its retry added the rows and reminded"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
e2e_note_log
echo "PASS"
