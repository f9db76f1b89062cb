# A first start in an empty directory, then Alt+F X: eleven default records and
# the five settings lines.
source "$(dirname "$0")/lib.sh"
start_x
start_game
# Every picture the start shows is a PNG read by Qt's built-in reader: no image
# format plugin is loaded for them, not even once the window has its icon's
# larger renderings (handed over after the first frame).
quib_until 100 bash -c "xprop -len 1000000 -id $WINDOW _NET_WM_ICON | grep -q 'Icon (256 x 256)'" ||
    fail "the window did not get its icon's larger renderings"
if grep -q '/imageformats/' "/proc/$GAMEPID/maps"; then
    fail "the start loaded image format plugins: $(grep -o '[^/]*imageformats/[^ ]*' "/proc/$GAMEPID/maps" | sort -u | tr '\n' ' ')"
fi
# With no ranking server set, the online module stays out, and the network and
# secret store's libraries with it.
if grep -qE 'libQt6Network|libqt6keychain|quib-online' "/proc/$GAMEPID/maps"; then
    fail "the start loaded the online side: $(grep -oE '[^/]*(libQt6Network|libqt6keychain|quib-online)[^ ]*' "/proc/$GAMEPID/maps" | sort -u | tr '\n' ' ')"
fi
quit_from_menu
check_first_start_files
echo "first start: ok"
