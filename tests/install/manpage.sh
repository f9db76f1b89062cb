# The manual page renders without a warning, by groff and by man, and tells what
# a player looks for in it: the options, every file the game writes, the run
# history's window and export, the live split, the best-lap ghost, the menu's
# name for the record file dialog, the displays, the licence and where to look next.
# Usage: manpage.sh PAGE
set -euo pipefail
page=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
warnings=$(groff -K utf8 -Tutf8 -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns: $warnings"
fi
# One line a paragraph: no hyphen or widened space breaks a phrase.
text=$(LC_ALL=C.UTF-8 groff -K utf8 -Tutf8 -man -rLL=4000n -P-cbou "$page" 2>/dev/null)
for want in '--help' '--version' 'Quib.dat' 'Quib.dat.bak' 'Quib.INI' 'Quib.db' 'Quib.db-wal' 'Quib.db-shm' \
    '記録の推移' 'CSV' 'live split' 'best-lap ghost' '記録ﾌｧｲﾙ操作' 'WAYLAND_DISPLAY' 'DISPLAY' 'LANGUAGE' \
    'SEE ALSO' 'EXIT STATUS' 'General Public License'; do
    grep -qF -- "$want" <<<"$text" || fail "the manual page does not mention $want"
done
if grep -qi 'maintenance dialog\|takes no options' <<<"$text"; then fail "the manual page has outdated text"; fi
# A date in the title line.
head -1 "$page" | grep -q '^\.TH QUIB 6 [0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\} ' || fail "no date in .TH: $(head -1 "$page")"
echo ok
