# The game on a Wayland compositor (sway, headless), typed at with wtype: a whole
# run ranks in under a typed name and reaches Quib.dat at exit, as under X, and
# goes out through the save dialog as a record file. Screenshots of the ranking
# and of the save dialog are left beside the test for a look.
source "$(dirname "$0")/lib.sh"
trap 'quib_stop_sway; e2e_cleanup' EXIT
chmod 755 "$WORK"
quib_start_sway "$WORK/session" || fail "sway did not start"
mkdir -p "$WORK/play"
# The session's user may not reach the build tree.
cp "$QUIB" "$WORK/quib"
[ -n "$QUIB_UID" ] && chown -R "$QUIB_UID:$QUIB_UID" "$WORK/play"
press() { quib_as_user wtype "$@"; }
shoot() { sleep 0.5; quib_as_user grim "$WORK/play/screen.png" && cp "$WORK/play/screen.png" "$1"; }

(cd "$WORK/play" && exec "${QUIB_AS_USER[@]}" env -u QT_QPA_PLATFORM "$WORK/quib") >"$WORK/game.log" 2>&1 &
GAMEPID=$!
quib_wait_sway_window 'Ｑｕｉｂ' >/dev/null || fail "the main window did not appear"
press -k Return # "タイムアタック" has the focus: arm
press -k Return # "準備ＯＫ？": countdown
sleep 3.5
press -d 100 abcdefghijklm1nopqrstuvwxyz # one miss, 100 ms apart
quib_wait_sway_window 'Quib' >/dev/null || fail "no Finish!! box"
press -k Return
quib_wait_sway_window 'ランクイン' >/dev/null || fail "no name prompt"
press -d 60 WL
press -k Return
quib_wait_sway_window 'Ｑｕｉｂ' >/dev/null || fail "the main window is gone"
shoot wayland.png || fail "grim could not take the screen"
# Alt+F opens the menu, a popup that the compositor's window list does not show:
# wait until the screen changes before the next key.
screen() { quib_as_user grim - | md5sum; }
menu() {
    local before
    before=$(screen)
    press -M alt -k "$1" -m alt
    quib_until 50 eval '[ "$(screen)" != "$before" ]' || fail "the menu Alt+$1 did not open"
}

# The new best run out through the save dialog: 記録ﾌｧｲﾙ操作(&M), the list's
# first line, 書き出し, a name, then the box that says it is done.
menu f
press m
quib_wait_sway_window '記録ﾌｧｲﾙ操作' >/dev/null || fail "the record file dialog did not appear"
press -k Tab -k Down -k Up -k Tab -k space
quib_wait_sway_window '書き出しﾌｧｲﾙ指示' >/dev/null || fail "no save dialog"
shoot wayland-save.png || fail "grim could not take the screen"
press -d 60 best # the dialog adds .QBX
press -k Return
quib_wait_sway_window 'Quib' >/dev/null || fail "no message box after the export"
press -k Return
quib_wait_sway_window '記録ﾌｧｲﾙ操作' >/dev/null || fail "the record file dialog is gone"
# Esc does nothing here: back from 書き出し past the list to 閉じる.
press -M shift -k Tab -k Tab -m shift -k space
quib_wait_sway_window 'Ｑｕｉｂ' >/dev/null || fail "the main window is gone"

menu f
press x
wait_game_exit

grep -v '^$' "$WORK/game.log" && fail "the game wrote to its log"
IFS='|' read -r name time miss _ laps <<<"$("$RECORDTOOL" dump "$WORK/play/Quib.dat" | sed -n 1p)"
[ "$name" = WL ] || fail "rank 1 is '$name'"
[ "$miss" = 1 ] || fail "misses $miss"
check_typed_laps "$laps"
cmp "$WORK/play/best.QBX" <(head -c 160 "$WORK/play/Quib.dat") || fail "best.QBX is not the new best run"
echo "wayland: ok ($time ms)"
