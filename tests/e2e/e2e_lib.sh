# Shared set-up for the end-to-end scripts run inside scripts/with-desktop: a private work folder
# removed on exit together with the processes the script started, and lupWin's environment.
# Sourced, not run. A script calls e2e_init first; it may redefine fail_details (more to print
# after a FAIL line) or wrap fail (e2e_fail does the printing and exits 1).
# shellcheck shell=bash
# shellcheck disable=SC2034  # work, db, panel, status and the like are read by the scripts

# Fails with one line naming every tool the script needs and the machine lacks, and the Debian
# package that brings it (scripts/install-deps installs them all).
#   e2e_require TOOL[:PACKAGE]...    (PACKAGE defaults to TOOL)
e2e_require() {
    local t missing=""
    for t in "$@"; do
        command -v "${t%%:*}" >/dev/null 2>&1 || missing="$missing${missing:+, }${t%%:*} (package ${t#*:})"
    done
    [ -z "$missing" ] || { echo "FAIL: missing on this machine: $missing; scripts/install-deps installs it"; exit 1; }
}

# Creates the work folder ($work), arms the cleanup and prepares lupWin's environment: XDG folders
# inside $work, a German locale when there is one (and no LANGUAGE), message boxes that close themselves, and
# $conf_dir / $db for its settings folder and database file. Checks first for the tools every
# script uses.
#   e2e_init NAME    (the work folder is named NAME.XXXXXX)
e2e_init() {
    e2e_require dbus-monitor:dbus-bin dbus-send:dbus-bin xwininfo:x11-utils xdotool ss:iproute2 locale:libc-bin
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    app=""
    monitor=""
    trap e2e_cleanup EXIT

    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
    conf_dir="$XDG_CONFIG_HOME/Tar!velin"
    db="$XDG_DATA_HOME/Tar!velin/lup.db"
    mkdir -p "$XDG_DATA_HOME" "$conf_dir" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
    if locale -a 2>/dev/null | grep -qx 'de_DE.utf8'; then export LC_ALL=de_DE.UTF-8; else export LC_ALL=C.UTF-8; fi
    # LANGUAGE would come before LC_ALL when a first start picks the language of the texts.
    unset LANGUAGE
    export LUP_AUTOCLOSE_MESSAGES=1
    export ASAN_OPTIONS="${ASAN_OPTIONS:-verify_asan_link_order=0}"
}

# Ends lupWin ($app) and dbus-monitor ($monitor) if still running, then removes the work folder.
e2e_cleanup() {
    [ -n "$app" ] && kill -TERM "$app" 2>/dev/null
    [ -n "$monitor" ] && kill "$monitor" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}

e2e_dump_lupwin() {
    echo "--- lupWin stdout"; cat "$work/out" 2>/dev/null
    echo "--- lupWin stderr"; cat "$work/err" 2>/dev/null
}
fail_details() { e2e_dump_lupwin; }
e2e_fail() {
    echo "FAIL: $*"
    fail_details
    exit 1
}
fail() { e2e_fail "$@"; }
pass() { echo "ok: $*"; }

# For the scripts in which lup-send sends lists to lupWin and the reminders depend on today's date
# ($today, set by the script): a failure after midnight is a skip, and a failure also prints the
# last lup-send's messages (exit status in $send_status, messages in $work/send.err), the rows and
# the notifications. Defines rows, notifications, notify_mark and notified_since; needs $prepare.
e2e_companion_checks() {
    fail() {
        if [ -n "${today:-}" ] && [ "$(date +%F)" != "$today" ]; then
            echo "SKIP: the date changed during the run, so the expected reminders changed too ($*)"
            exit 77
        fi
        e2e_fail "$@"
    }
    fail_details() {
        echo "--- last lup-send (exit ${send_status:-none})"; cat "$work/send.err" 2>/dev/null
        echo "--- Birthdays"; rows 2>/dev/null
        echo "--- notifications (title | body)"; notifications 2>/dev/null
        e2e_dump_lupwin
    }
    rows() { "$prepare" value "$db" "SELECT group_concat(Name || '|' || Birthday || '|' || NoYear, char(10)) FROM (SELECT * FROM Birthdays ORDER BY _id)"; }
    # Every Notify call as one line "title | body": its top-level strings are the application name,
    # the icon, the title and the body (the replaced id between them is a uint32). lupWin's notice that
    # a list arrived, which comes with every list received, is left out.
    notifications() {
        awk '/member=Notify/ { n = 0; next }
             /^   string "/ { n++; s = $0; sub(/^   string "/, "", s); sub(/"$/, "", s)
                             if (n == 3) title = s
                             if (n == 4) print title " | " s }' "$work/notify.log" |
            grep -v '^Wiegenfestwecker | Eine neue Geburtstagsliste ist angekommen\.$'
    }
    notify_mark() { notifications | wc -l; }
    # Notifications after mark $1 for title $2.
    notified_since() { notifications | tail -n +$(($1 + 1)) | grep -F -- "$2 | "; }
}

# Polls a command every 0.1 s for up to 20 s.
wait_for() {
    local _
    for _ in $(seq 1 200); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    return 1
}

# Writes lupWin's settings file (owner-only) with a pairing code and a port.
#   e2e_write_conf CODE PORT
e2e_write_conf() {
    printf '[companion]\nPairingPassword=%s\nPort=%s\n' "$1" "$2" >"$conf_dir/lup.conf"
    chmod 0600 "$conf_dir/lup.conf"
}

# Records the Notify calls on the session bus in $work/notify.log ($monitor) and returns once the
# monitor listens: it has become a monitor when the bus took its names from it (NameLost).
e2e_start_notify_monitor() {
    dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
        >"$work/notify.log" 2>/dev/null &
    monitor=$!
    wait_for grep -q member=NameLost "$work/notify.log" || fail "dbus-monitor did not start"
}
# Whether a Notify call carried the string $1 (a title names the person).
notified() { grep -q "string \"$1\"" "$work/notify.log"; }

# Starts lupWin ($1) in the background ($app), its output in $work/out and $work/err.
e2e_start_lupwin() {
    "$1" >"$work/out" 2>"$work/err" &
    app=$!
}
started() { grep -q '^lupWin: start-up finished$' "$work/out"; }
# Sends SIGTERM to lupWin and waits for it; its exit status goes to $status.
e2e_stop_lupwin() {
    kill -TERM "$app"
    wait "$app"
    status=$?
    app=""
}

# Finds trayer's panel window ($panel), failing when there is none.
e2e_find_panel() {
    panel=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}')
    [ -n "$panel" ] || fail "trayer's panel not found"
}
icon_in_panel() { xwininfo -tree -id "$panel" | grep -q '("lupWin" "lupWin")'; }

settings_visible() { xdotool search --onlyvisible --name '^Wiegenfestwecker$' >/dev/null; }

# Shows what lupWin wrote to stderr under its own name, if anything.
e2e_note_log() {
    if grep -q '^lupWin: ' "$work/err"; then
        echo "note: lupWin logged:"
        grep '^lupWin: ' "$work/err"
    fi
}

# Sends a one-person list with lup-send ($1) to lupWin on 127.0.0.1 port $2 (code 123456) and waits
# for lupWin's notice of the new list among the Notify calls (e2e_start_notify_monitor runs). The
# person, Listenperson, turns 30 today.
e2e_send_list_expect_notice() {
    local rc
    printf 'Listenperson;%s;0;\n' "$(date -d '-30 years' +"$(locale d_fmt)")" >"$work/arrived-list"
    "$1" --host "127.0.0.1:$2" --code 123456 "$work/arrived-list" >"$work/send.out" 2>"$work/send.err"
    rc=$?
    [ $rc -eq 0 ] || [ $rc -eq 5 ] || fail "lup-send exited $rc: $(cat "$work/send.err")"
    wait_for notified "Eine neue Geburtstagsliste ist angekommen." ||
        fail "the notice of the new list did not go to the notification service"
}
