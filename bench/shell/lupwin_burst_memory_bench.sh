#!/usr/bin/env bash
# lupWin's resident memory after a burst, against its own idle memory measured in the same run: a
# 13 MB list sent by the real lup-send, and a flood of 6 000 connections from 20 loopback addresses.
# For each, the resident set before (idle), right after and 30 s after; the goal is the 30 s figure
# within 1.5 x idle. After the list also against a lupWin started afresh on that list: what is over
# that is what the burst left behind. Needs a desktop (scripts/bench runs it in a private one) and
# python3. LUP_BENCH_SETTLE_SECONDS replaces the 30 s, LUP_BENCH_BURSTS="list" or "flood" runs one.
#   lupwin_burst_memory_bench.sh [LUPWIN LUP_SEND]    (the build's own when not given; other
#                                                    arguments, such as scripts/bench's, are ignored)
set -uo pipefail
lupwin=$<TARGET_FILE:lupWin> lupsend=$<TARGET_FILE:lup-send>
if [ $# -ge 2 ] && [ "${1#--}" = "$1" ]; then lupwin=$1 lupsend=$2; fi
after=${LUP_BENCH_SETTLE_SECONDS:-30} bursts=${LUP_BENCH_BURSTS:-list flood}

work=$(mktemp -d "${TMPDIR:-/tmp}/lup-burst-bench.XXXXXX")
app=""
cleanup() {
    [ -n "$app" ] && kill -TERM "$app" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
command -v python3 >/dev/null || { echo "report: lupWin memory after a burst: not measured (no python3)"; exit 0; }

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
export LUP_AUTOCLOSE_MESSAGES=1
# The lists are written as d.m.y, a German locale's short date format.
locale -a 2>/dev/null | grep -qx 'de_DE.utf8' || { echo "report: lupWin memory after a burst: not measured (no de_DE.UTF-8 locale)"; exit 0; }
export LC_ALL=de_DE.UTF-8
unset LUP_PAIRING_CODE LANGUAGE
conf_dir="$XDG_CONFIG_HOME/Tar!velin"
mkdir -p "$XDG_DATA_HOME" "$conf_dir"
code=042917

kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
wait_for() {
    local _
    for _ in $(seq 1 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Starts a fresh lupWin with an empty list, sends it a one-person list (pairing by the code, as a
# first companion does) and leaves it idle for 5 s.
start_lupwin() {
    rm -rf "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$conf_dir" && mkdir -p "$XDG_DATA_HOME" "$conf_dir"
    port=$(free_port)
    printf '[companion]\nPairingPassword=%s\nPort=%s\n' "$code" "$port" >"$conf_dir/lup.conf"
    chmod 0600 "$conf_dir/lup.conf"
    "$lupwin" >"$work/out" 2>"$work/err" &
    app=$!
    wait_for grep -q 'companion endpoint listening' "$work/err" || { echo "lupWin did not start"; cat "$work/err"; exit 1; }
    printf 'Anna;01.02.1980;0;' | "$lupsend" --host "127.0.0.1:$port" --code "$code" - 2>"$work/send.err" ||
        { echo "the first list was not sent: $(cat "$work/send.err")"; exit 1; }
    sleep 5
}
stop_lupwin() { kill -TERM "$app"; wait "$app"; app=""; }

# report MEASUREMENT MEASURED BASELINE GOAL NOTE: one row for scripts/bench (see bench/BenchReport.h).
report() {
    LC_ALL=C awk -v m="$1" -v a="$2" -v b="$3" -v g="$4" -v n="$5" 'BEGIN {
        r = a / b; printf "report: %s = %.3f (%d KiB / %d KiB)", m, r, a, b
        if (g > 0) printf "; goal at most %.2f: %s", g, (r <= g ? "met" : "NOT met")
        printf " [%s]\n", n }'
    [ -n "${LUP_BENCH_REPORT:-}" ] && printf '%s\t%s\t%s\tKiB\t%s\t%s\n' "$1" "$2" "$3" "$4" "$5" >>"$LUP_BENCH_REPORT"
    return 0
}

# A 13 MB list: 480 000 persons.
awk 'BEGIN { for (i = 0; i < 480000; i++)
    printf "Person %06d;%02d.%02d.%d;0;", i, 1 + i % 28, 1 + i % 12, 1950 + i % 60 }' >"$work/list"
list_mb=$(LC_ALL=C awk -v s="$(stat -c %s "$work/list")" 'BEGIN { printf "%.1f", s / 1e6 }')

if [ "${bursts#*list}" != "$bursts" ]; then
start_lupwin
idle=$(kib "$app" VmRSS)
t0=$SECONDS
"$lupsend" --host "127.0.0.1:$port" --code "$code" "$work/list" 2>"$work/send.err" ||
    { echo "the large list was not sent: $(cat "$work/send.err")"; exit 1; }
sent_s=$((SECONDS - t0))
right=$(kib "$app" VmRSS)
sleep "$after"
later=$(kib "$app" VmRSS) peak=$(kib "$app" VmHWM)
echo "list of $list_mb MB: idle $idle KiB, right after $right KiB, ${after} s after $later KiB, peak $peak KiB (sent in $sent_s s)"
stop_lupwin
# What holding that list costs by itself: a fresh lupWin started on it, idle for 5 s.
"$lupwin" >"$work/out" 2>"$work/err" &
app=$!
wait_for grep -q 'companion endpoint listening' "$work/err" || { echo "lupWin did not start again"; exit 1; }
sleep 5
holding=$(kib "$app" VmRSS)
echo "a fresh lupWin holding that list: $holding KiB"
stop_lupwin
report "lupWin resident memory ${after} s after a $list_mb MB list / idle before it" "$later" "$idle" 1.5 \
    "one run; right after $right KiB, peak $peak KiB"
report "lupWin resident memory ${after} s after a $list_mb MB list / a fresh lupWin holding that list" "$later" \
    "$holding" 1.1 "one run; the list's rows are held in memory by the cursor"
fi

cat >"$work/flood.py" <<'PY'
import socket, sys, time
port, total, seconds, hold = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
held, opened, end = [], 0, time.time() + seconds
while opened < total and time.time() < end:
    s = socket.socket()
    s.setblocking(False)
    s.bind(("127.0.0.%d" % (2 + opened % 20), 0))
    try:
        s.connect(("127.0.0.1", port))
    except (BlockingIOError, OSError):
        pass
    opened += 1
    if opened % 3 == 0:
        try:
            s.send(b"\x00\x00\x00\x12\x01\x01" + b"x" * 16)  # a version 1 Hello
        except OSError:
            pass
    held.append(s)
    if len(held) > hold:  # hold so many at a time, drop the oldest
        held.pop(0).close()
    if opened % 50 == 0:
        time.sleep(0.01)
for s in held:
    s.close()
print(opened)
PY
[ "${bursts#*flood}" != "$bursts" ] || exit 0
start_lupwin
idle=$(kib "$app" VmRSS)
python3 "$work/flood.py" "$port" 12000 60 4000 >"$work/flood.out" &
flood=$!
most=0
while kill -0 "$flood" 2>/dev/null; do
    n=$(find "/proc/$app/fd" -mindepth 1 2>/dev/null | wc -l)
    [ "$n" -gt "$most" ] && most=$n
    sleep 0.2
done
wait "$flood"
opened=$(cat "$work/flood.out")
right=$(kib "$app" VmRSS)
sleep "$after"
later=$(kib "$app" VmRSS) peak=$(kib "$app" VmHWM)
echo "flood of $opened connections (at most $most descriptors open in lupWin): idle $idle KiB, right after $right KiB, ${after} s after $later KiB, peak $peak KiB"
stop_lupwin
report "lupWin resident memory ${after} s after a flood of $opened connections / idle before it" "$later" "$idle" 1.5 \
    "one run; right after $right KiB, peak $peak KiB; at most $most descriptors open"
