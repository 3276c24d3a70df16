#!/usr/bin/env bash
# Large lists from several companions at once against the real lupWin: four, then six real lup-send
# processes each send a 14 MB list at the same moment. The desktop imports one list at a time and
# pairs at most four companions at once; every lup-send it admitted must see its list applied (its
# wait for the reply covers the lists ahead of it), and every other one must be told that the desktop
# is busy. None may end with "no reply" or a timeout.
#   companion_large_lists_e2e.sh LUPWIN LUP_SEND PREPARE
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-large-e2e
e2e_companion_checks
export LUP_TRACE_STARTUP=1
unset LUP_PAIRING_CODE

code=042917
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"

# A list of about 14 MB: 520 000 persons, named after the sender so that the stored list tells whose it is.
make_list() {
    awk -v who="$1" 'BEGIN { for (i = 0; i < 520000; i++)
        printf "%s Person %06d;%02d.%02d.%d;0;", who, i, 1 + i % 28, 1 + i % 12, 1950 + i % 60 }' >"$work/list-$1"
}
for s in 1 2 3 4 5 6; do make_list "S$s"; done
size=$(stat -c %s "$work/list-S1")
[ "$size" -gt 13000000 ] && [ "$size" -lt 16000000 ] || fail "the lists are $size bytes, not about 14 MB"

e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
wait_for grep -q 'companion endpoint listening' "$work/err" || fail "the endpoint did not start"

# Starts senders $@ at once and waits for all; each one's status in $work/status-S<n>.
run_senders() {
    local pids=() s
    for s in "$@"; do
        ( "$lupsend" --host "127.0.0.1:$port" --code "$code" "$work/list-S$s" 2>"$work/err-S$s"
          echo $? >"$work/status-S$s" ) &
        pids+=($!)
    done
    wait "${pids[@]}"
}
# Checks the senders $@: applied (0) or told the desktop is busy (2, "too many paired connections").
# Prints how many were applied.
check_senders() {
    local s st applied=0
    for s in "$@"; do
        st=$(cat "$work/status-S$s")
        if [ "$st" -eq 0 ]; then
            applied=$((applied + 1))
        elif [ "$st" -eq 2 ] && grep -q 'too many paired connections' "$work/err-S$s"; then
            :
        else
            fail "sender S$s exited $st: $(tail -n2 "$work/err-S$s" | tr '\n' ' ')"
        fi
    done
    echo "$applied"
}
stored() { "$prepare" value "$db" "SELECT count(*) || ' ' || substr(min(Name), 1, 2) FROM Birthdays"; }

start=$SECONDS
run_senders 1 2 3 4
applied=$(check_senders 1 2 3 4) || { echo "$applied"; exit 1; }
[ "$applied" -eq 4 ] || fail "four senders at once: only $applied applied"
stored_now=$(stored)
[ "${stored_now% *}" -eq 520000 ] || fail "the stored list has ${stored_now% *} persons, not 520000"
pass "four 14 MB lists at once: all four applied in $((SECONDS - start)) s; the list stored last is ${stored_now#* }'s"

start=$SECONDS
run_senders 1 2 3 4 5 6
applied=$(check_senders 1 2 3 4 5 6) || { echo "$applied"; exit 1; }
[ "$applied" -ge 4 ] || fail "six senders at once: only $applied applied, the desktop admits four"
# A sender asks again a few times while the desktop is busy, so its notes may name the refusal even
# when its list was applied in the end: only those that gave up count as told busy.
busy=0
for s in 1 2 3 4 5 6; do
    [ "$(cat "$work/status-S$s")" -eq 2 ] && busy=$((busy + 1))
done
[ $((applied + busy)) -eq 6 ] || fail "six senders: $applied applied and $busy told busy"
pass "six 14 MB lists at once: $applied applied, $busy told the desktop is busy, in $((SECONDS - start)) s"

kill -0 "$app" 2>/dev/null || fail "lupWin is no longer running"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
echo "PASS"
