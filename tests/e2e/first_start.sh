# A first start in an empty directory, then Alt+F X: eleven default records and
# the five settings lines.
source "$(dirname "$0")/lib.sh"
start_x
start_game
quit_from_menu
check_first_start_files
echo "first start: ok"
