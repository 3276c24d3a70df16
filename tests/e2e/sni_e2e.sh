#!/usr/bin/env bash
# End-to-end check of lupWin's tray icon with a StatusNotifierItem host, as Xfce, KDE Plasma, LXQt
# and GNOME's AppIndicator extension show it: run inside scripts/with-desktop --no-tray (no XEmbed
# tray), with Xfce's panel and its status tray plugin on the session bus. The icon registers with the
# panel's StatusNotifierWatcher, its menu (com.canonical.dbusmenu) has the entries, and the user's
# right click on the icon in the panel and a click on "Einstellungen" open the settings window.
# SIGTERM ends lupWin and its item leaves the watcher. Leaves a screenshot of the open menu as
# ARTEFACTS/sni-menu.png.
# A list sent with lup-send is announced through the notification daemon.
#   sni_e2e.sh LUPWIN PREPARE ARTEFACTS LUP_SEND
set -uo pipefail
lupwin=$1 prepare=$2 artefacts=$3 lupsend=$4

# shellcheck source=e2e_lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_init lup-sni
# Qt's cache of D-Bus meta objects stays until exit (tests/lsan.supp names it); the fast unwinder
# stops inside Qt and could not match the name.
export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
e2e_require xfce4-panel busctl:systemd dbus-update-activation-environment:dbus-bin import:imagemagick
panel_pid=""
fail_details() {
    e2e_dump_lupwin
    echo "--- xfce4-panel"; tail -n 20 "$work/panel.log" 2>/dev/null
    echo "--- registered items"; watcher_items 2>/dev/null
}
# The panel, its plugin wrappers and xfconfd (which the bus started for the panel) write their settings
# under $work as they end: each is ended, and waited for, before $work is removed.
gone_all() { local p; for p in "$@"; do kill -0 "$p" 2>/dev/null && return 1; done; return 0; }
stop_panel() {
    local pids="" xfconfd
    if [ -n "$panel_pid" ]; then
        pids="$panel_pid $(pgrep -P "$panel_pid" | tr '\n' ' ')"
        kill $pids 2>/dev/null
    fi
    xfconfd=$(bus call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus GetConnectionUnixProcessID s \
        org.xfce.Xfconf 2>/dev/null | awk '{print $2}')
    [ -n "$xfconfd" ] && kill "$xfconfd" 2>/dev/null && pids="$pids $xfconfd"
    # shellcheck disable=SC2086  # a list of process ids
    [ -z "$pids" ] || wait_for gone_all $pids || echo "note: the panel's processes did not end: $pids"
}
trap 'stop_panel; e2e_cleanup' EXIT

bus() { busctl --address="$DBUS_SESSION_BUS_ADDRESS" "$@"; }
watcher_items() {
    bus get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems
}
host_registered() {
    bus get-property org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered | grep -qx 'b true'
}

# One panel along the top edge holding only the status tray. xfconfd, which hands the panel its
# settings, is started by the bus, so the bus passes it the test's configuration folder.
channel="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
mkdir -p "$channel"
cat >"$channel/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
EOF
dbus-update-activation-environment XDG_CONFIG_HOME XDG_DATA_HOME || fail "cannot set the bus's activation environment"
xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
panel_pid=$!
wait_for host_registered || fail "the panel registered no StatusNotifierHost"
pass "Xfce's panel runs the StatusNotifierWatcher with a host"

port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"
e2e_start_notify_monitor
export LUP_TRACE_STARTUP=1
e2e_start_lupwin "$lupwin"
wait_for started || fail "start-up did not finish"
wait_for notified Alpha || fail "no notification"

# The registered item whose connection belongs to lupWin's process.
item=""
lupwin_item() {
    local entry name
    for entry in $(watcher_items | grep -o '"[^"]*"' | tr -d '"'); do
        name=${entry%%/*}
        if bus call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus GetConnectionUnixProcessID s \
            "$name" 2>/dev/null | grep -qx "u $app"; then
            item=$entry
            return 0
        fi
    done
    return 1
}
wait_for lupwin_item || fail "lupWin's icon did not register with the watcher"
service=${item%%/*} path=/${item#*/}
pass "icon registered: $item"

# Its menu, as the panel reads it.
menu=$(bus get-property "$service" "$path" org.kde.StatusNotifierItem Menu | awk '{print $2}' | tr -d '"')
[ -n "$menu" ] || fail "the item has no Menu"
layout=$(bus call -- "$service" "$menu" com.canonical.dbusmenu GetLayout iias 0 -1 1 label) \
    || fail "GetLayout failed on $menu"
labels=$(grep -o '"label" s "[^"]*"' <<<"$layout" | sed 's/"label" s //' | tr -d '"' | paste -sd '|')
[ "$labels" = 'Einstellungen|N\303\244chste Geburtstage|Beenden' ] || fail "the menu reads: $labels"
pass "menu: $labels"

# The user's way: right click on the icon in the panel, then a click on the first entry of the menu
# the panel shows. The status tray plugin runs in a window of its own inside the panel.
geometry() { xdotool getwindowgeometry --shell "$1"; }
plugin="" popup=""
find_windows() {
    local id X Y WIDTH HEIGHT
    plugin="" popup=""
    for id in $(xdotool search --onlyvisible --class 'Wrapper-2.0' 2>/dev/null); do
        eval "$(geometry "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
        if [ "$Y" -eq 0 ] && [ "$HEIGHT" -le 40 ]; then plugin="$X $Y $WIDTH $HEIGHT"; fi
        if [ "$Y" -ge 20 ] && [ "$HEIGHT" -ge 40 ]; then popup="$X $Y $WIDTH $HEIGHT"; fi
    done
    [ -n "$plugin" ]
}
wait_for find_windows || fail "the panel's status tray window was not found"
read -r px py pw ph <<<"$plugin"
xdotool mousemove $((px + pw / 2)) $((py + ph / 2)) click 3
menu_shown() { find_windows && [ -n "$popup" ]; }
wait_for menu_shown || fail "no menu opened on a right click on the icon"
read -r mx my mw mh <<<"$popup"
import -window root -crop "$((mx + mw))x$((my + mh))+0+0" "$artefacts/sni-menu.png" || fail "screenshot failed"
# Three entries of equal height: the first one's middle.
xdotool mousemove $((mx + mw / 4)) $((my + mh / 6)) click 1
wait_for settings_visible || fail "clicking \"Einstellungen\" in the panel's menu did not open the settings window"
pass "right click in the panel and \"Einstellungen\" opened the settings window (menu at $mx,$my ${mw}x$mh)"

e2e_send_list_expect_notice "$lupsend" "$port"
pass "the notice of a new list went to the notification daemon"

e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "lupWin exited $status after SIGTERM"
gone() { ! watcher_items | grep -q "\"$item\""; }
wait_for gone || fail "the item is still registered after lupWin ended"
e2e_note_log
pass "SIGTERM: exit 0, the item left the watcher"
