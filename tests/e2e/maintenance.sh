# Records travel out through the real save dialog and back in through the real
# open dialog: lines 2, 5 and 7 are exported byte for byte in rank order, then
# imported, applied and saved at exit beside the entries they equal.
source "$(dirname "$0")/lib.sh"
start_x
mkdir -p "$WORK/play"
"$RECORDTOOL" write "$WORK/play/Quib.dat" r1:5000:0:192 r2:6000:1:230 r3:7000:0:269 r4:8000:0:307 r5:9000:2:346 \
    r6:10000:0:384 r7:11000:0:423 r8:12000:0:461 r9:13000:0:500 r10:14000:0:538 last:20000:3:769
cp "$WORK/play/Quib.dat" "$WORK/original.dat"
record() { dd if="$1" bs=160 skip=$(($2 - 1)) count=1 status=none; }

open_maintenance() {
    open_menu f
    keys m
    DIALOG=$(quib_wait_window '記録ﾌｧｲﾙ操作') || fail "the record file dialog did not appear"
    xdotool windowactivate --sync "$DIALOG" 2>/dev/null || true
}

# Waits up to 5 s until no visible window has this title.
gone() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Answers a message box of the game with Enter, and waits until it has gone.
answer_box() {
    ok_box "$1"
    gone 'Quib' || fail "the message box stayed ($1)"
}

start_game
open_maintenance
# From 閉じる: Tab to the list, Down selects line 2, Ctrl moves without selecting
# and Ctrl+Space adds a line: 2, then 5, then 7.
keys Tab Down ctrl+Down ctrl+Down ctrl+Down ctrl+space ctrl+Down ctrl+Down ctrl+space
keys Tab space # 書き出し
save=$(quib_wait_window '書き出しﾌｧｲﾙ指示') || fail "no save dialog"
xdotool windowactivate --sync "$save" 2>/dev/null || true
xdotool type --delay 60 'best' # the dialog adds .QBX
keys Return
answer_box "export"
exported="$WORK/play/best.QBX"
[ -f "$exported" ] || fail "no best.QBX: $(ls "$WORK/play")"
cat <(record "$WORK/original.dat" 2) <(record "$WORK/original.dat" 5) <(record "$WORK/original.dat" 7) >"$WORK/expected.QBX"
cmp "$WORK/expected.QBX" "$exported" || fail "best.QBX is not ranks 2, 5, 7: $("$RECORDTOOL" dump "$exported")"

xdotool windowactivate --sync "$DIALOG" 2>/dev/null || true
keys Tab space # 書き出し has the focus again: on to 取り込み
load=$(quib_wait_window '取り込みﾌｧｲﾙ選択') || fail "no open dialog"
xdotool windowactivate --sync "$load" 2>/dev/null || true
xdotool type --delay 60 'best'
keys Return
answer_box "import"

# A huge damaged file (64 GB of zeros, nothing on disk): the import shows its
# progress after half a second, and Esc there cancels it without a word. Had a
# record of it been merged, rank 1 would be all zero at the end.
truncate -s 64000000000 "$WORK/play/huge.QBX" # 400 million records
xdotool windowactivate --sync "$DIALOG" 2>/dev/null || true
keys space # 取り込み still has the focus
load=$(quib_wait_window '取り込みﾌｧｲﾙ選択') || fail "no open dialog for the huge file"
xdotool windowactivate --sync "$load" 2>/dev/null || true
xdotool type --delay 60 'huge'
keys Return
progress=$(quib_wait_window '取り込み処理') || fail "no progress box for a long import"
xdotool windowactivate --sync "$progress" 2>/dev/null || true
keys Escape
gone '取り込み処理' || fail "Esc did not cancel the import"
sleep 0.5
xdotool search --onlyvisible --name '^Quib$' >/dev/null 2>&1 && fail "a cancelled import said something"
rm "$WORK/play/huge.QBX"

xdotool windowactivate --sync "$DIALOG" 2>/dev/null || true
keys Tab space # 反映
answer_box "apply"
xdotool windowactivate --sync "$DIALOG" 2>/dev/null || true
keys Return # 反映 is disabled now: Enter is the default button, 閉じる
gone '記録ﾌｧｲﾙ操作' || fail "the dialog did not close"
quit_from_menu

# Each imported record lands below the entry it equals; the last run is untouched.
data="$WORK/play/Quib.dat"
[ "$(stat -c %s "$data")" = 1760 ] || fail "Quib.dat is $(stat -c %s "$data") bytes"
order=(1 2 2 3 4 5 5 6 7 7 11)
for slot in $(seq 1 11); do
    cmp <(record "$WORK/original.dat" "${order[slot - 1]}") <(record "$data" "$slot") ||
        fail "slot $slot is not original record ${order[slot - 1]}: $("$RECORDTOOL" dump "$data")"
done
echo "maintenance: ok"
