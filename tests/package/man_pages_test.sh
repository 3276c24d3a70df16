#!/usr/bin/env bash
# The man pages keep up with the programs: every option that lupWin, lup-send and lup-send sync name
# in their own usage texts has an entry in its page (lupWin's also in the synopsis), every exit status
# the usage texts give is described, the pages carry lupWin --version's version, lup-send's examples
# start with the code file, and both pages render without warnings.
#   man_pages_test.sh SOURCE_DIR LUPWIN LUP_SEND
set -uo pipefail
source_dir=$1 lupwin=$2 lupsend=$3
man_dir="$source_dir/docs/man"
status=0
fail() { echo "FAIL: $*"; status=1; }
command -v man >/dev/null || { echo "FAIL: missing on this machine: man (package man-db); scripts/install-deps installs it"; exit 1; }

# An option's entry: the name in the page's roff source, where "-" is written "\-".
documented() { grep -qF -- "$(sed 's/-/\\-/g' <<<"$2")" "$man_dir/$1"; }
options_of() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }

send_help=$("$lupsend" --help) || fail "lup-send --help failed"
sync_help=$("$lupsend" sync --help) || fail "lup-send sync --help failed"
lupwin_help=$("$lupwin" --help) || fail "lupWin --help failed"
[[ $lupwin_help == "usage: lupWin "* ]] || fail "lupWin --help printed no usage: $lupwin_help"
# An unknown option makes lupWin name the ones it knows; they are the ones --help explains.
lupwin_known=$(QT_QPA_PLATFORM=offscreen "$lupwin" --no-such-option 2>&1 >/dev/null | grep -o 'known: [^)]*')
[ -n "$lupwin_known" ] || fail "lupWin named no known options for an unknown one"
[ "$(options_of <<<"$lupwin_known")" = "$(options_of <<<"$lupwin_help")" ] \
    || fail "the unknown-option line and --help name different options: $lupwin_known"

for option in $(options_of <<<"$send_help$sync_help"); do
    documented lup-send.1 "$option" || fail "lup-send.1 lacks $option"
done
for option in $(options_of <<<"$lupwin_help"); do
    documented lupWin.1 "$option" || fail "lupWin.1 lacks $option"
done
# The synopsis shows every way to call a program: each option of lupWin, and lup-send's pairing by a
# code file and forgetting. Its examples start with the unattended first pairing, not with --code.
synopsis() { sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$man_dir/$1"; }
for option in $(options_of <<<"$lupwin_help"); do
    synopsis lupWin.1 | grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" || fail "lupWin.1's synopsis lacks $option"
done
for option in --code-file --forget; do
    synopsis lup-send.1 | grep -qE -- "^\.[BIR]+ .*$(sed 's/-/\\\\-/g' <<<"$option")( |$)" \
        || fail "lup-send.1's synopsis lacks $option"
done
first_example=$(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$man_dir/lup-send.1" | grep -m1 '^lup\\-send')
[[ $first_example == *'\-\-code\-file'* ]] || fail "lup-send.1's first example does not pair with --code-file: $first_example"
grep -q -- '--code 123456' <<<"$(sed -n '/^\.SH EXAMPLES/,$p' "$man_dir/lup-send.1" | sed 's/\\-/-/g')" \
    && fail "lup-send.1's examples use --code 123456, which makes no bond"

# Both pages carry the programs' version, as the checkout shows them (man -l) and the package installs them.
version=$("$lupwin" --version) || fail "lupWin --version failed"
[[ $version =~ ^lupWin\ [0-9]+(\.[0-9]+)+$ ]] || fail "lupWin --version printed: $version"
for page in lupWin.1 lup-send.1; do
    title=$(grep -m1 '^\.TH ' "$man_dir/$page")
    [[ $title == *"\"$version\""* ]] || fail "$page: its title line does not name \"$version\": $title"
done
# "Exit status: 0 applied, 1 bad usage ..., 4 list rejected": each number has its .TP entry.
exit_codes() { sed -n '/Exit status/,$p' | grep -oE '(^|[ ,:])[0-9]+ [a-z]' | grep -oE '[0-9]+' | sort -un; }
for code in $(exit_codes <<<"$send_help$sync_help"); do
    grep -qx ".B $code" "$man_dir/lup-send.1" || fail "lup-send.1 does not describe exit status $code"
done
for code in $(exit_codes <<<"$lupwin_help"); do
    grep -qx ".B $code" "$man_dir/lupWin.1" || fail "lupWin.1 does not describe exit status $code"
done

for page in lupWin.1 lup-send.1; do
    warnings=$(MANWIDTH=80 man --warnings -l "$man_dir/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
[ $status -eq 0 ] && echo "ok: every option and exit status of the usage texts is in the man pages and their synopses;" \
    "lup-send's examples start with --code-file; both pages carry $version and render cleanly"
exit $status
