#!/usr/bin/env bash
# Fault run: another process holds an exclusive lock on the database, longer than lupWin waits for
# it, while lupWin starts. lupWin says so once and keeps running. (a) Once the lock is gone, its next
# attempt (5 s later) opens the database and it reminds. (b) Held past that attempt, the lock is let
# go and a list is sent at once: the list makes lupWin try again at once, and it is applied.
#   startup_lock.sh LUPWIN LUP_SEND FAULTS_DB PREPARE     (inside scripts/with-desktop)
set -uo pipefail
lupwin=$1 lupsend=$2 faults_db=$3 prepare=$4

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
# shellcheck source=faults_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/faults_lib.sh"
e2e_init lup-faults-lock
export LUP_TRACE_STARTUP=1
code=315731
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"
"$prepare" create "$db" || fail "could not prepare the database"
e2e_start_notify_monitor

told() { grep -q '^lupWin: database is locked: .*lup.db.*von selbst erneut geöffnet' "$work/err"; }
attempts() { grep -c '^lupWin: database is locked' "$work/err"; }
new_notifications() { tail -n +"$((mark + 1))" "$work/notify.log"; }
reminded() { new_notifications | grep -q "string \"$1\""; }

# (a) Released before the first attempt: the timer opens it.
fault_take_lock
mark=$(wc -l <"$work/notify.log")
e2e_start_lupwin "$lupwin" 7>&-
wait_for told || fail "lupWin did not say that the database is locked and will be tried again"
wait_for started || fail "start-up did not finish"
reminded Alpha && fail "a reminder came while the database was locked"
fault_release_lock
released_at=$SECONDS
wait_for reminded Alpha || fail "no reminder after the lock was released"
grep -q '^lupWin: the database opened on retry 1 ' "$work/err" || fail "the later opening was not logged"
pass "locked at start (told: $(grep -m1 '^lupWin: database is locked' "$work/err" | cut -c1-60)…); opened by itself $((SECONDS - released_at)) s after the lock went, and reminded"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"

# (b) Held past the first attempt; then a list arrives.
fault_take_lock
mark=$(wc -l <"$work/notify.log")
e2e_start_lupwin "$lupwin" 7>&-
wait_for told || fail "lupWin did not say that the database is locked (b)"
retried() { [ "$(attempts)" -ge 2 ]; }
wait_for retried || fail "no further attempt while the database stayed locked"
kill -0 "$app" 2>/dev/null || fail "lupWin ended while the database was locked"
reminded Alpha && fail "a reminder came while the database was locked (b)"
fault_release_lock
printf 'Nach Sperre;%s;0;' "$(date -d '-33 years' +"$(locale d_fmt)")" >"$work/list"
"$lupsend" --host "127.0.0.1:$port" --code "$code" "$work/list" >"$work/send.out" 2>"$work/send.err" ||
    fail "the list sent after the lock went was not applied: $(cat "$work/send.err")"
wait_for reminded "Nach Sperre" || fail "no reminder for the list sent after the lock"
grep -q '^lupWin: the database opened on retry 2 ' "$work/err" || fail "the list did not open the database at once"
pass "held past the first attempt ($(attempts) attempts); a list sent after it went opened the database at once and was applied"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
echo "PASS"
