# Without a display the game says so in one line instead of a toolkit abort.
QUIB=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$QUIB" 2>&1) && { echo "FAIL: started without a display"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || { echo "FAIL: more than one line: $out"; exit 1; }
printf '%s\n' "$out" | grep -q 'xvfb-run' || { echo "FAIL: no hint: $out"; exit 1; }
echo "no display: ok"
