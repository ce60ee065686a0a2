#!/usr/bin/env bash
# Fails when a production library exports more than its interface: a test hook (a name with
# "ForTest" or "Seam" in it) from any library, a name of an anonymous namespace from any library,
# or a mangled C++ name from a library whose interface is C. Functions, data and thread-local
# variables alike, and whatever their binding: a linker may keep internal names in the dynamic
# table as local entries (thread-local variables reached through TLS descriptors), where they
# are still the library's names for everyone to read. A C library may define unique objects
# (binding UNIQUE: the statics of a dependency's inline templates), which the dynamic linker
# binds to the dependency's own: they are its identity in the process, not an interface.
# Reads the list the build writes (library_exports.txt: file and interface kind).
# Usage: scripts/check_exports.sh <build dir>
set -euo pipefail
BUILD="${1:?build dir}"
LIST="$BUILD/library_exports.txt"
[ -f "$LIST" ] || { echo "check_exports: $LIST missing" >&2; exit 1; }
status=0

# "<type> <binding> <name>" of every symbol the file defines in its dynamic table.
dynamic_symbols() {
    LC_ALL=C readelf --dyn-syms -W "$1" |
        awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $4 != "SECTION" && $4 != "FILE" && $8 != "" {
                 name = $8; sub(/@.*/, "", name); print $4, $5, name }'
}

report() {
    local file="$1" what="$2" found="$3"
    echo "check_exports: $(basename "$file") $what:" >&2
    printf '%s\n' "$found" | head -20 | sed 's/^/  /' >&2
    status=1
}

while read -r file kind; do
    [ -n "${file:-}" ] || continue
    [ -f "$file" ] || continue
    syms="$(dynamic_symbols "$file")"
    hooks="$(printf '%s\n' "$syms" | awk '$3 ~ /ForTest|Seam/' || true)"
    [ -z "$hooks" ] || report "$file" "exports test hooks" "$hooks"
    internal="$(printf '%s\n' "$syms" | awk '$3 ~ /_GLOBAL__N_/' || true)"
    [ -z "$internal" ] || report "$file" "names internal (anonymous-namespace) symbols" "$internal"
    if [ "$kind" = "c" ]; then
        mangled="$(printf '%s\n' "$syms" | awk '$3 ~ /^_Z/ && $3 !~ /_GLOBAL__N_/ && $2 != "UNIQUE"' || true)"
        [ -z "$mangled" ] || report "$file" "has a C interface but exports C++ names" "$mangled"
    fi
done < "$LIST"
[ $status -eq 0 ] && echo "check_exports: every library exports only its interface"
exit $status
