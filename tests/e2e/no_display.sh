# Without a display that answers, the game says so in one line instead of a
# toolkit abort, and the way to start it that the line gives works as written.
source "$(dirname "$0")/lib.sh"
mkdir -p "$WORK/play" "$WORK/runtime"
chmod 700 "$WORK/runtime"
n=1000
while xdpyinfo -display ":$n" >/dev/null 2>&1; do n=$((n + 1)); done

# Variables to set | what the line must say
cases=(
    "|no display found (neither WAYLAND_DISPLAY nor DISPLAY is set)"
    "DISPLAY=:$n|cannot connect to the display (DISPLAY=:$n)"
    "WAYLAND_DISPLAY=wayland-absent|cannot connect to the display (WAYLAND_DISPLAY=wayland-absent)"
    "WAYLAND_DISPLAY=wayland-absent DISPLAY=:$n|cannot connect to the display (WAYLAND_DISPLAY=wayland-absent, DISPLAY=:$n)"
    "QT_QPA_PLATFORM=wayland-absent|Qt's Wayland platform plugin is not installed; install the Debian package qt6-wayland"
)
for c in "${cases[@]}"; do
    vars=${c%%|*} want=${c#*|}
    rc=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$WORK/runtime" \
        $vars "$QUIB" 2>&1) || rc=$?
    [ "$rc" = 2 ] || fail "[$vars] exit status $rc: $out"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "[$vars] more than one line: $out"
    [[ "$out" == "quib: $want"* ]] || fail "[$vars] says: $out"
done

# The hint, run as printed from where the game was started by a relative path.
cd "$WORK/play"
rel=$(realpath --relative-to=. "$QUIB")
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$rel" 2>&1) || true
hint=${out#*virtual X display: }
hint=${hint% (Debian package xvfb)}
[ "$hint" = "xvfb-run -a $rel" ] || fail "the hint is '$hint': $out"
env -u DISPLAY -u WAYLAND_DISPLAY setsid bash -c "$hint" >"$WORK/game.log" 2>&1 &
session=$!
pid=
quib_until 200 eval 'pid=$(pgrep -s "$session" -x quib)' || fail "'$hint' started no game"
env=$(tr '\0' '\n' <"/proc/$pid/environ")
DISPLAY=$(sed -n 's/^DISPLAY=//p' <<<"$env") XAUTHORITY=$(sed -n 's/^XAUTHORITY=//p' <<<"$env") \
    quib_wait_window 'Ｑｕｉｂ' >/dev/null || fail "'$hint' showed no main window"
kill -TERM "$pid"
wait "$session" || fail "'$hint' ended with status $?"
[ "$(stat -c %s Quib.dat)" = 1760 ] || fail "'$hint' did not end in order"
echo "no display: ok"
