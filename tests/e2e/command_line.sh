# --help and --version print and end without a display and without touching a
# file; an argument that neither the game nor Qt knows ends with status 2. Qt's
# own options still reach Qt.
source "$(dirname "$0")/lib.sh"
mkdir -p "$WORK/play" "$WORK/runtime"
chmod 700 "$WORK/runtime"
cd "$WORK/play"

# run STATUS ARGS...: runs the game with no display, sets $out and $err.
run() {
    local want=$1 rc=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$WORK/runtime" "$QUIB" "$@" >"$WORK/out" 2>"$WORK/err" || rc=$?
    out=$(cat "$WORK/out") err=$(cat "$WORK/err")
    [ "$rc" = "$want" ] || fail "[$*] exit status $rc, not $want: $out $err"
    [ -z "$(ls -A)" ] || fail "[$*] left files: $(ls -A)"
}

for help in --help -h "--help --version" "-platform offscreen -h"; do
    run 0 $help
    [[ "$out" == "使い方: quib [オプション]"* ]] || fail "[$help] prints: $out"
    [[ "$out" == *"--version"* ]] || fail "[$help] names no --version: $out"
    [ -z "$err" ] || fail "[$help] says on stderr: $err"
done
for version in --version "--version --help"; do
    run 0 $version
    [ "$out" = "Quib 0.8" ] || fail "[$version] prints: $out"
done

# In English when the desktop prefers it.
LANG=en_US.UTF-8 LC_ALL= LANGUAGE=en run 0 --help
[[ "$out" == "Usage: quib [option]"* ]] || fail "English help: $out"

# In the language chosen in the game, whatever the desktop prefers; the settings
# file is only read.
printf '[\x8a\x67\x92\xa3]\r\n\x8c\xbe\x8c\xea=2\r\n' >Quib.INI # [拡張] 言語=2 in code page 932
before=$(sha256sum Quib.INI)
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY "$QUIB" --help >"$WORK/out" 2>&1 || rc=$?
[ "$rc" = 0 ] || fail "help beside a settings file: status $rc"
[[ "$(cat "$WORK/out")" == "Usage: quib [option]"* ]] || fail "help beside 言語=2: $(cat "$WORK/out")"
[ "$(sha256sum Quib.INI)" = "$before" ] && [ "$(ls -A)" = Quib.INI ] || fail "help touched the files: $(ls -A)"
rm Quib.INI

# Qt takes its options out; what is left is unknown, named, and nothing starts.
for args in "--bogus" "-platform offscreen --bogus" "extra" "-platform offscreen -x -y"; do
    QT_QPA_PLATFORM=offscreen run 2 $args
    word=${args#-platform offscreen }
    word=${word%% *}
    [[ "$err" == *"quib: 不明な引数です: $word"* ]] || fail "[$args] says: $err"
    [[ "$err" == *"「quib --help」"* ]] || fail "[$args] gives no hint: $err"
done
echo "command line: ok"
