#!/usr/bin/env bash
# scripts/autostart in a folder of its own: "on" copies the desktop file and warns when no lupWin is
# on the PATH (the entry would start nothing at login), stays quiet when there is one; "status" and
# "off" follow.
#   autostart_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/lup-autostart.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
mkdir -p "$work/config" "$work/data" "$work/bin" "$work/empty"
# Only these folders are searched: the user's data folder (empty) and the repository's data/ as the fallback.
run() {  # $1 PATH, the rest the arguments
    local path=$1; shift
    env -i HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$work/data" \
        PATH="$path" /bin/bash "$source_dir/scripts/autostart" "$@" >"$work/out" 2>"$work/err"
}
tools=$(dirname "$(command -v mkdir)")  # mkdir, cp, mktemp and the like, but no lupWin
[ -e "$tools/lupWin" ] && { echo "SKIP: $tools holds a lupWin"; exit 77; }

run "$work/empty:$tools" on || fail "on without lupWin exited $? ($(cat "$work/err"))"
grep -q 'warning: no lupWin on the PATH' "$work/err" || fail "on without lupWin gave no warning: $(cat "$work/err")"
cmp -s "$work/config/autostart/lupWin.desktop" "$source_dir/data/lupWin.desktop" || fail "on wrote no copy of data/lupWin.desktop"

printf '#!/bin/sh\nexit 0\n' >"$work/bin/lupWin" && chmod 755 "$work/bin/lupWin"
run "$work/bin:$tools" on || fail "on with lupWin exited $?"
[ ! -s "$work/err" ] || fail "on with lupWin on the PATH warned: $(cat "$work/err")"

run "$tools" status && [ "$(cat "$work/out")" = on ] || fail "status after on printed $(cat "$work/out")"
run "$tools" off && [ ! -e "$work/config/autostart/lupWin.desktop" ] || fail "off left the entry"
run "$tools" status && [ "$(cat "$work/out")" = off ] || fail "status after off printed $(cat "$work/out")"
[ $status -eq 0 ] && echo "ok: autostart on warns without lupWin on the PATH and not with one; status and off follow"
exit $status
