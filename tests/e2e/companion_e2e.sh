#!/usr/bin/env bash
# End-to-end check of the companion flow, run inside scripts/with-desktop (Xvfb, private session bus,
# dunst, trayer): the real lupWin starts on an empty folder with a known pairing code and port, and the
# real lup-send pairs over loopback and sends lists. Observed from outside only: lup-send's exit
# status and messages, the database file, the Notify calls on the bus, the tray icon under trayer.
#   companion_e2e.sh LUPWIN LUP_SEND PREPARE RAW_SEND
# PREPARE is the shell end-to-end helper (free port, single values read from the database); RAW_SEND
# a companion that sends a text unchecked (companion_raw_send.cpp).
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3 raw_send=$4

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-companion-e2e
e2e_companion_checks

export LUP_TRACE_STARTUP=1
unset LUP_PAIRING_CODE

# A code with a leading zero: it must survive as text in the settings file and on the wire.
code=042917
wrong_code=042918
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"

# Dates in the short date format of the locale lupWin runs in (d.m.Y for German). Ages are multiples
# of four so that a run on 29 February still finds a 29 February in the birth year.
fmt=$(locale d_fmt)
today=$(date +%F)
day() { date -d "$today $1" +"$fmt"; }

# Runs lup-send with the given arguments (stdin passed through); a refusal because an earlier failed
# pairing still holds the rate limit is retried after the wait the desktop names.
send() {
    local deadline=$((SECONDS + 30)) wait_s
    while :; do
        "$lupsend" "$@" >"$work/send.out" 2>"$work/send.err" <"${send_input:-/dev/null}"
        send_status=$?
        wait_s=$(sed -n 's/.*retry in \([0-9]\+\) s.*/\1/p' "$work/send.err" | head -n1)
        if [ "$send_status" -eq 3 ] && [ -n "$wait_s" ] && [ $SECONDS -lt $deadline ] && [ "$wait_s" -le 10 ]; then
            echo "note: rate-limited, retrying in $wait_s s"
            sleep "$wait_s"
            continue
        fi
        return 0
    done
}
expect_status() {
    [ "$send_status" -eq "$1" ] || fail "$2: lup-send exited $send_status, expected $1"
}

e2e_start_notify_monitor

e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
listening() { ss -Hltn "sport = :$port" | grep -q LISTEN; }
wait_for listening || fail "nothing listens on TCP port $port"
e2e_find_panel
wait_for icon_in_panel || fail "tray icon not embedded"
[ -z "$(rows)" ] || fail "a first start has birthdays"
pass "lupWin started on an empty list, listening on 127.0.0.1:$port, icon in the tray (locale $LC_ALL, dates $fmt)"

# (a) A list from a file, in an order that is not alphabetical. Its last person has a birthday today
# and turns 40; the scan walks the rows in order, so once that notification is seen the others
# would have been seen too.
today40=$(day '-40 years')
later=$(day '+100 days -36 years')
noyear=$(day '+200 days')
printf 'Ohne Jahr;%s;1;Ann-Kathrin;%s;0;Jürgen Öztürk;%s;0;\n' "$noyear" "$later" "$today40" >"$work/list1"
expected1=$(printf 'Ohne Jahr|%s|1\nAnn-Kathrin|%s|0\nJürgen Öztürk|%s|0' "$noyear" "$later" "$today40")
mark=$(notify_mark)
send --host "127.0.0.1:$port" --code "$code" "$work/list1"
expect_status 0 "first list"
[ "$(rows)" = "$expected1" ] || fail "first list: Birthdays differ from the list sent; expected
$expected1"
wait_for notified_since "$mark" "Jürgen Öztürk" || fail "no notification for Jürgen Öztürk"
notified_since "$mark" "Jürgen Öztürk" | grep -q ' 40$' || fail "the notification does not say 40"
[ "$(notifications | tail -n +$((mark + 1)) | wc -l)" -eq 1 ] || fail "first list: other persons notified as well"
pass "first list applied ($(tail -n1 "$work/send.err")); rows in list order; notified: $(notified_since "$mark" "Jürgen Öztürk")"

# (b) A second list, from standard input, replaces the first: one person today, one tomorrow without a year.
today28=$(day '-28 years')
tomorrow=$(day '+1 day -60 years')
printf 'Dora Neu;%s;0;Emil Neu;%s;1;' "$today28" "$tomorrow" >"$work/list2"
expected2=$(printf 'Dora Neu|%s|0\nEmil Neu|%s|1' "$today28" "$tomorrow")
mark=$(notify_mark)
send_input="$work/list2" send --host "127.0.0.1:$port" --code "$code"
expect_status 0 "second list"
[ "$(rows)" = "$expected2" ] || fail "second list did not replace the first; expected
$expected2"
wait_for notified_since "$mark" "Dora Neu" || fail "no notification for Dora Neu"
notified_since "$mark" "Dora Neu" | grep -q ' 28$' || fail "Dora's notification does not say 28"
wait_for notified_since "$mark" "Emil Neu" || fail "no notification for Emil Neu (tomorrow)"
notified_since "$mark" "Emil Neu" | grep -q '[0-9]' && fail "Emil has no year, but his notification names a number"
[ "$(notifications | tail -n +$((mark + 1)) | wc -l)" -eq 2 ] || fail "second list: expected two notifications"
pass "second list replaced the first; notified: $(notified_since "$mark" "Neu" | tr '\n' ';')"

# (c) A wrong code is refused and changes nothing; the code is not echoed.
mark=$(notify_mark)
printf 'Eve;%s;0;' "$today40" >"$work/list3"
send --host "127.0.0.1:$port" --code "$wrong_code" "$work/list3"
expect_status 3 "wrong code"
grep -q "$wrong_code" "$work/send.err" && fail "lup-send printed the code"
[ "$(rows)" = "$expected2" ] || fail "a refused pairing changed Birthdays"
pass "wrong code refused: $(tail -n1 "$work/send.err")"

# (d) A byte stream that is not UTF-8 is rejected and the stored list is kept.
printf 'Frieda;%s;0;Gr\xfc\xdfe;%s;0;' "$today40" "$today28" >"$work/list4"
send --host "127.0.0.1:$port" --code "$code" --stream "$work/list4"
expect_status 4 "invalid UTF-8 stream"
grep -q 'UTF-8' "$work/send.err" || fail "the rejection does not name UTF-8"
[ "$(rows)" = "$expected2" ] || fail "a rejected list changed Birthdays"
pass "invalid UTF-8 stream rejected: $(tail -n1 "$work/send.err")"

# (e) The code from LUP_PAIRING_CODE, the list as a valid byte stream: lup-send pairs and keeps a
# bond, and the desktop tells its user of the new companion. Its notifications come after anything
# that (c) or (d) might wrongly have caused, so they also show that those notified nobody.
printf 'Hanna Strom;%s;0;' "$today40" >"$work/list5"
LUP_PAIRING_CODE=$code send --host "127.0.0.1:$port" --stream "$work/list5"
expect_status 0 "code from LUP_PAIRING_CODE"
[ "$(rows)" = "Hanna Strom|$today40|0" ] || fail "the list sent with LUP_PAIRING_CODE was not stored"
wait_for notified_since "$mark" "Hanna Strom" || fail "no notification for Hanna Strom"
bond_notice() { notifications | tail -n +$((mark + 1)) | grep -F 'Neuer Begleiter gekoppelt: lup-send on '; }
wait_for bond_notice || fail "no notification of the new companion"
[ "$(notifications | tail -n +$((mark + 1)) | grep -vc 'Neuer Begleiter')" -eq 1 ] ||
    fail "the refused or rejected list caused notifications"
[ -n "$(find "$XDG_CONFIG_HOME/lup-send" -name 'desktop-*.bond' -perm 0600)" ] || fail "lup-send kept no bond of mode 0600"
[ "$(stat -c %a "$conf_dir/companions.json")" = 600 ] || fail "the desktop's bond file is not mode 0600"
pass "code from LUP_PAIRING_CODE, stream applied, bond made and told: $(bond_notice | head -n1)"

# (g) With the bond no code is needed (none is given, and there is no terminal to ask on).
printf 'Ida Bund;%s;0;' "$today28" >"$work/list6"
unset LUP_PAIRING_CODE
send --host "127.0.0.1:$port" "$work/list6"
expect_status 0 "send by the bond"
[ "$(rows)" = "Ida Bund|$today28|0" ] || fail "the list sent by the bond was not stored"
"$lupwin" --companions >"$work/companions" 2>&1 || fail "lupWin --companions failed: $(cat "$work/companions")"
grep -q '^lup-send on .*from 127.0.0.1' "$work/companions" || fail "lupWin --companions does not list the bond"
pass "sent by the bond, no code; lupWin --companions: $(head -n1 "$work/companions")"

# (h) Birthdays the desktop cannot read are applied and named in the reason, with exit status 5.
printf 'Jan Lesbar;%s;0;Kai Falsch;1980-12-24;0;' "$today28" >"$work/list7"
send --host "127.0.0.1:$port" "$work/list7"
expect_status 5 "unreadable birthday"
grep -q 'cannot be read.*Kai Falsch' "$work/send.err" || fail "the reason does not name Kai Falsch"
[ "$(rows | wc -l)" -eq 2 ] || fail "the list with an unreadable birthday was not stored as it came"
pass "unreadable birthday reported: $(tail -n1 "$work/send.err")"

# (i) A forgotten companion is refused and asked for the code (none here: exit 3, a pairing refused),
# then pairs anew.
"$lupwin" --forget-companion all >"$work/forget" 2>&1 || fail "lupWin --forget-companion failed: $(cat "$work/forget")"
send --host "127.0.0.1:$port" "$work/list6"
expect_status 3 "send after the bond was forgotten"
grep -q 'no longer knows our bond' "$work/send.err" || fail "lup-send does not say that the bond was refused"
grep -q 'no pairing code: give --code-file FILE' "$work/send.err" || fail "the no-code error does not point to --code-file"
LUP_PAIRING_CODE=$code send --host "127.0.0.1:$port" "$work/list6"
expect_status 0 "pairing again with the code"
grep -q 'later sends use the bond' "$work/send.err" || fail "no new bond after pairing again"
pass "forgotten bond refused, code asked, paired anew: $(cat "$work/forget")"

# (j) Nothing is emptied by mistake. lup-send refuses an input that names nobody, or that is not a
# birthday list, before it connects: aimed at a port where nothing listens it still exits 1 (trying
# to connect would exit 2), and aimed at the desktop the list stays.
kept="Ida Bund|$today28|0"
closed=$("$prepare" freeport) || fail "no free port"
: >"$work/empty"
printf 'Anna,12/16/1990\nBob,01/02/1980\n' >"$work/csv"
printf 'Anna;16.12.1990;0;Bob;01.02.1980;\nCarl;03.03.1970;0;\n' >"$work/shifted"
for target in "$closed" "$port"; do
    send --host "127.0.0.1:$target" "$work/empty"
    expect_status 1 "an empty file (port $target)"
    grep -qx 'lup-send: the input holds no birthday; nothing sent (--empty empties the desktop.s list on purpose)' \
        "$work/send.err" || fail "the empty file: no line saying that it holds no birthday"
    send --host "127.0.0.1:$target" "$work/csv"
    expect_status 1 "a CSV file (port $target)"
    grep -q '^lup-send: the input is not a birthday list: line 1, column 1: "Anna,12/16/1990\\nBob,01/02/1980" begins a group of only 1 field; expected groups of three ";"-separated fields' \
        "$work/send.err" || fail "the CSV file: no line naming where and what was expected"
    send --host "127.0.0.1:$target" "$work/shifted"
    expect_status 1 "a list with a field missing (port $target)"
    grep -q '^lup-send: the input is not a birthday list: line 2, column 1: "Carl" stands where 0 or 1 belongs' \
        "$work/send.err" || fail "the shifted list: no line naming the field out of place"
done
[ "$(rows)" = "$kept" ] || fail "a refused input changed Birthdays"
pass "empty, CSV and shifted inputs refused before connecting: $(tail -n1 "$work/send.err")"

# At a terminal lup-send says where the list comes from and how to end it; Ctrl-D at once sends nothing.
script -qec "$lupsend --host 127.0.0.1:$port" /dev/null </dev/null >"$work/tty.out" 2>&1
send_status=$?
cp "$work/tty.out" "$work/send.err"
expect_status 1 "Ctrl-D at the terminal"
grep -q 'reading the list from the terminal; end it with Ctrl-D' "$work/tty.out" || fail "no word of the terminal"
grep -q 'holds no birthday; nothing sent' "$work/tty.out" || fail "Ctrl-D at the terminal: no refusal"
[ "$(rows)" = "$kept" ] || fail "Ctrl-D at the terminal changed Birthdays"
pass "at a terminal: $(head -n1 "$work/tty.out" | tr -d '\r')"

# The desktop itself keeps its list when a companion that does not check sends a text naming nobody.
"$raw_send" 127.0.0.1 "$port" "$code" 'Anna,12/16/1990' >"$work/send.err" 2>&1
send_status=$?
expect_status 4 "a CSV line from an unchecking companion"
grep -q '^rejected: the text names no birthday.*the previous list is kept$' "$work/send.err" ||
    fail "the desktop's refusal gives no reason"
[ "$(rows)" = "$kept" ] || fail "the desktop applied a text that names nobody"
pass "the desktop refused a text naming nobody: $(cat "$work/send.err")"

# Emptying the list on purpose takes --empty.
send --host "127.0.0.1:$port" --empty
expect_status 0 "--empty"
grep -qx 'lup-send: the desktop emptied its list' "$work/send.err" || fail "--empty: no word of the emptied list"
[ -z "$(rows)" ] || fail "--empty left birthdays"
pass "--empty emptied the list: $(tail -n1 "$work/send.err")"

# (k) Two sync profiles that name this desktop (a vdirsyncer folder with a subfolder per book, and a
# vCard file) make one list, sent by lup-send's bond. Another sender replaces the list; the next sync,
# its sources unchanged, sends the union again and says who replaced it and when; then the file is
# gone for a run: its person stays in the list; the run after that sends nothing.
export XDG_STATE_HOME="$work/state"
mkdir -p "$work/cards/personal"
vcard() { printf 'BEGIN:VCARD\nVERSION:3.0\nFN:%s\nBDAY:%s\nEND:VCARD\n' "$1" "$(date -d "$today $2" +%Y%m%d)"; }
vcard 'Lena Karte' '-32 years +5 days' >"$work/cards/personal/lena.vcf"
vcard 'Karl Datei' '-44 years +9 days' >"$work/karl.vcf"
printf '[cards]\nsource = %s\ndesktop = 127.0.0.1:%s\n[file]\nsource = %s\ndesktop = 127.0.0.1:%s\n' \
    "$work/cards" "$port" "$work/karl.vcf" "$port" >"$XDG_CONFIG_HOME/lup-send/sync.conf"
sync_run() { "$lupsend" sync >"$work/send.out" 2>"$work/send.err"; send_status=$?; }
union() { [ "$(rows | cut -d'|' -f1 | sort | tr '\n' ,)" = "Karl Datei,Lena Karte," ]; }
sync_run
expect_status 0 "the first sync"
union || fail "the sync's two profiles did not arrive as one list"
XDG_CONFIG_HOME="$work/elsewhere" send --host "127.0.0.1:$port" --code "$code" "$work/list6"
expect_status 0 "another sender"
[ "$(rows)" = "Ida Bund|$today28|0" ] || fail "the other sender's list did not arrive"
sync_run
expect_status 0 "the sync after another sender"
grep -q '^lup-send: \[cards+file\] the desktop held 1 person sent by 127.0.0.1 (paired by the code) at 20[0-9-]*T[0-9:]*Z, not the list last sent$' \
    "$work/send.err" || fail "the sync does not say who replaced its list"
grep -qx 'lup-send: \[cards+file\] sent 2 persons in place of them; the desktop applied the list' "$work/send.err" ||
    fail "the sync did not send its list again"
union || fail "the sync's list is not back"
replaced=$(head -n1 "$work/send.err")
mv "$work/karl.vcf" "$work/karl.away"
vcard 'Mia Neu' '-20 years +12 days' >"$work/cards/personal/mia.vcf"
sync_run
expect_status 1 "a sync whose file is gone"
grep -q '^lup-send: \[file\] cannot read .*; its 1 person of the last good run stays in the list$' "$work/send.err" ||
    fail "the sync does not say that the missing file's person stays"
[ "$(rows | cut -d'|' -f1 | sort | tr '\n' ,)" = "Karl Datei,Lena Karte,Mia Neu," ] ||
    fail "the missing file's person did not stay in the list"
mv "$work/karl.away" "$work/karl.vcf"
sync_run
expect_status 0 "the sync after that"
grep -qx 'lup-send: \[cards+file\] no change since the list last sent, which the desktop holds; nothing sent' "$work/send.err" ||
    fail "the last sync did not find its list on the desktop"
pass "two profiles, one list, sent again after another sender: $replaced"

# (f) Still running with the icon in the tray; SIGTERM ends it with status 0.
kill -0 "$app" 2>/dev/null || fail "lupWin is no longer running"
icon_in_panel || fail "tray icon no longer embedded"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
icon_in_panel && fail "tray icon still in the panel after SIGTERM"
pass "still running with its tray icon; SIGTERM: exit 0"

grep -q "$code" "$work/out" "$work/err" && fail "lupWin logged the pairing code"
[ "$(date +%F)" = "$today" ] || { echo "SKIP: the date changed during the run"; exit 77; }
e2e_note_log
echo "PASS"
