# Shared set-up for run.sh and test.sh: install what is missing, then configure a build tree.
# Sourced, not run.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The audio folders whose tests the nightly run repeats under ThreadSanitizer: every deliverable
# of the audio road that runs threads of its own.
AUDIO_TSAN_DIRS="audio/engine;audio/hal/common;audio/hal/input;audio/hal/output;audio/hal/backends;audio/service;audio/api;audio/devmon;audio/common"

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

# Clang and its libFuzzer runtime for the fuzz tree (scripts/fuzz.sh), when missing.
install_fuzz_deps() {
    if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
        echo "Installing clang"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang libclang-rt-dev 2>/dev/null ||
            DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang
    fi
}

setup_ccache() {
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/corvalink-ccache}"
    export CCACHE_BASEDIR="$ROOT"
    export CCACHE_NOHASHDIR=1
    # Depend mode: a unit the cache does not hold is compiled once, and the headers it read are
    # taken from the compiler's own dependency file (every unit is compiled with -MD). The default
    # mode runs the preprocessor over the unit first to key it, a pass that cost a fifth of each
    # small library unit in a cold build; a unit the cache holds is found as before, by the
    # contents of the source, its headers and the command line.
    export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
    # The test programs share a precompiled header (tests/support): the cache keys a unit that
    # reads it by the header's contents, and cannot see the macros inside it (pch_defines) or
    # whether it used __DATE__/__TIME__ (time_macros, which no header here does). The header is
    # written just before the units that read it are compiled, which would otherwise make each
    # of them "too new" to be stored in a fresh build (include_file_mtime, include_file_ctime).
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
    # The cache hashes every file a unit reads, the 100 MB precompiled headers too, for each of
    # the tree's 2,800 units: a fifth of a second of a small test unit's half second. The inode
    # cache keeps a file's hash while its inode, size and times stay the same, so each header is
    # hashed once per build.
    export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"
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

# VYRA_JOBS caps the parallel compile and test jobs where the machine is shared.
jobs() {
    if [ -n "${VYRA_JOBS:-}" ]; then
        echo "$VYRA_JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}

# Compile jobs: one more than the cores. A unit spends part of its time writing its object and
# waiting for its headers' pages, and with one job per core that time was left idle (a cold build
# on two cores kept 1.84 of them busy).
build_jobs() {
    if [ -n "${VYRA_JOBS:-}" ]; then
        echo "$VYRA_JOBS"
    else
        echo $(( $(jobs) + 1 ))
    fi
}

# Tests run two per core: most of their time is spent waiting on sockets, timers and X servers
# (measured on two cores: 298 CPU-s over 745 s of test programs, 40 % of a core each), so at one
# and a half per core the cores stood 40 % idle. Fewer where memory is short (half a GB each).
test_jobs() {
    local n mem
    n=$(( 2 * $(jobs) ))
    mem="$(awk '/^MemAvailable:/ { print int($2 / 524288) }' /proc/meminfo 2>/dev/null || true)"
    if [ -n "$mem" ] && [ "$mem" -ge 2 ] && [ "$mem" -lt "$n" ]; then
        n="$mem"
    fi
    echo "$n"
}

# ---- Stage times ----
# Each stage of a run prints its wall time and the CPU time (user + system) of everything it
# ran, and appends "<stage> <wall s> <cpu s>" to $VYRA_STAGE_LOG when that is set (.ci/run
# prints the table from it), so where the minutes go is seen on every run.

# CPU seconds used so far by the waited-for children of this shell (read without a fork).
_children_cpu() {
    local stat
    read -r -a stat < "/proc/$$/stat"
    # Fields after the command name: cutime and cstime are the 16th and 17th of the line.
    echo "$(( stat[15] + stat[16] )) $(getconf CLK_TCK)"
}

_stage_record() {
    local name="$1" wall="$2" cpu="$3"
    printf '== stage %-9s wall %7.1f s   cpu %7.1f s\n' "$name" "$wall" "$cpu"
    if [ -n "${VYRA_STAGE_LOG:-}" ]; then
        printf '%s %.1f %.1f\n' "$name" "$wall" "$cpu" >> "$VYRA_STAGE_LOG"
    fi
}

_STAGE_NAME=""
_STAGE_WALL=""
_STAGE_TICKS=""
stage_begin() {
    _STAGE_NAME="$1"
    _STAGE_WALL="$EPOCHREALTIME"
    local ticks hz
    read -r ticks hz <<< "$(_children_cpu)"
    _STAGE_TICKS="$ticks"
}

# stage_end: records the stage begun last. Returns the wall and CPU seconds in
# _STAGE_LAST_WALL and _STAGE_LAST_CPU for callers that split a stage further.
stage_end() {
    local ticks hz
    read -r ticks hz <<< "$(_children_cpu)"
    _STAGE_LAST_WALL="$(awk -v a="$_STAGE_WALL" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')"
    _STAGE_LAST_CPU="$(awk -v t="$(( ticks - _STAGE_TICKS ))" -v hz="$hz" 'BEGIN { printf "%.1f", t / hz }')"
    if [ "${1:-}" != "--quiet" ]; then
        _stage_record "$_STAGE_NAME" "$_STAGE_LAST_WALL" "$_STAGE_LAST_CPU"
    fi
}

# build_timed <build dir> [cmake --build arguments...]
# Builds and records two stages, compile and link: Ninja's log gives each step's duration, and
# the build's wall and CPU time are shared out by the steps' durations (compiling includes the
# generated sources, linking includes the test discovery run after each test program is linked).
build_timed() {
    local dir="$1"; shift
    local log="$dir/.ninja_log"
    local before=0
    [ -f "$log" ] && before="$(wc -l < "$log")"
    stage_begin build
    local rc=0
    cmake --build "$dir" "$@" || rc=$?
    stage_end --quiet
    local after=0
    [ -f "$log" ] && after="$(wc -l < "$log")"
    # Ninja compacts its log now and then; the whole log is read then.
    [ "$after" -ge "$before" ] || before=1
    local split
    # A step with several outputs has one line per output, all with the step's times and command hash.
    split="$(tail -n +"$(( before + 1 ))" "$log" 2>/dev/null | awk -F'\t' '
        /^#/ { next }
        {
            key = $1 "\t" $2 "\t" $5
            d[key] = ($2 - $1) / 1000.0
            if ($4 ~ /\.so$/ || $4 ~ /^(bin|fuzz|bench)\//) kind[key] = "link"
            else if (kind[key] != "link" && ($4 ~ /\.o$/ || $4 ~ /_autogen/ || $4 ~ /\.(cpp|h|qm|qrc)$/)) kind[key] = "compile"
            else if (kind[key] == "") kind[key] = "other"
        }
        END {
            for (k in d) {
                if (kind[k] == "link") link += d[k]
                else if (kind[k] == "compile") compile += d[k]
                else other += d[k]
            }
            printf "%.1f %.1f %.1f\n", compile, link, other
        }')"
    local c l o
    read -r c l o <<< "$split"
    echo "== build steps (job seconds): compile $c, link $l, other $o"
    local parts
    parts="$(awk -v c="$c" -v l="$l" -v o="$o" -v w="$_STAGE_LAST_WALL" -v u="$_STAGE_LAST_CPU" 'BEGIN {
        t = c + l + o; if (t <= 0) { t = 1; c = 1 }
        printf "%.1f %.1f %.1f %.1f\n", w * (c + o) / t, u * (c + o) / t, w * l / t, u * l / t }')"
    local cw cc lw lc
    read -r cw cc lw lc <<< "$parts"
    _stage_record compile "$cw" "$cc"
    _stage_record link "$lw" "$lc"
    # The costliest translation units of this build, for .ci/run's table (and for anyone who
    # wonders where a change added time).
    if [ -n "${VYRA_STAGE_LOG:-}" ]; then
        tail -n +"$(( before + 1 ))" "$log" 2>/dev/null | costly_units 10 > "$VYRA_STAGE_LOG.units" || true
    fi
    return $rc
}

# costly_units <n> < .ninja_log lines
# The n translation units that took longest to compile: "<seconds> <object>", the object's
# CMakeFiles/<target>.dir/ shortened to <target>/.
costly_units() {
    awk -F'\t' '!/^#/ && $4 ~ /\.o$/ {
            o = $4; sub(/CMakeFiles\//, "", o); sub(/\.dir\//, "/", o); sub(/\/[^\/]*_unity\//, "/", o); sub(/\.o$/, "", o)
            printf "%.1f %s\n", ($2 - $1) / 1000.0, o
        }' | sort -k1,1 -rn | head -n "$1"
}

# stat_field <pid> <n>: field n of /proc/<pid>/stat (1-based, as proc(5) numbers them; the
# command name, which may hold spaces, is field 2).
stat_field() {
    local line rest n="$2"
    [ "$n" -ge 3 ] || return 1
    line="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    rest="${line##*) }"
    # shellcheck disable=SC2086
    set -- $rest
    shift $(( n - 3 ))
    echo "$1"
}

# The processes of a test run that are still alive: those of its session and those carrying its
# marker in their environment; never anyone else's (the machine is shared, names prove nothing).
# Zombies are dead already.
leftover_processes() {
    local marker="$1" sid="$2" dir pid state
    for dir in /proc/[0-9]*; do
        pid="${dir#/proc/}"
        state="$(stat_field "$pid" 3)" || continue
        [ "$state" = Z ] && continue
        if [ "$(stat_field "$pid" 6)" = "$sid" ] ||
           tr '\0' '\n' 2>/dev/null < "$dir/environ" | grep -qx "VYRA_TEST_RUN_ID=$marker"; then
            echo "$pid"
        fi
    done
}

# check_leftover_processes <marker> <session>: fails, naming them, when processes of the run
# outlive it, and ends them. Ones still ending are given a few seconds.
check_leftover_processes() {
    local left=() pid tries
    [ -n "$2" ] || return 0
    for tries in 1 2 3 4 5 6 7 8 9 10; do
        mapfile -t left < <(leftover_processes "$@")
        [ ${#left[@]} -eq 0 ] && return 0
        sleep 1
    done
    echo "Processes the tests started are still running (ended now):"
    for pid in "${left[@]}"; do
        echo "  $pid $(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null)"
    done
    # They are this run's alone (its session or its marker): ended here, they do not hold the
    # machine's displays, ports and memory for the runs that follow.
    kill -TERM "${left[@]}" 2>/dev/null || true
    sleep 1
    mapfile -t left < <(leftover_processes "$@")
    [ ${#left[@]} -eq 0 ] || kill -KILL "${left[@]}" 2>/dev/null || true
    return 1
}
