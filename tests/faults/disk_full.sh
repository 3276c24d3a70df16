#!/usr/bin/env bash
# Fault run on a full disk (a small tmpfs holds lupWin's data folder): a first start that cannot make
# its database tries again by itself and opens once there is room; a list received while the disk is
# full is rejected, the previous list kept, and the desktop user is told why. Needs the right to
# mount a tmpfs (root); otherwise it is skipped with a message.
#   disk_full.sh LUPWIN LUP_SEND FAULTS_DB PREPARE     (inside scripts/with-desktop)
set -uo pipefail
lupwin=$1 lupsend=$2 faults_db=$3 prepare=$4

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
e2e_init lup-faults-full
if ! mount -t tmpfs -o size=2m,mode=0700 lup-faults-full "$XDG_DATA_HOME" 2>"$work/mount.err"; then
    echo "SKIP: cannot mount a small tmpfs here, so a full disk cannot be made: $(cat "$work/mount.err")"
    exit 77
fi
trap 'umount "$XDG_DATA_HOME" 2>/dev/null; e2e_cleanup' EXIT
export LUP_TRACE_STARTUP=1
code=161803
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"
fmt=$(locale d_fmt)

fill_disk() { dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=1k >/dev/null 2>&1; sync; }
free_disk() { rm -f "$XDG_DATA_HOME/filler"; }
send_list() { "$lupsend" --host "127.0.0.1:$port" --code "$code" "$1" >"$work/send.out" 2>"$work/send.err"; }

# (a) The first start, with no room for the new database.
fill_disk
e2e_start_notify_monitor
e2e_start_lupwin "$lupwin"
told() { grep -q '^lupWin: .*von selbst erneut geöffnet' "$work/err" && grep -qi 'disk is full\|Speicherplatz\|no space' "$work/err"; }
wait_for told || fail "lupWin did not say that the disk is full"
wait_for started || fail "start-up did not finish"
[ -e "$db" ] && fail "a database file was left on the full disk"
free_disk
opened() { grep -q '^lupWin: the database opened on retry' "$work/err"; }
wait_for opened || fail "the database was not made once there was room"
pass "full at the first start: $(grep -m1 '^lupWin: ' "$work/err" | cut -c1-100)…; made by itself once there was room"

# (b) A list while the disk is full: rejected, the previous list kept, the user told.
printf 'Erste;%s;0;Zweite;%s;0;' "$(date -d '-30 years' +"$fmt")" "$(date -d '+50 days -20 years' +"$fmt")" >"$work/list1"
send_list "$work/list1" || fail "the first list was not applied: $(cat "$work/send.err")"
wait_for notified Erste || fail "no reminder for the first list"
before=$("$faults_db" check "$db")
"$faults_db" list 200 "Voll " "$(date -d '+20 days' +"$fmt")" >"$work/list2"
fill_disk
mark=$(wc -l <"$work/notify.log")
send_list "$work/list2" && fail "a list was applied on a full disk"
grep -q 'rejected\|abgelehnt\|could not be stored' "$work/send.err" || fail "lup-send did not report a rejection: $(cat "$work/send.err")"
told_user() { tail -n +"$((mark + 1))" "$work/notify.log" | grep -q 'Die empfangene Liste konnte nicht gespeichert werden: Datenträger voll'; }
wait_for told_user || fail "the desktop user was not told that the list could not be stored"
after=$("$faults_db" check "$db")
[ "$after" = "$before" ] || fail "the stored list changed on a full disk: $before -> $after"
pass "list on a full disk: lup-send: $(tail -n1 "$work/send.err"); the user was told; kept: $after"

free_disk
send_list "$work/list2" || fail "the list was not applied once there was room: $(cat "$work/send.err")"
"$faults_db" check "$db" | grep -q 'integrity=ok rows=200 ' || fail "the list sent after freeing room is not stored"
pass "applied once there was room again"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
echo "PASS"
