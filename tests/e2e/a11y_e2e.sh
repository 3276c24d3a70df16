#!/usr/bin/env bash
# What a screen reader reads of the real lupWin: the settings window and the window of the coming
# birthdays read through AT-SPI (python3-pyatspi) on a private accessibility bus (at-spi2-core,
# started by the private session bus), in German and in English. Every window is a dialog or a
# frame, every list is named for what it sets, the pairing code by its caption, the table by the
# window's caption, and nothing that takes the focus is without a name. The application's name
# follows the language too: window title, and the sender of the start-up's notifications.
#   a11y_e2e.sh LUPWIN PREPARE
set -uo pipefail
lupwin=$1 prepare=$2
here=$(dirname "${BASH_SOURCE[0]}")

# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
e2e_init lup-a11y
e2e_require /usr/bin/python3:python3 /usr/libexec/at-spi-bus-launcher:at-spi2-core
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    fail "missing on this machine: pyatspi (package python3-pyatspi); scripts/install-deps installs it"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LUP_TRACE_STARTUP=1
e2e_start_notify_monitor
# The application name of the last Notify call: its first argument.
last_sender() { awk '/member=Notify/ { getline; s = $0 } END { sub(/^ *string "/, "", s); sub(/"$/, "", s); print s }' "$work/notify.log"; }
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"

# Starts lupWin, opens both windows by second starts and reads the tree against the expected names.
#   check LANGUAGE SETTINGS-CAPTION UPCOMING-CAPTION ROLE=NAME|ROLE~TEXT...
check() {
    local language=$1 settings=$2 upcoming=$3
    shift 3
    "$prepare" exec "$db" "UPDATE Data SET Language = '$language'" || fail "could not set the language"
    local notified_before
    notified_before=$(grep -c member=Notify "$work/notify.log")
    e2e_start_lupwin "$lupwin"
    wait_for started || fail "start-up did not finish"
    "$lupwin" >/dev/null 2>&1 || fail "second start failed"
    wait_for xdotool search --onlyvisible --name "^$settings\$" || fail "settings window '$settings' not shown"
    "$lupwin" --upcoming >/dev/null 2>&1 || fail "second start with --upcoming failed"
    wait_for xdotool search --onlyvisible --name "^$upcoming\$" || fail "window '$upcoming' not shown"
    /usr/bin/python3 "$here/a11y_tree.py" lupWin "dialog=$settings" "frame=$upcoming" "$@" \
        >"$work/tree-$language.txt" 2>&1
    local result=$?
    cat "$work/tree-$language.txt"
    [ $result -eq 0 ] || fail "the accessibility tree in $language lacks what is listed above"
    # With birthdays on the list, Alpha's today: the start-up's notification names the application.
    if [ "$(grep -c member=Notify "$work/notify.log")" -gt "$notified_before" ]; then
        [ "$(last_sender)" = "$settings" ] || fail "notifications in $language sent as '$(last_sender)', not '$settings'"
    elif [ "$("$prepare" value "$db" "SELECT count(*) FROM Birthdays")" != "0" ]; then
        fail "no notification at the start in $language"
    fi
    e2e_stop_lupwin
    [ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
}

check DE Wiegenfestwecker "Nächste Geburtstage" "table=Nächste Geburtstage" \
    "combo box=Sprache" "check box=Einen Tag vorher" "combo box=Weitere Erinnerung 1, Tage vorher" \
    "combo box=Weitere Erinnerung 2, Tage vorher" "combo box=Weitere Erinnerung 3, Tage vorher" \
    "push button=Speichern" "label=Kopplungscode 123456"
pass "German: windows as dialog and frame, lists, check box, button, pairing code and table named"
check EN Natal-Alert "Upcoming birthdays" "table=Upcoming birthdays" \
    "combo box=Language" "check box=One day before" "combo box=Further reminder 1, days before" \
    "combo box=Further reminder 2, days before" "combo box=Further reminder 3, days before" \
    "push button=Save" "label=Pairing code 123456"
pass "English: the same, in English"

# The first start's empty list says how birthdays get in: the pairing code and the two ways.
"$prepare" exec "$db" "DELETE FROM Birthdays" || fail "could not empty the list"
check DE Wiegenfestwecker "Nächste Geburtstage" "label~Die Geburtstagsliste ist leer." \
    "label~gekoppelt mit dem Code 123456" "label~lup-send DATEI" "label~lup-send sync"
check EN Natal-Alert "Upcoming birthdays" "label~The birthday list is empty." \
    "label~paired with the code 123456" "label~lup-send FILE" "label~lup-send sync"
pass "the empty list tells the pairing code, lup-send FILE and lup-send sync, in German and English"
e2e_note_log
echo "PASS"
