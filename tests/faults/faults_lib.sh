# Shared by the fault scripts; sourced after tests/e2e/e2e_lib.sh and e2e_init.
# shellcheck shell=bash
# shellcheck disable=SC2154  # work and fail come from e2e_lib.sh

# Starts a session bus of the script's own without service files, so that nothing (no notification
# daemon) is started on demand, and exports its address. It is ended by fault_cleanup_bus.
fault_private_bus() {
    cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    read -r DBUS_SESSION_BUS_ADDRESS fault_bus_pid < <(dbus-daemon --config-file="$work/bus.conf" --fork \
        --print-address=1 --print-pid=1 | tr '\n' ' ')
    [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || fail "dbus-daemon did not start"
    export DBUS_SESSION_BUS_ADDRESS
}
fault_cleanup_bus() { [ -n "${fault_bus_pid:-}" ] && kill "$fault_bus_pid" 2>/dev/null; }

# Another process ($faults_db lock) takes an exclusive lock on $db and keeps it until its standard
# input, a pipe only this script holds (descriptor 7), closes: fault_release_lock. Start lupWin with
# 7>&- so that it does not hold the pipe open too.
fault_take_lock() {
    rm -f "$work/hold" && mkfifo "$work/hold"
    "$faults_db" lock "$db" <"$work/hold" >"$work/lock.out" 2>&1 &
    fault_lock_holder=$!
    exec 7>"$work/hold"
    fault_locked() { grep -qx locked "$work/lock.out"; }
    wait_for fault_locked || fail "the lock holder did not take its lock: $(cat "$work/lock.out")"
}
fault_release_lock() {
    exec 7>&-
    fault_holder_done() { ! kill -0 "$fault_lock_holder" 2>/dev/null; }
    wait_for fault_holder_done || fail "the lock holder did not let go"
}
