#!/usr/bin/env bash
# A connection flood against the real lupWin while it may open only 64 descriptors: strangers on
# twenty loopback addresses open, hold and drop connections as fast as they can (bounded: 6000
# connections, 40 s), and meanwhile the real lup-send, bonded before, sends its list. It must be
# applied; lupWin must never run out of descriptors nor lose its bond file to the flood.
#   companion_flood_e2e.sh LUPWIN LUP_SEND PREPARE
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-flood-e2e
e2e_require python3
e2e_companion_checks
unset LUP_PAIRING_CODE

code=042917
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"

e2e_start_notify_monitor
( ulimit -n 64 && exec "$lupwin" ) >"$work/out" 2>"$work/err" &
app=$!
wait_for grep -q 'companion endpoint listening' "$work/err" || fail "the endpoint did not start"
[ "$(awk '/^Max open files/ {print $4}' "/proc/$app/limits")" = 64 ] || fail "lupWin does not run with 64 descriptors"
pass "lupWin runs with at most 64 descriptors, $(find "/proc/$app/fd" -mindepth 1 | wc -l) open"

printf 'Anna;01.02.1980;0;' | LUP_PAIRING_CODE=$code "$lupsend" --host "127.0.0.1:$port" - 2>"$work/send.err"
send_status=$?
[ "$send_status" -eq 0 ] || fail "the first pairing failed"
pass "paired by the code, bond kept: $(tail -n1 "$work/send.err")"

cat >"$work/flood.py" <<'PY'
import socket, sys, time
port, total, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
held, opened, refused, end = [], 0, 0, time.time() + seconds
while opened < total and time.time() < end:
    s = socket.socket()
    s.setblocking(False)
    s.bind(("127.0.0.%d" % (2 + opened % 20), 0))
    try:
        s.connect(("127.0.0.1", port))
    except BlockingIOError:
        pass
    except OSError:
        refused += 1
    opened += 1
    if opened % 3 == 0:
        try:
            s.send(b"\x00\x00\x00\x12\x01\x01" + b"x" * 16)  # a version 1 Hello
        except OSError:
            pass
    held.append(s)
    if len(held) > 300:  # hold up to 300 at a time, drop the oldest
        held.pop(0).close()
    if opened % 50 == 0:
        time.sleep(0.01)
print("opened %d connections, %d refused at once" % (opened, refused))
PY
python3 "$work/flood.py" "$port" 6000 40 >"$work/flood.out" 2>&1 &
flood=$!

most=0
fds() { find "/proc/$app/fd" -mindepth 1 2>/dev/null | wc -l; }
sleep 2
printf 'Bert;02.03.1981;0;' | "$lupsend" --host "127.0.0.1:$port" - 2>"$work/send.err" &
sender=$!
while kill -0 "$flood" 2>/dev/null || kill -0 "$sender" 2>/dev/null; do
    n=$(fds)
    [ "$n" -gt "$most" ] && most=$n
    sleep 0.1
done
wait "$sender"
send_status=$?
wait "$flood"
[ "$send_status" -eq 0 ] || fail "the bonded lup-send was not served during the flood (exit $send_status)"
[ "$(rows)" = "Bert|02.03.1981|0" ] || fail "the list sent during the flood was not stored"
grep -q 'Too many open files' "$work/err" && fail "lupWin ran out of descriptors"
kill -0 "$app" 2>/dev/null || fail "lupWin did not survive the flood"
pass "during the flood ($(cat "$work/flood.out")), the bonded lup-send was served: $(tail -n1 "$work/send.err"); at most $most descriptors open"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
echo "PASS"
