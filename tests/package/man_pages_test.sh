#!/usr/bin/env bash
# The man pages keep up with the programs: every option that lupWin, lup-send and lup-send sync name
# in their own usage texts has an entry in its page, every exit status lup-send's usage texts give is
# described, and both pages render without warnings.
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
# lupWin has no --help; an unknown option makes it name the ones it knows.
lupwin_known=$(QT_QPA_PLATFORM=offscreen "$lupwin" --no-such-option 2>&1 >/dev/null | grep -o 'known: [^)]*')
[ -n "$lupwin_known" ] || fail "lupWin named no known options for an unknown one"

for option in $(options_of <<<"$send_help$sync_help"); do
    documented lup-send.1 "$option" || fail "lup-send.1 lacks $option"
done
for option in $(options_of <<<"$lupwin_known"); do
    documented lupWin.1 "$option" || fail "lupWin.1 lacks $option"
done
# "Exit status: 0 applied, 1 bad usage ..., 4 list rejected": each number has its .TP entry.
for code in $(sed -n '/Exit status/,$p' <<<"$send_help$sync_help" | grep -oE '(^|[ ,:])[0-9]+ [a-z]' | grep -oE '[0-9]+' | sort -un); do
    grep -qx ".B $code" "$man_dir/lup-send.1" || fail "lup-send.1 does not describe exit status $code"
done

for page in lupWin.1 lup-send.1; do
    warnings=$(MANWIDTH=80 man --warnings -l "$man_dir/$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
[ $status -eq 0 ] && echo "ok: every option and exit status of the usage texts is in the man pages; both render cleanly"
exit $status
