#!/usr/bin/env bash
# The renderer's speed at each preset: tools/render.sh over one stretch of
# the show, drawn, encoded and muxed as people run it (two processes, the
# default), timed from the outside.
#
#   bench/bench_render.sh [FROM TO [PRESET...]]
#   bench/bench_render.sh whole [PRESET...]
#
# The stretch defaults to 170 s to 190 s: the blob tube's last ten seconds
# and the fur metaballs' first ten, a middling cost per frame for the show
# (the meadow title, the eyes and the forest cost more, the title, the dot
# screen and the signature less). The presets default to all of them, and
# "43" is the default output (the capture's own 43.07 frames a second,
# 800x600 H.264). For each it prints the frames, the wall time, the frames
# per second, the CPU time of every process it ran, the file's size in MB,
# and the load average before and after: other work on the machine slows
# it, and the load says how much there was. "whole" renders the whole show
# instead (16 minutes or more a preset).
# Needs quillmora-render built (build/), ffmpeg and Xvfb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "${1:-}" = whole ]; then
    stretch=()
    shift
else
    stretch=(--from "${1:-170}" --to "${2:-190}")
    shift $(($# < 2 ? $# : 2))
fi
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(43 1080p60 2160p60 master)
export QUILL_RENDER_TOOL=${QUILL_RENDER_TOOL:-$root/build/quillmora-render}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
printf '%-8s %7s %8s %8s %8s %8s %s\n' preset frames wall_s fps cpu_s MB "load before/after"
for preset in "${presets[@]}"; do
    args=() ext=mp4
    case $preset in
        43) ;;
        master) args=(--preset master) ext=mkv ;;
        *) args=(--preset "$preset") ;;
    esac
    before=$(load)
    /usr/bin/time -f '%e %U %S' -o "$work/time" \
        bash "$root/tools/render.sh" "${args[@]}" "${stretch[@]}" -o "$work/out.$ext" 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
    after=$(load)
    frames=$(grep -o '^Wrote .*: [0-9]* frames' "$work/err" | grep -o '[0-9]* frames$' | cut -d' ' -f1)
    read -r wall user sys <"$work/time"
    bytes=$(stat -c %s "$work/out.$ext")
    awk -v p="$preset" -v n="$frames" -v w="$wall" -v c="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
        -v m="$bytes" -v b="$before" -v a="$after" \
        'BEGIN { printf "%-8s %7d %8.1f %8.2f %8.1f %8.1f %s/%s\n", p, n, w, n / w, c, m / 1e6, b, a }'
    rm -f "$work/out.$ext"
done
