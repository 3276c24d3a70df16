#!/usr/bin/env bash
# End-to-end check of the first start's language, run inside scripts/with-desktop (Xvfb, private
# session bus, dunst, trayer). For each locale the real lupWin starts with a fresh home (new data,
# settings and home folders; LANG set, LC_ALL, LC_MESSAGES and LANGUAGE unset), makes its database
# and chooses that language's row; then, with three birthdays written into the file in the locale's
# date format, it starts again and its reminders speak the language; so do the built-in texts: the
# settings window's caption (opened by a second start) and the notices of a companion's first list
# (the new companion, the new list), titled with that caption. Observed from outside only: the
# database file, the window's name on the X server and the Notify calls on the bus (dbus-monitor).
#   language_e2e.sh LUPWIN PREPARE LUP_SEND
set -uo pipefail
lupwin=$1 prepare=$2 lup_send=$3

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-language-e2e
e2e_companion_checks
export LUP_TRACE_STARTUP=1
unset LUP_PAIRING_CODE LC_ALL LC_MESSAGES LANGUAGE
e2e_start_notify_monitor
today=$(date +%F)

nbsp=$'\xc2\xa0'
# locale | the row's code | body for Alpha (today, turns 40) | body for Beta (tomorrow, no year) |
# window caption | start of the new companion's notice | the new list's notice (the row's Message8)
cases=(
    "fr_FR.UTF-8|FR|fête son anniversaire aujourd'hui. Âge${nbsp}: 40|fête son anniversaire demain.|Alerte anniversaires|Nouveau compagnon lié${nbsp}: |Une nouvelle liste d'anniversaires est arrivée."
    "ja_JP.UTF-8|JA|今日が誕生日です。年齢: 40|明日が誕生日です。|誕生日アラート|新しいコンパニオンをペアリングしました: |新しい誕生日リストが届きました。"
    "pt_BR.UTF-8|PT|faz aniversário hoje. Idade: 40|faz aniversário amanhã.|Alerta de aniversário|Novo companheiro pareado: |Chegou uma nova lista de aniversários."
)
window_name() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1 | xargs -r xdotool getwindowname; }
named() { [ "$(window_name)" = "$1" ]; }
for c in "${cases[@]}"; do
    IFS='|' read -r loc code alpha_body beta_body caption paired arrived <<<"$c"
    locale -a 2>/dev/null | grep -qx "${loc%.UTF-8}.utf8" ||
        fail "locale $loc is not generated (scripts/install-deps generates it)"
    rm -rf "$work/data" "$work/config" "$work/home"
    mkdir -p "$conf_dir" "$work/home"
    export HOME="$work/home" LANG=$loc
    # The companion's code and port (a free one, so that no other lupWin on this machine is met).
    port=$("$prepare" freeport) || fail "no free port"
    e2e_write_conf 123456 "$port"

    e2e_start_lupwin "$lupwin"
    wait_for started || fail "$loc: the first start did not finish"
    e2e_stop_lupwin
    [ "$status" -eq 0 ] || fail "$loc: lupWin exited $status after SIGTERM"
    chosen=$("$prepare" value "$db" "SELECT Language FROM Data")
    [ "$chosen" = "$code" ] || fail "$loc: the first start chose '$chosen', not $code"
    count=$("$prepare" value "$db" "SELECT count(*) FROM Language")
    [ "$count" = 10 ] || fail "$loc: the new database holds $count Language rows, not 10"

    "$prepare" birthdays "$db" || fail "$loc: could not write the birthdays"
    mark=$(notify_mark)
    e2e_start_lupwin "$lupwin"
    wait_for notified_since "$mark" Alpha || fail "$loc: no reminder for Alpha (today)"
    wait_for notified_since "$mark" Beta || fail "$loc: no reminder for Beta (tomorrow)"
    got_alpha=$(notified_since "$mark" Alpha)
    got_beta=$(notified_since "$mark" Beta)
    [ "$got_alpha" = "Alpha | $alpha_body" ] || fail "$loc: Alpha's reminder reads '$got_alpha', not '$alpha_body'"
    [ "$got_beta" = "Beta | $beta_body" ] || fail "$loc: Beta's reminder reads '$got_beta', not '$beta_body'"
    notified_since "$mark" Gamma && fail "$loc: a reminder for Gamma (in three days), whose lead time is off"
    pass "$loc: the first start chose $code; reminders: '$got_alpha', '$got_beta'"

    # The built-in texts: the settings window's caption, and a companion's first list.
    "$lupwin" >/dev/null 2>&1 || fail "$loc: the second start failed"
    wait_for named "$caption" || fail "$loc: the settings window is named '$(window_name)', not '$caption'"
    # (Status 5: stored, with birthdays the desktop cannot read, as the locale's own d_fmt may be.)
    printf 'Delta;%s;1;\n' "$(date +"$(locale d_fmt)")" >"$work/list"
    mark=$(notify_mark)
    LUP_PAIRING_CODE=123456 "$lup_send" --host "127.0.0.1:$port" "$work/list" >"$work/send.out" 2>"$work/send.err"
    send_status=$?
    [ "$send_status" -eq 0 ] || [ "$send_status" -eq 5 ] || fail "$loc: lup-send exited $send_status"
    told() { notified_since "$mark" "$caption" | grep -qF -- "$caption | $1"; }
    wait_for told "$paired" || fail "$loc: no notice '$caption | ${paired}…'"
    wait_for told "$arrived" || fail "$loc: no notice '$caption | $arrived'"
    pass "$loc: window '$(window_name)'; notices: '$(notified_since "$mark" "$caption" | paste -sd '/')'"
    e2e_stop_lupwin
    [ "$status" -eq 0 ] || fail "$loc: lupWin exited $status after SIGTERM"
done

[ "$(date +%F)" = "$today" ] || { echo "SKIP: the date changed during the run"; exit 77; }
e2e_note_log
echo "PASS"
