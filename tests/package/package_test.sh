#!/usr/bin/env bash
# The Debian package end to end, run inside scripts/with-desktop as root: a Release build packed by
# cpack, installed with apt-get like a user would, the installed lupWin started on the private
# desktop until its first notification, lup-send and the man pages tried, then the package removed
# and every one of its files checked gone. Installing touches the machine, so it skips unless root,
# and it leaves alone a lupwin package that was installed before.
#   package_test.sh SOURCE_DIR BUILD_DIR PREPARE [COMPILER_LAUNCHER]
set -uo pipefail
source_dir=$1 build_dir=$2 prepare=$3 launcher=${4:-}

# shellcheck source=../e2e/e2e_lib.sh
. "$source_dir/tests/e2e/e2e_lib.sh"
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: installing a package needs root"; exit 77; fi
# Another run of this test on the machine (another build tree) installs and removes the same package:
# one at a time.
exec 9>/var/lock/lup-package-test.lock
flock -w 1500 9 || { echo "FAIL: another package test held the lock for 25 minutes"; exit 1; }
if dpkg-query -W -f='${Status}' lupwin 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIP: a lupwin package is installed on this machine already; it is left alone"
    exit 77
fi
e2e_init lup-package
e2e_require cpack dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file apt-get:apt man:man-db appstreamcli:appstream \
    desktop-file-validate:desktop-file-utils lintian readelf:binutils

installed=0
apt_quiet() { DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=300 "$@" >>"$work/apt.log" 2>&1; }
# Whatever happens, the machine is left without the package.
remove_package() {
    if [ $installed -eq 1 ]; then apt_quiet purge lupwin; installed=0; fi
}
fail_details() {
    e2e_dump_lupwin
    echo "--- apt"; tail -n 30 "$work/apt.log" 2>/dev/null
}
trap 'remove_package; e2e_cleanup' EXIT

# The package, from a Release build of its own.
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DLUP_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    ${launcher:+"-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"} >"$work/build.log" 2>&1 \
    || { cat "$work/build.log"; fail "configuring the Release build failed"; }
cmake --build "$build_dir" -j2 >>"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; fail "the Release build failed"; }
rm -f "$build_dir"/lupwin_*.deb
(cd "$build_dir" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=("$build_dir"/lupwin_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack wrote no single lupwin_*.deb: ${debs[*]}"
deb=${debs[0]}
pass "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# Lintian, pedantic: no error and no warning; what is left (information, pedantic notes) is named.
lintian --pedantic --display-info --fail-on error,warning --no-cfg "$deb" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log"; fail "lintian --pedantic found errors or warnings (or did not run through)"; }
pass "lintian --pedantic: no errors or warnings; left: $(sed -n 's/^\([A-Z]\): lupwin[^:]*: \([a-z0-9-]*\).*/\1 \2/p' \
    "$work/lintian.log" | sort -u | paste -sd, | sed 's/,/, /g')"

# The programs are built hardened as Debian builds them: read-only relocations bound at start,
# the stack protector and fortified libc calls (lintian reports the last two only as information).
# Both are built with the same flags; a program calls a fortified function only where the compiler
# could not prove a call safe, which lupWin's own code may never need, so one of them is enough.
mkdir -p "$work/deb" && dpkg-deb -x "$deb" "$work/deb"
fortified=""
for program in lupWin lup-send; do
    elf="$work/deb/usr/bin/$program"
    # Read whole first: grep -q ends early, and readelf's broken pipe would fail the pipeline.
    segments=$(readelf -lW "$elf") dynamic=$(readelf -dW "$elf") symbols=$(readelf --dyn-syms -W "$elf")
    grep -q GNU_RELRO <<<"$segments" || fail "$program has no RELRO segment"
    grep -qE 'FLAGS.*(BIND_NOW|NOW)' <<<"$dynamic" || fail "$program is not linked with -z now"
    grep -q __stack_chk_fail <<<"$symbols" || fail "$program has no stack protector"
    grep -E '__[a-z0-9_]+_chk' <<<"$symbols" | grep -qv __stack_chk_fail && fortified="$fortified $program"
done
[ -n "$fortified" ] || fail "neither program calls a fortified libc function: built without -D_FORTIFY_SOURCE?"
pass "both programs: relro, bind now, stack protector; fortified calls in:$fortified"

# Its dependencies come from dpkg-shlibdeps: the libraries the programs link, with versions.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6network6 libqt6dbus6 libsqlite3-0 libsodium23 libc6; do
    [[ ", $depends" =~ ,\ $lib\ \(\>=\ [^\)]+\) ]] || fail "Depends has no versioned $lib: $depends"
done
pass "Depends: $depends"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/lupWin /usr/bin/lup-send /usr/share/applications/lupWin.desktop \
    /usr/share/icons/hicolor/scalable/apps/lupWin.svg /usr/share/icons/hicolor/48x48/apps/lupWin.png \
    /usr/share/metainfo/com.tarvelin.lupWin.metainfo.xml \
    /usr/share/man/man1/lupWin.1.gz /usr/share/man/man1/lup-send.1.gz; do
    grep -qx "$f" "$work/contents" || fail "the package lacks $f"
done
# Nothing of the build or the tests slips in.
belongs() {
    case "$1" in
        / | /usr/ | /usr/bin/ | /usr/share/ | /usr/bin/lupWin | /usr/bin/lup-send) return 0 ;;
        /usr/share/applications/* | /usr/share/icons/* | /usr/share/metainfo/* | /usr/share/man/* | /usr/share/lintian/*) return 0 ;;
        /usr/share/doc/ | /usr/share/doc/lupwin/*) return 0 ;;
        /usr/lib/ | /usr/lib/systemd/ | /usr/lib/systemd/user/ | /usr/lib/systemd/user/lup-send-*) return 0 ;;
    esac
    return 1
}
while IFS= read -r f; do belongs "$f" || fail "unexpected file in the package: $f"; done <"$work/contents"
pass "contents: $(grep -vc '/$' "$work/contents") files"

# Installed as a user would.
installed=1
apt_quiet install "$deb" || fail "apt-get install $deb failed"
dpkg-query -W -f='${Status}' lupwin | grep -q 'install ok installed' || fail "lupwin is not installed after apt-get"
[ "$(command -v lupWin)" = /usr/bin/lupWin ] || fail "lupWin on the PATH is $(command -v lupWin)"
for unit in /usr/lib/systemd/user/lup-send-*.service; do
    [ -f "$unit" ] || continue
    grep -qx 'ExecStart=/usr/bin/lup-send sync' "$unit" || fail "$unit does not start /usr/bin/lup-send: $(grep ExecStart "$unit")"
done
pass "installed with apt-get"

appstreamcli validate --no-net /usr/share/metainfo/com.tarvelin.lupWin.metainfo.xml >"$work/appstream.log" 2>&1 \
    || { cat "$work/appstream.log"; fail "appstreamcli validate found errors"; }
desktop-file-validate /usr/share/applications/lupWin.desktop >"$work/desktop.log" 2>&1 \
    || { cat "$work/desktop.log"; fail "desktop-file-validate found errors"; }
pass "metainfo and desktop file valid"

# The installed program reminds on the private desktop.
port=$("$prepare" freeport) || fail "no free port"
e2e_write_conf 123456 "$port"
"$prepare" create "$db" || fail "could not prepare the database"
e2e_start_notify_monitor
e2e_start_lupwin /usr/bin/lupWin
wait_for notified Alpha || fail "no notification from the installed lupWin"
e2e_stop_lupwin
[ "$status" -eq 0 ] || fail "the installed lupWin exited $status after SIGTERM"
pass "the installed lupWin notified and ended on SIGTERM"

help=$(lup-send --help 2>&1) || fail "lup-send --help failed: $help"
[[ $help == *"usage: lup-send"* ]] || fail "lup-send --help printed: $help"
found=""
for page in lup-send lupWin; do
    where=$(man -w "$page" 2>&1) || fail "man -w $page: $where"
    found="$found $where"
    [ "$where" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page found $where"
    text=$(MANWIDTH=80 man -P cat "$page" 2>"$work/man.err") || fail "man $page failed: $(cat "$work/man.err")"
    [[ $text == *"EXIT STATUS"* && $text == *ENVIRONMENT* ]] || fail "man $page shows no EXIT STATUS or ENVIRONMENT"
done
pass "lup-send --help; man -w found$found; both pages readable"

[ -f /usr/share/doc/lupwin/copyright ] && [ -f /usr/share/doc/lupwin/changelog.Debian.gz ] \
    || fail "/usr/share/doc/lupwin lacks copyright or changelog.Debian.gz: $(ls /usr/share/doc/lupwin 2>&1)"

# Removed, then purged, as a user would; nothing of it stays.
apt_quiet remove lupwin || fail "apt-get remove lupwin failed"
apt_quiet purge lupwin || { tail -n 5 "$work/apt.log"; fail "apt-get purge lupwin after remove failed"; }
installed=0
! dpkg-query -W -f='${Status}' lupwin 2>/dev/null | grep -q 'installed' || fail "lupwin is still known to dpkg"
left=""
while IFS= read -r f; do
    case "$f" in */) continue ;; esac
    [ -e "$f" ] && left="$left $f"
done <"$work/contents"
[ -z "$left" ] || fail "left after removal:$left"
for d in /usr/share/doc/lupwin /var/lib/dpkg/info/lupwin.list; do
    [ -e "$d" ] && fail "left after removal: $d"
done
man -w lup-send >/dev/null 2>&1 && fail "man still finds lup-send"
pass "removed; none of its $(grep -vc '/$' "$work/contents") files is left"
