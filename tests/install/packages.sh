# The package lists and their installer (scripts/lib.sh): the play list holds
# what the Debian package builds with and needs, the test list only the rest;
# ./scripts/play asks for the play list alone, ./scripts/test for both; as root
# apt-get shows its progress, without root the player is told what to run, with
# su where there is no sudo.
# Usage: packages.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/play.sh"
SRC=$1
list() { grep -v -e '^#' -e '^$' "$1" | sort -u; }
list "$SRC/scripts/packages-play.txt" >"$WORK/play"
list "$SRC/scripts/packages.txt" >"$WORK/test"

# A field of debian/control or debian/tests/control as one package a line,
# versions, alternatives and substitution variables left out.
field() {
    awk -v f="$2:" '/^[A-Za-z-]+:/ {cur = $1} cur == f {sub("^" f, ""); print}' "$1" |
        tr ',|' '\n\n' | sed 's/(.*)//; s/\[.*\]//' | tr -d ' ' | grep -v -e '^\$' -e '^$' | sort -u
}
{ field "$SRC/debian/control" Build-Depends | grep -v '^debhelper-compat$'
  awk '/^Package: quib$/ {p = 1} p' "$SRC/debian/control" >"$WORK/binary"
  field "$WORK/binary" Depends
  field "$WORK/binary" Recommends; } | sort -u >"$WORK/needed"
missing=$(comm -23 "$WORK/needed" "$WORK/play")
[ -z "$missing" ] || fail "the play list lacks what the package builds with or needs: $missing"
both=$(comm -12 "$WORK/play" "$WORK/test")
[ -z "$both" ] || fail "in both lists: $both"
field "$SRC/debian/tests/control" Depends | grep -v '^quib$' >"$WORK/autopkgtest"
missing=$(comm -23 "$WORK/autopkgtest" <(sort -u "$WORK/play" "$WORK/test"))
[ -z "$missing" ] || fail "the lists lack what the autopkgtest needs: $missing"

# The installer, with dpkg-query, apt-get, id and sudo stood in for: every package
# counts as missing, apt-get notes its arguments.
mkdir -p "$WORK/bin"
cat >"$WORK/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat >"$WORK/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >>"$QUIB_TEST_APT"
STUB
chmod +x "$WORK/bin/"*
# A PATH of the tools lib.sh uses and the stand-ins, without sudo.
mkdir -p "$WORK/nosudo"
for tool in bash cat grep sort wc dirname id env; do ln -s "$(command -v "$tool")" "$WORK/nosudo/$tool"; done
ln -s "$WORK/bin/dpkg-query" "$WORK/bin/apt-get" "$WORK/nosudo/"
installer() { # installer UID [LIST...]
    local uid=$1
    shift
    printf '#!/bin/sh\necho %s\n' "$uid" >"$WORK/bin/id"
    chmod +x "$WORK/bin/id"
    rm -f "$WORK/nosudo/id"
    ln -s "$WORK/bin/id" "$WORK/nosudo/id"
    : >"$WORK/apt"
    QUIB_TEST_APT="$WORK/apt" PATH="$WORK/nosudo" bash -c 'source "$1/scripts/lib.sh"; shift; quib_install_packages "$@"' \
        quib "$SRC" "$@" >"$WORK/out" 2>&1
}

installer 0 || fail "the installer failed as root: $(cat "$WORK/out")"
grep -qx -- '-q update' "$WORK/apt" || fail "apt-get update was not run: $(cat "$WORK/apt")"
installed=$(sed -n 's/^-q install -y //p' "$WORK/apt" | tr ' ' '\n' | sort -u)
[ "$installed" = "$(cat "$WORK/play")" ] || fail "./scripts/play installed $(echo $installed), not the play list"
grep -q "Installing $(wc -l <"$WORK/play") Debian packages" "$WORK/out" || fail "no count shown: $(cat "$WORK/out")"

installer 0 "$SRC/scripts/packages.txt" || fail "the installer failed as root: $(cat "$WORK/out")"
installed=$(sed -n 's/^-q install -y //p' "$WORK/apt" | tr ' ' '\n' | sort -u)
[ "$installed" = "$(sort -u "$WORK/play" "$WORK/test")" ] || fail "./scripts/test did not install both lists"

! installer 1000 || fail "the installer went on without root"
[ ! -s "$WORK/apt" ] || fail "apt-get ran without root"
grep -q "^  su -c 'apt-get install -y .*fonts-ipafont-gothic.*'\$" "$WORK/out" || fail "no su command without sudo: $(cat "$WORK/out")"

printf '#!/bin/sh\n' >"$WORK/nosudo/sudo"
chmod +x "$WORK/nosudo/sudo"
! installer 1000 || fail "the installer went on without root"
grep -q '^  sudo apt-get install -y .*fonts-ipafont-gothic' "$WORK/out" || fail "no sudo command: $(cat "$WORK/out")"
echo ok
