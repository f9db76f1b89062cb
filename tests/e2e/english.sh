# An English desktop: the main window has its English title, the File menu its
# English access keys, and a first start writes the same files as under Japanese.
source "$(dirname "$0")/lib.sh"
unset LC_ALL LANGUAGE
export LANG=en_US.UTF-8
start_x
mkdir -p "$WORK/play"
(cd "$WORK/play" && exec "$QUIB") >"$WORK/game.log" 2>&1 &
GAMEPID=$!
WINDOW=$(wait_window 'Quib') || fail "no main window titled Quib"
[ "$(xdotool getwindowname "$WINDOW")" = Quib ] || fail "main window title: $(xdotool getwindowname "$WINDOW")"
quit_from_menu # Alt+F, X: "E&xit" in "&File"
data="$WORK/play/Quib.dat"
[ "$(stat -c %s "$data")" = 1760 ] || fail "Quib.dat is $(stat -c %s "$data") bytes"
laps=$(printf '3846,%.0s' $(seq 25))3846
# The date texts follow the system's date format, which is not the interface language.
n=$("$RECORDTOOL" dump "$data" | grep -c "^未登録|99999|0|[^|]\+|$laps\$" || true)
[ "$n" = 11 ] || fail "expected 11 default records: $("$RECORDTOOL" dump "$data")"
expected=$(mktemp)
printf '%s\r\n' "$(sjis '[ｺﾞｰｽﾄ]')" "$(sjis '誤差=10000')" "$(sjis '表示=0')" "$(sjis '[ｽﾀｰﾄ音]')" "$(sjis '出力=0')" >"$expected"
cmp "$expected" "$WORK/play/Quib.INI" || fail "Quib.INI differs: $(od -c "$WORK/play/Quib.INI")"
echo "english: ok"
