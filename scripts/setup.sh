# Shared by scripts/play and scripts/test: installs the missing Debian packages,
# then configures and builds Quib in build/ (only what changed is rebuilt).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

quib_missing_packages() {
    local pkg missing=()
    while read -r pkg; do
        [ -z "$pkg" ] && continue
        [[ "$pkg" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done <"$root/scripts/packages.txt"
    echo "${missing[@]:-}"
}

quib_install_packages() {
    local missing
    missing=$(quib_missing_packages)
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: $missing"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
    else
        echo "Quib needs these Debian packages first. Run:" >&2
        echo "  sudo apt-get install -y $missing" >&2
        exit 1
    fi
}

quib_build() {
    quib_build_in "$build" "$@"
}

# quib_build_in DIR [CMAKE OPTION...]: the same in another build directory.
quib_build_in() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    fi
    cmake --build "$dir"
}
