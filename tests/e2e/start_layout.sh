# The main window's place and size on a start with nothing kept in the cache
# folder, on the next start (which shows the window before any font is loaded)
# and on a start whose kept menu bar height is wrong: the same each time once the
# window has settled, and the wrong height kept no longer.
source "$(dirname "$0")/lib.sh"
start_x
kept="$XDG_CACHE_HOME/Quib/start-layout"

# The client area's place on the screen and its size.
placed() {
    xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}
settled() {
    local before now
    before=$(placed)
    for _ in $(seq 20); do
        sleep 0.2
        now=$(placed)
        [ "$now" = "$before" ] && break
        before=$now
    done
    echo "$now"
}

start_game
first=$(settled)
quit_from_menu
[ -s "$kept" ] || fail "nothing kept in the cache folder"
[ ! -e "$WORK/play/start-layout" ] || fail "the start layout was written into the game's folder"

start_game
warm=$(settled)
quit_from_menu
[ "$warm" = "$first" ] || fail "with the layout kept the window is at $warm, not $first"

sed -i 's/^menubar .*/menubar 40/' "$kept"
start_game
stale=$(settled)
quit_from_menu
[ "$stale" = "$first" ] || fail "with a wrong height kept the window is at $stale, not $first"
! grep -qx 'menubar 40' "$kept" || fail "the wrong height is still kept"
echo "start layout: ok ($first)"
