# Builds the Debian package from the build tree as `cpack -G DEB` does, into a
# scratch directory, and checks it: lintian finds no error, the files are where
# Debian and the desktop look for them, the menu entry starts the launcher the
# package installs and the launcher starts the game, and the dependencies name
# Debian packages, the computed ones as well as those the game needs without
# linking to them.
# Usage: deb.sh CPACK BUILD_DIR
set -euo pipefail
CPACK=$1
BUILD=$2
WORK=$(mktemp -d)
GAMEPID=
cleanup() {
    [ -n "$GAMEPID" ] && kill -9 "$GAMEPID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$BUILD" && "$CPACK" -G DEB -B "$WORK" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; fail "cpack failed"; }
debs=("$WORK"/quib_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single quib_*.deb: ${debs[*]}"
DEB=${debs[0]}

# Errors fail; warnings and the rest are shown.
lintian --fail-on error "$DEB" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$DEB" >/dev/null 2>&1 || fail "lintian reports errors"

dpkg-deb --contents "$DEB" | awk '{print $6}' | sed 's|^\./|/|' >"$WORK/contents"
for path in /usr/games/quib /usr/libexec/quib/quib-launcher /usr/share/applications/quib.desktop \
    /usr/share/icons/hicolor/32x32/apps/quib.png /usr/share/icons/hicolor/256x256/apps/quib.png \
    /usr/share/icons/hicolor/scalable/apps/quib.svg /usr/share/man/man6/quib.6.gz \
    /usr/share/doc/quib/copyright /usr/share/doc/quib/changelog.gz; do
    grep -qx "$path" "$WORK/contents" || fail "the package lacks $path"
done
grep -q '^/usr/share/metainfo/.*\.metainfo\.xml$' "$WORK/contents" || fail "the package has no metainfo"
# Nothing of the build or the tests goes along.
if grep -Ev '^/usr/(games/quib|libexec/quib/|share/(applications|icons|man|metainfo|doc/quib)/)|/$' "$WORK/contents"; then
    fail "the package holds files it should not"
fi

dpkg-deb -x "$DEB" "$WORK/root"
grep -qx 'Exec="/usr/libexec/quib/quib-launcher"' "$WORK/root/usr/share/applications/quib.desktop" ||
    fail "the menu entry does not start the packaged launcher"
# The packaged launcher finds the packaged game (moved under a scratch root
# here) and plays in the player's data directory.
source "$(dirname "$0")/play.sh"
mkdir -p "$WORK/shell"
play "$WORK/shell" env HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" "$WORK/root/usr/libexec/quib/quib-launcher"
[ -f "$WORK/data/quib/Quib.dat" ] || fail "the packaged game did not play in \$XDG_DATA_HOME/quib"

depends=$(dpkg-deb -f "$DEB" Depends)
for pkg in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 fonts-ipafont-gothic sound-theme-freedesktop qt6-qpa-plugins libqt6sql6-sqlite; do
    [[ ", $depends," == *", $pkg "* || ", $depends," == *", $pkg,"* ]] || fail "Depends lacks $pkg: $depends"
done
echo "ok: $(basename "$DEB")"
