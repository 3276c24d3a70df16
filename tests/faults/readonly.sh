#!/usr/bin/env bash
# Fault run as an unprivileged user: the database file read-only, then its folder read-only. lupWin
# still reminds, says once at start that settings and received lists cannot be stored (naming the
# file), and a list sent to it is rejected with the previous list kept. The database is one of the
# two-language days: the other languages' rows cannot be added, which start-up logs and goes on. Run as root, it starts itself
# again as nobody on a private desktop of nobody's own (permissions do not apply to root).
#   readonly.sh LUPWIN LUP_SEND FAULTS_DB PREPARE
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ "${1:-}" != --inner ]; then
    if [ "$(id -u)" -eq 0 ]; then
        command -v setpriv >/dev/null || { echo "SKIP: setpriv is missing, cannot become nobody"; exit 77; }
        nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        if ! "${nobody[@]}" test -x "$here/readonly.sh" -a -x "$here/../../scripts/with-desktop" -a -x "$1"; then
            echo "SKIP: the user nobody cannot reach this checkout or its build ($here, $1): a folder above them is closed to others"
            exit 77
        fi
        exec "${nobody[@]}" env HOME=/tmp TMPDIR=/tmp \
            "$here/../../scripts/with-desktop" -- "$here/readonly.sh" --inner "$@"
    fi
    exec "$here/../../scripts/with-desktop" -- "$here/readonly.sh" --inner "$@"
fi
shift
lupwin=$1 lupsend=$2 faults_db=$3 prepare=$4

# shellcheck source=../e2e/e2e_lib.sh
. "$here/../e2e/e2e_lib.sh"
e2e_init lup-faults-readonly
[ -w / ] && fail "running as a user who may write anywhere: permissions would not apply"
export LUP_TRACE_STARTUP=1
code=141421
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf "$code" "$port"
folder=$(dirname "$db")
e2e_start_notify_monitor

for what in file folder; do
    rm -rf "$folder"
    "$prepare" create "$db" || fail "could not prepare the database"
    "$prepare" exec "$db" "DELETE FROM Language WHERE Language NOT IN ('DE', 'EN'); UPDATE Language SET LanguageSelection = 'DE,EN'" ||
        fail "could not make the database old"
    before=$("$faults_db" check "$db")
    if [ "$what" = file ]; then chmod 0444 "$db"; else chmod 0555 "$folder"; fi
    mark=$(wc -l <"$work/notify.log")
    e2e_start_lupwin "$lupwin"
    wait_for started || fail "start-up did not finish (read-only $what)"
    told() { grep -qF "lupWin: Die Datenbank '$db' kann nur gelesen werden: Einstellungen und empfangene Listen können nicht gespeichert werden" "$work/err"; }
    wait_for told || fail "no message naming the read-only file (read-only $what)"
    [ "$(grep -c 'kann nur gelesen werden' "$work/err")" -eq 1 ] || fail "told more than once (read-only $what)"
    reminded() { tail -n +"$((mark + 1))" "$work/notify.log" | grep -q 'string "Alpha"'; }
    wait_for reminded || fail "no reminder from a read-only database (read-only $what)"
    printf 'Neu;%s;0;' "$(date +"$(locale d_fmt)")" >"$work/list"
    "$lupsend" --host "127.0.0.1:$port" --code "$code" "$work/list" >"$work/send.out" 2>"$work/send.err" &&
        fail "a list was applied to a read-only database"
    grep -q 'can only be read' "$work/send.err" || fail "lup-send did not say why: $(cat "$work/send.err")"
    grep -q "^lupWin: Language rows of newer languages not added to .*lup.db: " "$work/err" ||
        fail "no line saying that the missing Language rows were not added (read-only $what)"
    chmod 0700 "$folder"; chmod 0600 "$db"
    [ "$("$faults_db" check "$db")" = "$before" ] || fail "the stored list changed (read-only $what)"
    rows=$("$prepare" value "$db" "SELECT group_concat(Language) FROM Language")
    [ "$rows" = DE,EN ] || fail "the Language rows of a read-only database changed: $rows (read-only $what)"
    pass "read-only $what: told once, reminded, list rejected ($(tail -n1 "$work/send.err")), previous list kept"
    e2e_stop_lupwin
    [ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM (read-only $what)"
done
echo "PASS"
