# Shared set-up for run.sh and test.sh: install what is missing, then configure a build tree.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

install_deps() {
    local missing=()
    local pkg
    while IFS= read -r pkg; do
        pkg="${pkg%%#*}"
        pkg="$(echo "$pkg" | tr -d '[:space:]')"
        [ -n "$pkg" ] || continue
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < "$ROOT/scripts/deps.txt"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

setup_ccache() {
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/corvalink-ccache}"
    export CCACHE_BASEDIR="$ROOT"
    export CCACHE_NOHASHDIR=1
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
    mkdir -p "$CCACHE_DIR"
}

# configure_build <build dir> <cmake args...>
# Configures every time: the folder list is gathered when CMake runs, so a tree configured
# before a new folder arrived would otherwise never build or test it.
configure_build() {
    local dir="$1"; shift
    setup_ccache
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}

jobs() {
    nproc 2>/dev/null || echo 2
}
