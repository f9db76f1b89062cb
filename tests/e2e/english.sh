# An English desktop: the main window has its English title, the File menu its
# English access keys, and a first start writes the same files as under Japanese.
source "$(dirname "$0")/lib.sh"
unset LC_ALL LANGUAGE
export LANG=en_US.UTF-8
start_x
mkdir -p "$WORK/play"
(cd "$WORK/play" && exec "$QUIB") >"$WORK/game.log" 2>&1 &
GAMEPID=$!
WINDOW=$(quib_wait_window 'Quib') || fail "no main window titled Quib"
[ "$(xdotool getwindowname "$WINDOW")" = Quib ] || fail "main window title: $(xdotool getwindowname "$WINDOW")"
quit_from_menu # Alt+F, X: "E&xit" in "&File"
# The date texts follow the system's date format, which is not the interface language.
check_first_start_files
echo "english: ok"
