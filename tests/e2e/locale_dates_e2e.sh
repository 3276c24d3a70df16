#!/usr/bin/env bash
# End-to-end check of birthdays in Japanese, Chinese and Korean locales, run inside scripts/with-desktop
# (Xvfb, private session bus, dunst, trayer). glibc writes short dates there with a different mark
# after each field ("%Y年%m月%d日"), so the desktop takes the CLDR short form. A French and an
# American locale beside them put the day, and the month, first. For each locale a freshly
# started lupWin gets a vCard from the real lup-send, which asks the desktop for its date format by
# discovery on loopback: one person born today with a year, one tomorrow without. Observed from
# outside only: lup-send's exit status, the rows in the database, the Notify calls on the bus.
#   locale_dates_e2e.sh LUPWIN LUP_SEND PREPARE
# PREPARE is the shell end-to-end helper (free port, single values read from the database).
set -uo pipefail
lupwin=$1 lupsend=$2 prepare=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-locale-dates-e2e
e2e_companion_checks

export LUP_TRACE_STARTUP=1
unset LUP_PAIRING_CODE
code=318406

e2e_start_notify_monitor
today=$(date +%F)

# locale, the date format lup-send must be told (strftime), a person born today 40 years ago, one
# born tomorrow without a year. Ages are multiples of four so that a 29 February has a birth year.
cases=(
    "ja_JP.UTF-8|%Y/%m/%d|山田 太郎|佐藤 花子"
    "zh_CN.UTF-8|%Y/%m/%d|王小明|李华"
    "ko_KR.UTF-8|%Y.%m.%d|김민준|이서연"
    "fr_FR.UTF-8|%d/%m/%Y|Jeanne Martin|Luc Petit"
    "en_US.UTF-8|%m/%d/%Y|John Miller|Mary Jones"
)
for c in "${cases[@]}"; do
    IFS='|' read -r loc fmt today_name tomorrow_name <<<"$c"
    locale -a 2>/dev/null | grep -qx "${loc%.UTF-8}.utf8" ||
        fail "locale $loc is not generated (scripts/install-deps generates it)"
    export LC_ALL=$loc

    rm -f "$db"
    port=$("$prepare" freeport) || fail "no free port"
    e2e_write_conf "$code" "$port"
    e2e_start_lupwin "$lupwin"
    wait_for started || fail "$loc: start-up did not finish"
    listening() { ss -Hltn "sport = :$port" | grep -q LISTEN; }
    wait_for listening || fail "$loc: nothing listens on TCP port $port"

    born=$(date -d "$today -40 years" +%Y%m%d)
    tomorrow=$(date -d "$today +1 day" +%m%d)
    printf 'BEGIN:VCARD\r\nVERSION:4.0\r\nFN:%s\r\nBDAY:%s\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:4.0\r\nFN:%s\r\nBDAY:--%s\r\nEND:VCARD\r\n' \
        "$today_name" "$born" "$tomorrow_name" "$tomorrow" >"$work/cards.vcf"
    # Birthdays as the user of that locale writes them; lup-send writes a year-less one with 2000.
    expected=$(printf '%s|%s|0\n%s|%s|1' "$today_name" "$(date -d "$born" +"$fmt")" \
        "$tomorrow_name" "$(date -d "2000-${tomorrow:0:2}-${tomorrow:2:2}" +"$fmt")")

    mark=$(notify_mark)
    # No --date-format: lup-send asks the desktop at that port by discovery for its date format.
    "$lupsend" --host "127.0.0.1:$port" --code "$code" --vcard "$work/cards.vcf" >"$work/send.out" 2>"$work/send.err"
    send_status=$?
    [ "$send_status" -eq 0 ] || fail "$loc: lup-send exited $send_status"
    [ "$(rows)" = "$expected" ] || fail "$loc: Birthdays differ; expected
$expected"
    wait_for notified_since "$mark" "$today_name" || fail "$loc: no notification for $today_name (today)"
    notified_since "$mark" "$today_name" | grep -q '[^0-9]40$' || fail "$loc: the notification does not say 40"
    wait_for notified_since "$mark" "$tomorrow_name" || fail "$loc: no notification for $tomorrow_name (tomorrow)"
    notified_since "$mark" "$tomorrow_name" | grep -q '[0-9]' &&
        fail "$loc: $tomorrow_name has no year, but the notification names a number"
    # One for each of the two, and the notice that a new list arrived.
    [ "$(notifications | tail -n +$((mark + 1)) | grep -c -e "^$today_name |" -e "^$tomorrow_name |")" -eq 2 ] ||
        fail "$loc: expected one notification for each of the two"
    [ "$(notifications | tail -n +$((mark + 1)) | wc -l)" -eq 3 ] ||
        fail "$loc: expected two birthday notifications and the new list's notice"
    pass "$loc: both reminders arrived; stored $(rows | tr '\n' ' ')"

    e2e_stop_lupwin
    [ "$status" -eq 0 ] || fail "$loc: lupWin exited $status after SIGTERM"
done

[ "$(date +%F)" = "$today" ] || { echo "SKIP: the date changed during the run"; exit 77; }
e2e_note_log
echo "PASS"
