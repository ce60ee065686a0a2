#!/usr/bin/env bash
# Fails when a production library exports more than its interface: a test hook (a name with
# "ForTest" or "Seam" in it) from any library, or a mangled C++ name from a library whose
# interface is C. Reads the list the build writes (library_exports.txt: file and interface kind).
# Usage: scripts/check_exports.sh <build dir>
set -euo pipefail
BUILD="${1:?build dir}"
LIST="$BUILD/library_exports.txt"
[ -f "$LIST" ] || { echo "check_exports: $LIST missing" >&2; exit 1; }
status=0
while read -r file kind; do
    [ -n "${file:-}" ] || continue
    [ -f "$file" ] || continue
    # Only global and weak names are exported; the linker may keep local ones (thread-local
    # variables of an anonymous namespace) in the dynamic table, where no other module sees them.
    syms="$(nm -D --defined-only "$file" | awk '$(NF-1) ~ /^([A-Z]|[uvw])$/ {print $NF}')"
    hooks="$(printf '%s\n' "$syms" | grep -E 'ForTest|Seam' || true)"
    if [ -n "$hooks" ]; then
        echo "check_exports: $(basename "$file") exports test hooks:" >&2
        printf '  %s\n' $hooks >&2
        status=1
    fi
    if [ "$kind" = "c" ]; then
        mangled="$(printf '%s\n' "$syms" | grep -E '^_Z' || true)"
        if [ -n "$mangled" ]; then
            echo "check_exports: $(basename "$file") has a C interface but exports C++ names:" >&2
            printf '%s\n' "$mangled" | head -20 | sed 's/^/  /' >&2
            status=1
        fi
    fi
done < "$LIST"
[ $status -eq 0 ] && echo "check_exports: every library exports only its interface"
exit $status
