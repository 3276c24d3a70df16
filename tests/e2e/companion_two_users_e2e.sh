#!/usr/bin/env bash
# Two users' desktops on one machine, run inside scripts/with-desktop: two real lupWin processes with
# separate homes in one private network namespace, both with the default companion port. The second
# finds TCP 47811 taken and takes a free port; discovery from the real lup-send finds both (they share
# the discovery port), and each takes a list sent to the port discovery named.
#   companion_two_users_e2e.sh LUPWIN LUP_SEND PREPARE
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-two-users-e2e
export LUP_TRACE_STARTUP=1
unset LUP_PAIRING_CODE

[ "$(id -u)" -eq 0 ] || { echo "SKIP: creating a network namespace needs root"; exit 77; }
ns=luptwo$$
ip netns add "$ns" 2>/dev/null || { echo "SKIP: cannot create a network namespace here"; exit 77; }
ip -n "$ns" link set lo up || fail "lo does not come up in $ns"
app2=""
cleanup_two() {
    [ -n "$app2" ] && kill -TERM "$app2" 2>/dev/null
    e2e_cleanup
    ip netns del "$ns" 2>/dev/null
}
trap cleanup_two EXIT
fail_details() {
    echo "--- lup-send"; cat "$work/send.err" 2>/dev/null
    for user in one two; do echo "--- lupWin $user stderr"; cat "$work/$user/err" 2>/dev/null; done
}
inns() { ip netns exec "$ns" "$@"; }

code_one=135792 code_two=246801
# Each user has a home of their own: settings, database and runtime folder.
start_user() { # NAME CODE
    local home=$work/$1
    mkdir -p "$home/data" "$home/config/Tar!velin" && mkdir -m 0700 "$home/run"
    printf '[companion]\nPairingPassword=%s\n' "$2" >"$home/config/Tar!velin/lup.conf"
    chmod 0600 "$home/config/Tar!velin/lup.conf"
    XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run \
        ip netns exec "$ns" "$lupwin" >"$home/out" 2>"$home/err" &
}
started_user() { grep -q '^lupWin: start-up finished$' "$work/$1/out"; }
listeners() { inns ss -Hltn | awk '{print $4}' | sed 's/.*://' | sort -u | wc -l; }

start_user one "$code_one"
app=$!
wait_for started_user one || fail "the first lupWin did not finish start-up"
wait_for inns ss -Hltn "sport = :47811" || fail "the first lupWin does not listen on 47811"
start_user two "$code_two"
app2=$!
wait_for started_user two || fail "the second lupWin did not finish start-up"
two_listening() { [ "$(listeners)" -ge 2 ]; }
wait_for two_listening || fail "the second lupWin does not listen on a port of its own"
pass "two lupWin in one namespace, both listening: $(inns ss -Hltn | awk '{print $4}' | tr '\n' ' ')"

# Discovery finds both desktops (lup-send refuses to choose and names them).
printf 'Anna;24.12.1980;0;' >"$work/list"
LUP_PAIRING_CODE=$code_one inns "$lupsend" "$work/list" >"$work/send.out" 2>"$work/send.err"
status=$?
[ "$status" -eq 2 ] || fail "discovery with two desktops: lup-send exited $status, expected 2 (several answered)"
mapfile -t ports < <(grep -o '127\.0\.0\.1:[0-9]*' "$work/send.err" | sed 's/.*://' | sort -u)
[ "${#ports[@]}" -eq 2 ] || fail "discovery did not name two desktops"
[[ " ${ports[*]} " == *" 47811 "* ]] || fail "discovery did not find the desktop on 47811"
pass "discovery found both: $(tail -n1 "$work/send.err")"

# Each desktop takes a list at the port discovery named, with its own code.
for port in "${ports[@]}"; do
    if [ "$port" = 47811 ]; then user=one code=$code_one; else user=two code=$code_two; fi
    printf 'Person %s;24.12.1980;0;' "$user" >"$work/list"
    LUP_PAIRING_CODE=$code inns "$lupsend" --host "127.0.0.1:$port" "$work/list" >"$work/send.out" 2>"$work/send.err"
    status=$?
    [ "$status" -eq 0 ] || fail "the list for user $user at port $port: lup-send exited $status"
    got=$("$prepare" value "$work/$user/data/Tar!velin/lup.db" "SELECT group_concat(Name, ',') FROM Birthdays")
    [ "$got" = "Person $user" ] || fail "user $user's database holds \"$got\""
    pass "user $user (port $port) took its list"
done
echo "PASS"
