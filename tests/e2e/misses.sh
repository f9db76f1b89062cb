# A run typed in the real window with misses, among them a shifted key and a
# punctuation key: each is a row of Quib.db's misses with the letter due and the
# byte the key gave. Then 記録の推移's runs list, opened from the menu, sets that run
# as the ghost (Alt+R on its button), and the settings file keeps the choice.
source "$(dirname "$0")/lib.sh"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed (Debian package sqlite3)"
start_x
start_game

count_to_go
xdotool key --delay 100 a b shift+x c d e f g h i j k l m n o p q semicolon r s t u v w x y z
close_finish_box
give_name E2E
wait_windows_closed

db="$WORK/play/Quib.db"
[ -f "$db" ] || fail "no Quib.db"
run=$(sqlite3 "$db" 'SELECT id FROM runs WHERE imported = 0')
misses=$(sqlite3 -separator '|' "$db" "SELECT run, seq, due, typed, at_ms FROM misses ORDER BY seq")
[ "$(wc -l <<<"$misses")" = 2 ] || fail "not two misses: $misses"
IFS='|' read -r -a m1 <<<"$(sed -n 1p <<<"$misses")"
IFS='|' read -r -a m2 <<<"$(sed -n 2p <<<"$misses")"
[ "${m1[0]}" = "$run" ] && [ "${m1[2]}" = 3 ] && [ "${m1[3]}" = 88 ] || fail "first miss: ${m1[*]}"   # X for C
[ "${m2[0]}" = "$run" ] && [ "${m2[2]}" = 18 ] && [ "${m2[3]}" = 59 ] || fail "second miss: ${m2[*]}" # ; for R
laps=$(sqlite3 "$db" "SELECT lap_a, lap_c FROM runs WHERE id = $run")
# A miss's moment lies within the lap of its letter: after B's split, before C's.
b_split=$(sqlite3 "$db" "SELECT lap_a + lap_b FROM runs WHERE id = $run")
c_split=$(sqlite3 "$db" "SELECT lap_a + lap_b + lap_c FROM runs WHERE id = $run")
[ "${m1[4]}" -gt "$b_split" ] && [ "${m1[4]}" -lt "$c_split" ] || fail "X at ${m1[4]} ms, B at $b_split, C at $c_split ($laps)"

# The runs list opens on the newest run; its button makes it the ghost.
open_menu r
keys p
progress=$(quib_wait_window '記録の推移') || fail "the progress window did not open"
xdotool windowactivate --sync "$progress" 2>/dev/null || true
xdotool mousemove --window "$progress" 185 12 click 1 # the 記録一覧 tab
sleep 0.5
keys alt+r
sleep 0.3
keys Escape
wait_windows_closed
quit_from_menu

ini=$(iconv -f CP932 -t UTF-8 "$WORK/play/Quib.INI")
grep -qx $'ｺﾞｰｽﾄの再生=2\r' <<<"$ini" || fail "the ghost choice was not saved: $ini"
grep -qx $"ｺﾞｰｽﾄのﾗﾝ=$run"$'\r' <<<"$ini" || fail "the ghost's run $run was not saved: $ini"
echo "misses: ok"
