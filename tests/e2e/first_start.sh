# A first start in an empty directory, then Alt+F X: eleven default records and
# the five settings lines.
source "$(dirname "$0")/lib.sh"
start_x
start_game
quit_from_menu
data="$WORK/play/Quib.dat"
[ "$(stat -c %s "$data")" = 1760 ] || fail "Quib.dat is $(stat -c %s "$data") bytes"
laps=$(printf '3846,%.0s' $(seq 25))3846
n=$("$RECORDTOOL" dump "$data" | grep -c "^未登録|99999|0|[^|]\+|$laps\$" || true)
[ "$n" = 11 ] || fail "expected 11 default records: $("$RECORDTOOL" dump "$data")"
expected=$(mktemp)
printf '%s\r\n' "$(sjis '[ｺﾞｰｽﾄ]')" "$(sjis '誤差=10000')" "$(sjis '表示=0')" "$(sjis '[ｽﾀｰﾄ音]')" "$(sjis '出力=0')" >"$expected"
cmp "$expected" "$WORK/play/Quib.INI" || fail "Quib.INI differs: $(od -c "$WORK/play/Quib.INI")"
echo "first start: ok"
