#!/usr/bin/env bash
# Fault run: the settings table Data without a row, then with NULL in its reminder columns. lupWin
# names the table at start and still announces today's birthday (the one tomorrow needs the
# settings and stays silent).
#   broken_data.sh LUPWIN LUP_SEND FAULTS_DB PREPARE     (inside scripts/with-desktop)
set -uo pipefail
lupwin=$1 prepare=$4

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
e2e_init lup-faults-data
export LUP_TRACE_STARTUP=1
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"
e2e_start_notify_monitor

for damage in "DELETE FROM Data" "INSERT INTO Data (_id, Language) VALUES (1, 'DE'); UPDATE Data SET Reminder1 = NULL"; do
    "$prepare" exec "$db" "$damage" || fail "could not damage Data: $damage"
    before=$(wc -l <"$work/notify.log")
    e2e_start_lupwin "$lupwin"
    wait_for started || fail "start-up did not finish ($damage)"
    told() { grep -q '^lupWin: .*Tabelle Data\|^lupWin: .*table Data' "$work/err"; }
    wait_for told || fail "nothing names the table Data ($damage)"
    new_notifications() { tail -n +"$((before + 1))" "$work/notify.log"; }
    today_told() { new_notifications | grep -q 'string "Alpha"'; }
    wait_for today_told || fail "today's birthday was not announced ($damage)"
    sleep 1 # the same scan would have sent Beta's right after
    new_notifications | grep -q 'string "Beta"' && fail "tomorrow's birthday was announced without a usable Data row"
    pass "$damage: $(grep -m1 'Data' "$work/err" | cut -c1-110)…; Alpha announced"
    e2e_stop_lupwin
    [ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM ($damage)"
done
echo "PASS"
