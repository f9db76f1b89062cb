# The game on a Wayland compositor (sway, headless), typed at with wtype: a whole
# run ranks in under a typed name and reaches Quib.dat at exit, as under X.
source "$(dirname "$0")/lib.sh"
trap 'quib_stop_sway; e2e_cleanup' EXIT
chmod 755 "$WORK"
quib_start_sway "$WORK/session" || fail "sway did not start"
mkdir -p "$WORK/play"
# The session's user may not reach the build tree.
cp "$QUIB" "$WORK/quib"
[ -n "$QUIB_UID" ] && chown -R "$QUIB_UID:$QUIB_UID" "$WORK/play"
type() { quib_as_user wtype "$@"; }

(cd "$WORK/play" && exec "${QUIB_AS_USER[@]}" env -u QT_QPA_PLATFORM "$WORK/quib") >"$WORK/game.log" 2>&1 &
GAMEPID=$!
quib_wait_sway_window 'Ｑｕｉｂ' >/dev/null || fail "the main window did not appear"
type -k Return # "タイムアタック" has the focus: arm
type -k Return # "準備ＯＫ？": countdown
sleep 3.5
type -d 100 abcdefghijklm1nopqrstuvwxyz # one miss, 100 ms apart
quib_wait_sway_window 'Quib' >/dev/null || fail "no Finish!! box"
type -k Return
quib_wait_sway_window 'ランクイン' >/dev/null || fail "no name prompt"
type -d 60 WL
type -k Return
quib_wait_sway_window 'Ｑｕｉｂ' >/dev/null || fail "the main window is gone"
sleep 0.5
quib_as_user grim "$WORK/play/screen.png" || fail "grim could not take the screen"
cp "$WORK/play/screen.png" wayland.png # left beside the test for a look
# Alt+F opens the menu, a popup that the compositor's window list does not show:
# wait until the screen changes, then x chooses 終了(&X).
screen() { quib_as_user grim - | md5sum; }
before=$(screen)
type -M alt -k f -m alt
quib_until 50 eval '[ "$(screen)" != "$before" ]' || fail "the menu Alt+F did not open"
type x
wait_game_exit

grep -v '^$' "$WORK/game.log" && fail "the game wrote to its log"
IFS='|' read -r name time miss _ laps <<<"$("$RECORDTOOL" dump "$WORK/play/Quib.dat" | sed -n 1p)"
[ "$name" = WL ] || fail "rank 1 is '$name'"
[ "$miss" = 1 ] || fail "misses $miss"
IFS=',' read -r -a lap <<<"$laps"
for k in $(seq 1 25); do
    want=100
    [ "$k" = 13 ] && want=200
    d=$((lap[k] - want))
    [ "${d#-}" -le 60 ] || fail "lap $((k + 1)) is ${lap[k]} ms, typed $want ms apart: $laps"
done
echo "wayland: ok ($time ms)"
