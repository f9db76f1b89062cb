# Shared by the install tests: a scratch directory that goes at exit with any
# game still running, fail(), and play().
WORK=$(mktemp -d)
GAMEPID=
cleanup() {
    [ -n "$GAMEPID" ] && kill -9 "$GAMEPID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Starts a command in a directory, waits until the game is ready to be ended,
# ends it as a logout would and waits for it to save.
play() {
    local dir=$1
    shift
    (cd "$dir" && QT_QPA_PLATFORM=offscreen exec "$@") >"$WORK/game.log" 2>&1 &
    GAMEPID=$!
    # Ready once it catches SIGTERM (bit 15 of the caught-signals mask).
    local ready=
    for _ in $(seq 200); do
        mask=$(sed -n 's/^SigCgt:\s*//p' "/proc/$GAMEPID/status" 2>/dev/null || true)
        if [ -n "$mask" ] && (( (16#$mask >> 14) & 1 )); then
            ready=1
            break
        fi
        kill -0 "$GAMEPID" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$ready" ] || { cat "$WORK/game.log" >&2; fail "the game did not start: $*"; }
    kill -TERM "$GAMEPID"
    wait "$GAMEPID" || fail "the game ended with status $?"
    GAMEPID=
}
