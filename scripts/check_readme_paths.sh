#!/usr/bin/env bash
# Fails, naming them, when a page the README links to or a path of the tree it names is missing:
# a moved or renamed file leaves no dead pointer for a newcomer to follow.
# Usage: scripts/check_readme_paths.sh [tree root]   (default: this tree)
# Checked: every relative Markdown link of README.md and of the pages below docs/ (relative to the
# page), and every path in backquotes in README.md whose first folder is one of the tree's own
# (what lies below build/, $HOME or / is made by a build or a run, and is not checked).
set -euo pipefail
ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT"
missing=0
report() {
    echo "$1: $2 is missing"
    missing=$(( missing + 1 ))
}
pages=(README.md)
while IFS= read -r page; do pages+=("$page"); done < <(find docs -name '*.md' 2>/dev/null | sort)
for page in "${pages[@]}"; do
    dir="$(dirname "$page")"
    while IFS= read -r link; do
        link="${link%%#*}"
        [ -n "$link" ] || continue
        case "$link" in *://*|mailto:*) continue ;; esac
        [ -e "$dir/$link" ] || report "$page" "link $link"
    done < <(grep -o '\]([^)]*)' "$page" | sed -E 's/^\]\((.*)\)$/\1/')
done
# The tree's own top folders, as the tree holds them now.
mapfile -t tops < <(find . -mindepth 1 -maxdepth 1 -not -name build -not -name '.git' -printf '%f\n')
while IFS= read -r path; do
    first="${path%%/*}"
    printf '%s\n' "${tops[@]}" | grep -qxF -- "$first" || continue
    # A command line or a pattern in backquotes names no single file.
    case "$path" in *' '*|*'<'*|*'*'*|*'|'*|*'$'*|*'='*) continue ;; esac
    [ -e "$path" ] || report README.md "path $path"
done < <(grep -o '`[^`]*`' README.md | tr -d '`' | grep '/' | sort -u)
if [ "$missing" -ne 0 ]; then
    echo "$missing dead pointers in the README and docs/"
    exit 1
fi
echo "every link and path of the README and docs/ exists"
