#!/usr/bin/env bash
# End-to-end check of the first start's language, run inside scripts/with-desktop (Xvfb, private
# session bus, dunst, trayer). For each locale the real lupWin starts with a fresh home (new data,
# settings and home folders; LANG set, LC_ALL, LC_MESSAGES and LANGUAGE unset), makes its database
# and chooses that language's row; then, with three birthdays written into the file in the locale's
# date format, it starts again and its reminders speak the language. Observed from outside only: the
# database file and the Notify calls on the bus (read with dbus-monitor).
#   language_e2e.sh LUPWIN PREPARE
set -uo pipefail
lupwin=$1 prepare=$2

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-language-e2e
e2e_companion_checks
export LUP_TRACE_STARTUP=1
unset LUP_PAIRING_CODE LC_ALL LC_MESSAGES LANGUAGE
e2e_start_notify_monitor
today=$(date +%F)

nbsp=$'\xc2\xa0'
# locale | the row's code | body for Alpha (today, turns 40) | body for Beta (tomorrow, no year)
cases=(
    "fr_FR.UTF-8|FR|fête son anniversaire aujourd'hui. Âge${nbsp}: 40|fête son anniversaire demain."
    "ja_JP.UTF-8|JA|今日が誕生日です。年齢: 40|明日が誕生日です。"
    "pt_BR.UTF-8|PT|faz aniversário hoje. Idade: 40|faz aniversário amanhã."
)
for c in "${cases[@]}"; do
    IFS='|' read -r loc code alpha_body beta_body <<<"$c"
    locale -a 2>/dev/null | grep -qx "${loc%.UTF-8}.utf8" ||
        fail "locale $loc is not generated (scripts/install-deps generates it)"
    rm -rf "$work/data" "$work/config" "$work/home"
    mkdir -p "$conf_dir" "$work/home"
    export HOME="$work/home" LANG=$loc
    # Only the companion's port is set (a free one, so that no other lupWin on this machine is met).
    port=$("$prepare" freeport) || fail "no free port"
    printf '[companion]\nPort=%s\n' "$port" >"$conf_dir/lup.conf" && chmod 0600 "$conf_dir/lup.conf"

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
    e2e_stop_lupwin
    [ "$status" -eq 0 ] || fail "$loc: lupWin exited $status after SIGTERM"
done

[ "$(date +%F)" = "$today" ] || { echo "SKIP: the date changed during the run"; exit 77; }
e2e_note_log
echo "PASS"
