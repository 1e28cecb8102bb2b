#!/usr/bin/env bash
# The same pictures through both SDL 1.2 builds people have: the classic
# library the build links, and sdl12-compat (SDL 1.2 on SDL2) loaded in its
# place with LD_PRELOAD. In a window sdl12-compat draws into the window
# itself, as the classic library does (start-up asks it to), so frame capture
# and shots must be the same bytes: the first 300 frames of -dg, and shots of
# one moment in every scene.
#
#   sdl_pictures.sh BUILD_DIR
set -uo pipefail
build=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/../tools/setup.sh"
set +e
QUILL_XVFB_PID=
trap 'kill -9 $QUILL_XVFB_PID 2>/dev/null; rm -rf "$work"' EXIT
compat=/usr/lib/x86_64-linux-gnu/sdl12-compat/libSDL-1.2.so.0
[ -e "$compat" ] || { echo "FAIL - sdl12-compat is not installed ($compat)"; exit 1; }
quill_start_xvfb || exit 1
fails=0
# One moment in each scene: the middle of every section of 5 s or more in
# the program's schedule (the dot screen's reads its shade map back).
mapfile -t times < <("$build/quillmora-schedule" --moments 5 1000000 | awk '{ print $1 }')
[ ${#times[@]} -gt 0 ] || { echo "FAIL - no moments from the schedule"; exit 1; }
for sdl in classic compat; do
    preload=
    [ $sdl = compat ] && preload=$compat
    LD_PRELOAD=$preload "$build/quillmora-shot" -o "$work/$sdl" "${times[@]}" >/dev/null 2>"$work/$sdl.err" ||
        { cat "$work/$sdl.err"; echo "FAIL - shots through $sdl"; exit 1; }
    # 300 frames of frame capture, each hashed (the pipe closes after them).
    LD_PRELOAD=$preload "$build/quillmora" -w -dg 7>&1 >/dev/null 2>/dev/null | head -c $((300 * 1440000)) |
        "$build/quillmora-framehash" >"$work/$sdl.hashes"
done
n=$(wc -l <"$work/classic.hashes")
echo "frames hashed: $n (classic), $(wc -l <"$work/compat.hashes") (compat)"
if [ "$n" -ge 300 ] && cmp -s "$work/classic.hashes" "$work/compat.hashes"; then
    echo "ok   - the first 300 frames of -dg are the same bytes through both"
else
    echo "FAIL - the first 300 frames of -dg differ between the two"; fails=$((fails + 1))
fi
for f in "$work"/classic/*.png; do
    name=$(basename "$f")
    if cmp -s "$f" "$work/compat/$name"; then
        echo "ok   - the shot $name is the same bytes through both"
    else
        echo "FAIL - the shot $name differs between the two"; fails=$((fails + 1))
    fi
done
[ "$(ls "$work"/classic/*.png | wc -l)" -eq ${#times[@]} ] || { echo "FAIL - not every shot was taken"; fails=$((fails + 1)); }
exit $((fails > 0))
