#!/usr/bin/env bash
# tools/dev/new_scene.sh in a scratch copy of the tree (its files as they are
# now, committed or not): the scene `ripple` from order 118, then
#   - the script refuses to add it a second time and changes nothing then;
#   - it touched exactly the nine files its manual lists;
#   - the copy configures and builds whole, warnings as errors;
#   - there the tests timeline, ripple, ripple_gl, format and layers pass;
#   - the copy's schedule plays ripple from 118:0 to the song's end, the
#     signature up to 117:31.
# A long check: a whole configure and build.
#
# usage: new_scene_check.sh SOURCE_ROOT
set -uo pipefail
root=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
command -v git >/dev/null && git -C "$root" rev-parse 2>/dev/null || { echo "skip - not a git checkout"; exit 77; }

copy=$work/tree
mkdir "$copy"
git -C "$root" ls-files -z -co --exclude-standard | (cd "$root" && tar --null --ignore-failed-read -T - -cf -) |
    tar -x -C "$copy"
sums() { (cd "$copy" && find . -path ./build -prune -o -type f -print0 | sort -z | xargs -0 md5sum); }
sums >"$work/before"

bash "$copy/tools/dev/new_scene.sh" ripple 118 ripple >"$work/out" 2>&1
check "new_scene.sh ripple 118 succeeds" [ $? -eq 0 ]
sums >"$work/after"
bash "$copy/tools/dev/new_scene.sh" ripple 118 ripple >"$work/again" 2>&1
check "a second run is refused" [ $? -ne 0 ]
check "a second run says why" grep -q "scenes/ripple.h exists" "$work/again"
check "a second run changes nothing" cmp -s "$work/after" <(sums)
# The files it touched: new or changed against the copy as it was.
touched=$(diff "$work/before" "$work/after" | awk '/^[<>]/ { print $3 }' | sort -u | tr '\n' ' ')
echo "touched: $touched"
check "it touched the nine files of its manual" [ "$touched" = "./scenes/CMakeLists.txt ./scenes/registry.cpp \
./scenes/registry.h ./scenes/ripple.cpp ./scenes/ripple.h ./scenes/scenes.h ./tests/CMakeLists.txt \
./tests/test_ripple.cpp ./timeline/timeline.cpp " ]

start=$(date +%s)
cmake -S "$copy" -B "$copy/build" -G Ninja -DQUILL_WERROR=ON >"$work/configure.log" 2>&1
check "the copy configures" [ $? -eq 0 ] || tail -n 20 "$work/configure.log"
nice cmake --build "$copy/build" -j2 >"$work/build.log" 2>&1
check "the copy builds" [ $? -eq 0 ] || grep -m 20 -E "error|FAILED" "$work/build.log"
echo "configure and build: $(($(date +%s) - start)) s"

(cd "$copy/build" && ctest --output-on-failure --no-tests=error -R '^(timeline|ripple|ripple_gl|format|layers)$') \
    >"$work/ctest.log" 2>&1
check "timeline, ripple, ripple_gl, format and layers pass there" \
    grep -q "100% tests passed, 0 tests failed out of 5" "$work/ctest.log" || cat "$work/ctest.log"

"$copy/build/quillmora-schedule" >"$work/schedule" 2>&1
check "the copy's schedule plays ripple from 118:0 to the end" \
    awk '!/^#/ { last = $0 } $1 == "118:0" && $5 == "ripple" { seen = 1 } END { split(last, f, " "); exit !(seen && f[5] == "ripple") }' \
    "$work/schedule"
check "and the signature up to 117:31" awk '$2 == "117:31" && $5 == "signature" { ok = 1 } END { exit !ok }' "$work/schedule"

echo "$fails failed"
[ $fails -eq 0 ]
