#!/usr/bin/env bash
# Fault run: lupWin is killed (SIGKILL) at several moments while it imports a large list sent by
# lup-send. After each kill the file passes integrity_check and holds either the old list or the new
# one, never a mix, and lupWin starts again cleanly on it.
#   killed_import.sh LUPWIN LUP_SEND FAULTS_DB PREPARE     (inside scripts/with-desktop)
set -uo pipefail
lupwin=$1 lupsend=$2 faults_db=$3 prepare=$4
persons=${LUP_FAULTS_PERSONS:-20000}

# shellcheck source=../e2e/e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/e2e_lib.sh"
e2e_init lup-faults-kill
export LUP_TRACE_STARTUP=1
code=271828
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"

# Birthdays far from today, so that no list makes a flood of notifications.
date_text=$(date -d '+100 days -30 years' +"$(locale d_fmt)")
"$faults_db" list 5 "Alt " "$date_text" >"$work/old.txt"
"$faults_db" list "$persons" "Neu " "$date_text" >"$work/new.txt"

send_list() { "$lupsend" --host "127.0.0.1:$port" --code "$code" "$1" >"$work/send.out" 2>"$work/send.err"; }
start() {
    e2e_start_lupwin "$lupwin"
    wait_for started || fail "start-up did not finish"
    listening() { ss -Hltn "sport = :$port" | grep -q LISTEN; }
    wait_for listening || fail "nothing listens on port $port"
}
digest() { "$faults_db" check "$db" | sed -n 's/.*digest=//p'; }

start
send_list "$work/new.txt" || fail "the large list was not applied: $(cat "$work/send.err")"
new_digest=$(digest)
send_list "$work/old.txt" || fail "the old list was not applied: $(cat "$work/send.err")"
old_digest=$(digest)
start_ms=$(date +%s%3N)
send_list "$work/new.txt" || fail "the large list was not applied again"
import_ms=$(($(date +%s%3N) - start_ms))
send_list "$work/old.txt" || fail "the old list was not applied again"
[ "$old_digest" = "$(digest)" ] || fail "the same list gave another digest"
e2e_stop_lupwin
pass "a list of $persons persons takes $import_ms ms from lup-send's start to its answer"

kills=0 mid=0 olds=0 news=0
for percent in 5 25 45 65 85 105; do
    start
    send_list "$work/new.txt" &
    sender=$!
    sleep "$(awk -v ms="$import_ms" -v p="$percent" 'BEGIN { printf "%.3f", ms * p / 100000 }')"
    kill -KILL "$app"
    wait "$app" 2>/dev/null
    app=""
    wait "$sender"
    kills=$((kills + 1))
    journal=no
    [ -e "$db-journal" ] && journal=yes && mid=$((mid + 1))
    result=$("$faults_db" check "$db") || fail "the file cannot be checked after the kill at $percent %"
    case "$result" in integrity=ok\ *) ;; *) fail "integrity_check after the kill at $percent %: $result" ;; esac
    d=${result##*digest=}
    if [ "$d" = "$old_digest" ]; then held=old; olds=$((olds + 1))
    elif [ "$d" = "$new_digest" ]; then held=new; news=$((news + 1))
    else fail "after the kill at $percent % the list is neither the old nor the new one: $result"; fi
    start
    sleep 1
    kill -0 "$app" 2>/dev/null || fail "lupWin did not keep running after the restart"
    grep -q '^lupWin: ' "$work/err" && fail "the restart after the kill at $percent % reported: $(grep '^lupWin: ' "$work/err")"
    [ "$held" = new ] && { send_list "$work/old.txt" || fail "the old list was not applied after the restart"; }
    e2e_stop_lupwin
    pass "killed at $percent % of an import: journal left: $journal; integrity ok; holds the $held list; clean restart"
done
[ "$mid" -gt 0 ] || echo "note: no kill left a journal behind (no kill landed inside the transaction)"
pass "$kills kills: $olds left the old list, $news the new one, $mid inside the transaction"
echo "PASS"
