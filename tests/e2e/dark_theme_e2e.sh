#!/usr/bin/env bash
# The settings window and the empty window of the coming birthdays under a dark theme (GTK's
# Adwaita dark through Qt's GTK 3 platform theme, Fusion style), run inside scripts/with-desktop:
# screenshots of the real windows, and the contrast of the text drawn on the fixed green measured
# on their pixels (at least 4.5:1); the fields and the button draw their own dark background.
# Leaves ARTEFACTS/e2e-dark-settings.png and ARTEFACTS/e2e-dark-upcoming.png.
#   dark_theme_e2e.sh LUPWIN PREPARE ARTEFACTS
set -uo pipefail
lupwin=$1 prepare=$2 artefacts=$3
here=$(dirname "${BASH_SOURCE[0]}")

# shellcheck source=e2e_lib.sh
. "$here/e2e_lib.sh"
e2e_init lup-dark
e2e_require import:imagemagick convert:imagemagick /usr/bin/python3:python3
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so ] ||
    ls /usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so >/dev/null 2>&1 ||
    fail "missing on this machine: Qt's GTK 3 platform theme (package qt6-gtk-platformtheme); scripts/install-deps installs it"
export QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark QT_STYLE_OVERRIDE=Fusion LUP_TRACE_STARTUP=1
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"
"$prepare" exec "$db" "DELETE FROM Birthdays" || fail "could not empty the list"

e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"

window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n1 | grep .; }
# Screenshot of a window's client area (no window manager: the window is its client area) to $2.
shoot() {
    local w X Y WIDTH HEIGHT SCREEN WINDOW
    w=$(window_named "$1") || fail "window '$1' not shown"
    eval "$(xdotool getwindowgeometry --shell "$w")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$2" || fail "screenshot of '$1' failed"
}

"$lupwin" >/dev/null 2>&1 || fail "second start failed"
wait_for window_named Wiegenfestwecker || fail "the settings window did not open"
sleep 0.5 # painted
shoot Wiegenfestwecker "$artefacts/e2e-dark-settings.png"
# Regions in the window's own pixels (its definition): captions, the check box's text, the pairing
# code and its caption on the green; a lead-time field and the store button with their own background.
/usr/bin/python3 "$here/contrast.py" "$artefacts/e2e-dark-settings.png" \
    language-caption:8,11,80,13 reminders-headline:8,40,140,13 check-box-text:26,64,119,17 \
    lead-time-1-caption:53,90,100,13 lead-time-2-caption:53,117,100,13 lead-time-3-caption:53,144,100,13 \
    pairing-caption:8,214,85,13 pairing-code:99,213,51,15 \
    lead-time-1-field:10,89,22,17:dark store-button:12,179,137,19:dark \
    lead-time-1-field-text:10,89,22,17 store-button-text:12,179,137,19 >"$work/settings.txt"
result=$?
cat "$work/settings.txt"
[ $result -eq 0 ] || fail "settings window under the dark theme: see the lines above ($artefacts/e2e-dark-settings.png)"
pass "settings window: every text on the green at 4.5:1 or more; field and button dark"

"$lupwin" --upcoming >/dev/null 2>&1 || fail "second start with --upcoming failed"
wait_for window_named "Nächste Geburtstage" || fail "the window of the coming birthdays did not open"
sleep 0.5
shoot "Nächste Geburtstage" "$artefacts/e2e-dark-upcoming.png"
# The empty list's text is centred on the green: a band across the middle holds it.
read -r uw uh < <(identify -format '%w %h\n' "$artefacts/e2e-dark-upcoming.png")
/usr/bin/python3 "$here/contrast.py" "$artefacts/e2e-dark-upcoming.png" \
    empty-list-text:10,10,$((uw - 20)),$((uh - 20)) >"$work/upcoming.txt"
result=$?
cat "$work/upcoming.txt"
[ $result -eq 0 ] || fail "window of the coming birthdays under the dark theme ($artefacts/e2e-dark-upcoming.png)"
pass "window of the coming birthdays: its text on the green at 4.5:1 or more"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
e2e_note_log
echo "PASS"
