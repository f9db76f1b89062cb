# SIGTERM while the box about a damaged data file is shown, before the main
# window exists: the game ends at once and in order, keeping the damaged file
# under its backup name and saving both files, as at any other moment.
source "$(dirname "$0")/lib.sh"
start_x
mkdir -p "$WORK/play"
data="$WORK/play/Quib.dat"
records=()
for i in $(seq 11); do records+=("P$i:$((5000 + i)):0:190"); done
"$RECORDTOOL" write "$data" "${records[@]}"
head -c 40 /dev/zero >>"$data"
cp "$data" "$WORK/damaged"
(cd "$WORK/play" && exec "$QUIB") >"$WORK/game.log" 2>&1 &
GAMEPID=$!
quib_wait_window 'Quib' >/dev/null || fail "the start-up box did not appear"
kill -TERM "$GAMEPID"
wait_game_exit
[ "$(stat -c %s "$data")" = 1760 ] || fail "Quib.dat is $(stat -c %s "$data") bytes"
cmp -s "$WORK/damaged" "$data.bak" || fail "the damaged file was not kept as Quib.dat.bak"
cmp -s <(head -c 1760 "$WORK/damaged") "$data" || fail "the records were not saved as loaded"
[ -f "$WORK/play/Quib.INI" ] || fail "Quib.INI was not saved"
echo "signal during start-up: ok"
