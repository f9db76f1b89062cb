# A game whose online module is missing: with a ranking server set it starts,
# plays, and queues each run for the server as usual; opening the online ranking
# window shows a box in its place, and the game plays on. The game is a copy of the binary alone, so the module it looks for
# beside itself is not there.
# Usage: online_missing.sh QUIB RECORDTOOL
source "$(dirname "$0")/lib.sh"
command -v sqlite3 >/dev/null || fail "sqlite3 is not installed (Debian package sqlite3)"
mkdir -p "$WORK/bin"
cp "$QUIB" "$WORK/bin/quib"
QUIB=$WORK/bin/quib

start_x
mkdir -p "$WORK/play"
# Ten ranks no run here beats: no name prompt.
"$RECORDTOOL" write "$WORK/play/Quib.dat" r1:1000:0:38 r2:1000:0:38 r3:1000:0:38 r4:1000:0:38 r5:1000:0:38 \
    r6:1000:0:38 r7:1000:0:38 r8:1000:0:38 r9:1000:0:38 r10:1000:0:38 last:9000:0:346
{
    printf '[拡張]\r\n'
    printf 'ﾗﾝｷﾝｸﾞｻｰﾊﾞｰ=http://127.0.0.1:9\r\n'
    printf 'ﾗﾝｷﾝｸﾞの名前=E2E\r\n'
} | iconv -f UTF-8 -t CP932 >"$WORK/play/Quib.INI"
start_game

run() {
    count_to_go
    xdotool key --delay 100 a b c d e f g h i j k l m n o p q r s t u v w x y z
    close_finish_box
    wait_windows_closed
}
run

# The window's place: a box that says why (its words are tst_online's), and no window.
open_menu r
keys o
box=$(quib_wait_window 'Quib') || fail "no box when the online ranking was opened"
xdotool search --onlyvisible --name 'オンラインランキング' >/dev/null && fail "an online ranking window opened"
[ -n "${QUIB_E2E_SHOTS:-}" ] && import -window root "$QUIB_E2E_SHOTS/online-missing.png"
xdotool windowactivate --sync "$box" 2>/dev/null || true
keys Return
wait_windows_closed

# And plays on: a second run, both queued.
run
quit_from_menu
db="$WORK/play/Quib.db"
[ "$(sqlite3 "$db" 'SELECT count(*) FROM runs WHERE imported = 0')" = 2 ] || fail "the runs are not in Quib.db"
[ "$(sqlite3 "$db" 'SELECT count(*) FROM outbox WHERE state = 0')" = 2 ] || fail "the runs are not queued for the server"
echo "ok"
