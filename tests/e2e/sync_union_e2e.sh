#!/usr/bin/env bash
# One desktop's list from two sources, end to end inside scripts/with-desktop: the real lupWin, a real
# radicale with one address book, a folder of .vcf files, and runs of `lup-send sync` as the timer
# starts them (no terminal, the whole sync.conf). Between two such runs a plain `lup-send FILE`
# replaces the desktop's list. After every sync run lupWin holds the union of both profiles, and
# each run's output says what happened, in full.
#   sync_union_e2e.sh LUPWIN LUP_SEND PREPARE
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-sync-union-e2e
e2e_require radicale
e2e_companion_checks
dav=""
trap '[ -n "$dav" ] && kill "$dav" 2>/dev/null; e2e_cleanup' EXIT
export LUP_TRACE_STARTUP=1
unset LUP_PAIRING_CODE

code=123456
fmt=$(locale d_fmt)
shown() { date -d "$1" +"$fmt"; }

# The address book: radicale with one user and one book of two cards.
dav_port=$("$prepare" freeport) || fail "no free port"
book_dir="$work/dav/collection-root/anna/family"
mkdir -p "$book_dir"
printf '{"tag": "VADDRESSBOOK", "D:displayname": "Family"}' >"$book_dir/.Radicale.props"
card() { printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:%s\r\nBDAY:%s\r\nEND:VCARD\r\n' "$1" "$2" "$3"; }
card alpha "Alpha Buch" 1980-12-24 >"$book_dir/alpha.vcf"
card beta "Beta Buch" 1975-03-15 >"$book_dir/beta.vcf"
printf 'anna:s3cret-pass\n' >"$work/dav.users"
cat >"$work/dav.conf" <<CONF
[server]
hosts = 127.0.0.1:$dav_port
[auth]
type = htpasswd
htpasswd_filename = $work/dav.users
htpasswd_encryption = plain
[storage]
filesystem_folder = $work/dav
[rights]
type = owner_only
[web]
type = none
[logging]
level = warning
CONF
radicale --config "$work/dav.conf" >"$work/dav.log" 2>&1 &
dav=$!
listening() { ss -Hltn "sport = :$1" | grep -q LISTEN; }
wait_for listening "$dav_port" || fail "radicale does not listen on port $dav_port: $(cat "$work/dav.log")"
# lupWin's port once radicale holds its own, so that the two are never the same.
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"

# The folder: one card, as vdirsyncer or khard keep it.
mkdir -p "$work/cards"
card carla "Carla Ordner" 1990-07-01 >"$work/cards/carla.vcf"

mkdir -p "$XDG_CONFIG_HOME/lup-send"
printf 's3cret-pass\n' >"$work/anna.pass" && chmod 0600 "$work/anna.pass"
printf '%s\n' "$code" >"$work/code" && chmod 0600 "$work/code"
cat >"$XDG_CONFIG_HOME/lup-send/sync.conf" <<CONF
[book]
source = http://127.0.0.1:$dav_port/anna/family/
user = anna
password = file:$work/anna.pass
desktop = 127.0.0.1:$port
code = file:$work/code

[cards]
source = $work/cards
desktop = 127.0.0.1:$port
CONF

e2e_start_notify_monitor
e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
wait_for listening "$port" || fail "lupWin does not listen on TCP port $port"

union="Alpha Buch|$(shown 1980-12-24)|0
Beta Buch|$(shown 1975-03-15)|0
Carla Ordner|$(shown 1990-07-01)|0"
sorted_rows() { rows | sort; }

# A run as the timer starts it: no terminal, standard output and error kept apart.
sync_run() {
    "$lupsend" sync >"$work/sync.out" 2>"$work/sync.err" </dev/null
    send_status=$?
    cp "$work/sync.err" "$work/send.err"
}
expect_lines() {
    local expected=$1 what=$2
    [ "$(cat "$work/sync.err")" = "$expected" ] ||
        fail "$what: lup-send sync said
$(cat "$work/sync.err")
instead of
$expected"
    [ ! -s "$work/sync.out" ] || fail "$what: lup-send sync printed on standard output: $(cat "$work/sync.out")"
}

# 1. The first run pairs with the code and sends both profiles' persons as one list.
sync_run
[ "$send_status" -eq 0 ] || fail "the first sync exited $send_status"
desktop_name=$(sed -n 's/^lup-send: \[book+cards\] paired with \(.*\); later runs use the bond and need no code$/\1/p' "$work/sync.err")
[ -n "$desktop_name" ] || fail "the first sync does not say that it paired: $(cat "$work/sync.err")"
expect_lines "lup-send: [book+cards] paired with $desktop_name; later runs use the bond and need no code
lup-send: [book+cards] sent 3 persons: 3 added, 0 removed, 0 changed; the desktop applied the list" "first sync"
[ "$(sorted_rows)" = "$union" ] || fail "after the first sync lupWin holds $(rows)"
pass "the first timer run sends the book's and the folder's persons as one list"

# 2. A plain lup-send replaces the desktop's list (it uses the bond the sync made).
printf 'Zed Anders;%s;0;\n' "$(shown 1988-08-08)" >"$work/other.txt"
"$lupsend" --host "127.0.0.1:$port" "$work/other.txt" >"$work/send.out" 2>"$work/send.err" </dev/null
send_status=$?
[ "$send_status" -eq 0 ] || fail "the plain lup-send exited $send_status"
[ "$(rows)" = "Zed Anders|$(shown 1988-08-08)|0" ] || fail "after the plain lup-send lupWin holds $(rows)"
pass "a plain lup-send FILE replaced the list"

# 3. The next timer run, with no change in either source, sees that the desktop holds another list,
#    says by whom, and sends the union again.
sync_run
[ "$send_status" -eq 0 ] || fail "the second sync exited $send_status"
held=$(head -n1 "$work/sync.err")
case "$held" in
"lup-send: [book+cards] the desktop held 1 person sent by "*", not the list last sent") ;;
*) fail "the second sync does not say that the desktop held another list: $(cat "$work/sync.err")" ;;
esac
expect_lines "$held
lup-send: [book+cards] sent 3 persons in place of them; the desktop applied the list" "second sync"
[ "$(sorted_rows)" = "$union" ] || fail "after the second sync lupWin holds $(rows)"
pass "the next timer run sends the union again and says who had replaced it"

# 4. A card added to the book: only that change, counted against what the desktop holds.
card dora "Dora Buch" 2001-02-03 >"$book_dir/dora.vcf"
sync_run
[ "$send_status" -eq 0 ] || fail "the third sync exited $send_status"
expect_lines "lup-send: [book+cards] sent 4 persons: 1 added, 0 removed, 0 changed; the desktop applied the list" \
    "third sync"
[ "$(sorted_rows)" = "$union
Dora Buch|$(shown 2001-02-03)|0" ] || fail "after the third sync lupWin holds $(rows)"

# 5. Nothing changed anywhere: nothing sent, and it says so.
sync_run
[ "$send_status" -eq 0 ] || fail "the fourth sync exited $send_status"
expect_lines "lup-send: [book+cards] no change since the list last sent, which the desktop holds; nothing sent" \
    "fourth sync"
pass "a change is counted against what the desktop holds; no change sends nothing"
