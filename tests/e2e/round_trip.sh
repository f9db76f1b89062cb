# An eleven-record file, with bytes in its gaps, comes back byte for byte; a
# ghost setting checked from the menu is stored; SIGTERM saves like the menu.
source "$(dirname "$0")/lib.sh"
start_x
mkdir -p "$WORK/play"
"$RECORDTOOL" write "$WORK/play/Quib.dat" 'あいうえおかきく:4321:0:166' 'Bob:5000:3:192' 'Cé:6000:1:230' \
    r4:7000:0:269 r5:8000:0:307 r6:9000:0:346 r7:10000:0:384 r8:11000:0:423 r9:12000:0:461 r10:13000:2:500 '3位:6000:1:230'
cp "$WORK/play/Quib.dat" "$WORK/original.dat"
start_game
quit_from_menu
cmp "$WORK/original.dat" "$WORK/play/Quib.dat" || fail "Quib.dat changed"

start_game
open_menu f
keys g # ゴースト(&G)
wait_windows_closed
kill -TERM "$GAMEPID"
wait_game_exit
cmp "$WORK/original.dat" "$WORK/play/Quib.dat" || fail "Quib.dat changed after SIGTERM"
LC_ALL=C grep -qF "$(sjis '表示=1')" "$WORK/play/Quib.INI" || fail "the ghost check mark was not saved"
echo "round trip: ok"
