#!/usr/bin/env bash
# End-to-end check of the companion flow, run inside scripts/with-desktop (Xvfb, private session bus,
# dunst, trayer): the real lupWin starts on an empty folder with a known pairing code and port, and the
# real lup-send pairs over loopback and sends lists. Observed from outside only: lup-send's exit
# status and messages, the database file, the Notify calls on the bus, the tray icon under trayer.
#   companion_e2e.sh LUPWIN LUP_SEND PREPARE
# PREPARE is the shell end-to-end helper (free port, single values read from the database).
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3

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
