#!/usr/bin/env bash
# Vsync through both SDL 1.2 builds: the show asks SDL for a swap interval
# of 1 (SDL_GL_SWAP_CONTROL) beside __GL_SYNC_TO_VBLANK, and sdl12-compat
# passes it on to SDL2 instead of the 0 it sets otherwise. swap_trace.so
# writes down every swap interval asked for on the way to the GL (see there);
# a second of frame capture in a window is enough to open one.
#
#   vsync_trace.sh PROGRAM SWAP_TRACE_LIBRARY
set -uo pipefail
program=$(readlink -f "$1") trace_lib=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/../tools/setup.sh"
set +e
QUILL_XVFB_PID= show=
trap 'kill -9 $show $QUILL_XVFB_PID 2>/dev/null; rm -rf "$work"' EXIT
compat=/usr/lib/x86_64-linux-gnu/sdl12-compat/libSDL-1.2.so.0
quill_start_xvfb || exit 1
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
for sdl in classic compat; do
    preload=$trace_lib
    [ $sdl = compat ] && preload="$trace_lib $compat"
    # Frames are drawn once the window is open: the first of them ends it.
    LD_PRELOAD=$preload QUILL_SWAP_TRACE=$work/$sdl.trace "$program" -w -dg 7>&1 >/dev/null 2>/dev/null |
        head -c 1440000 >/dev/null
    echo "-- $sdl:"
    sed 's/^/   /' "$work/$sdl.trace" 2>/dev/null
    check "$sdl: the show asks SDL for a swap interval of 1" \
        grep -qx 'SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL) 1' "$work/$sdl.trace"
    check "$sdl: every swap interval set on the way to the GL is 1" \
        awk '$1 != "SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL)" && $2 != 1 { bad = 1 } END { exit bad }' "$work/$sdl.trace"
done
check "compat: sdl12-compat asks SDL2 for a swap interval of 1" grep -qx 'SDL_GL_SetSwapInterval 1' "$work/compat.trace"
exit $((fails > 0))
