#!/usr/bin/env bash
# The house's layout: every C++ file of the tree is as clang-format and the
# tree's .clang-format leave it (`clang-format -i FILE` mends one).
#
# usage: format.sh SOURCE_ROOT
set -uo pipefail
cd "$1" || exit 2
command -v clang-format >/dev/null || { echo "FAIL - clang-format is not installed"; exit 1; }
mapfile -t files < <(find audio gfx scenes timeline shell tools tests bench \
    -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
[ ${#files[@]} -gt 100 ] || { echo "FAIL - only ${#files[@]} files found"; exit 1; }
if clang-format --dry-run --Werror "${files[@]}" 2>"${TMPDIR:-/tmp}/format.$$"; then
    echo "ok   - ${#files[@]} files as clang-format leaves them"
    rm -f "${TMPDIR:-/tmp}/format.$$"
else
    grep -o '^[^:]*:' "${TMPDIR:-/tmp}/format.$$" | sort -u | sed 's/:$//; s/^/FAIL - not formatted: /'
    rm -f "${TMPDIR:-/tmp}/format.$$"
    exit 1
fi
