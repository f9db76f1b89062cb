# Three runs typed in the real window, one ranked, one not, one cancelled: the two
# finished ones are rows of Quib.db with the laps as typed, beside the ten ranks
# taken over from Quib.dat when the database was made.
source "$(dirname "$0")/lib.sh"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed (Debian package sqlite3)"
start_x
ranks_a_slow_run_enters
start_game

# run GAP: a to z, GAP ms apart, from a moment after GO.
run() {
    count_to_go
    xdotool key --delay "$1" a b c d e f g h i j k l m n o p q r s t u v w x y z
    close_finish_box
}

run 100
give_name E2E
wait_windows_closed

run 150 # slower than the new rank 10: no prompt
wait_windows_closed

count_to_go
keys a b c Escape
sleep 0.3
quit_from_menu

db="$WORK/play/Quib.db"
[ -f "$db" ] || fail "no Quib.db"
[ "$(sqlite3 "$db" 'SELECT count(*) FROM runs WHERE imported = 1')" = 10 ] || fail "the ranks were not taken over once"
cols=$(printf 'lap_%s,' {a..z})
rows=$(sqlite3 -separator '|' "$db" "SELECT ifnull(rank, '-'), ifnull(name, ''), time, miss, ${cols%,} FROM runs WHERE imported = 0 ORDER BY id")
[ "$(wc -l <<<"$rows")" = 2 ] || fail "not two rows: $rows"
check() { # ROW RANK NAME GAP
    IFS='|' read -r -a f <<<"$(sed -n "$1p" <<<"$rows")"
    [ "${f[0]}" = "$2" ] && [ "${f[1]}" = "$3" ] && [ "${f[3]}" = 0 ] || fail "row $1 is ${f[*]:0:4}"
    sum=0
    for k in $(seq 4 29); do
        sum=$((sum + f[k]))
        [ "$k" = 4 ] && continue # A's lap holds the reaction to GO
        d=$((f[k] - $4))
        [ "${d#-}" -le 60 ] || fail "row $1: lap $((k - 3)) is ${f[k]} ms, typed $4 ms apart: ${f[*]}"
    done
    [ $((f[2] - sum)) -ge 0 ] && [ $((f[2] - sum)) -le 5 ] || fail "row $1: time ${f[2]} against laps summing to $sum"
}
check 1 10 E2E 100
check 2 - '' 150
echo "history: ok"
