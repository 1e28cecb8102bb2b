#!/usr/bin/env bash
# Picture against sound on every sound stack, several runs each, as the
# README's table gives it: the desktop lane with --sync (26 s of the song,
# the start and the cuts to orders 6, 8, 9 and 10), in a window on a bare
# Xvfb. Prints one line per run and the means per stack. Run it on a quiet
# machine; each run takes about 40 s.
#
#   bash tools/dev/desktop_sync.sh [RUNS]     (default 3)
#   QUILL_SYNC_STACKS="classic pulse,compat pipewire" bash tools/dev/desktop_sync.sh
#                                             (only those stacks)
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../setup.sh"
set +e
runs=${1:-3}
stacks=("classic pulse" "classic pipewire" "compat pulse" "compat pipewire" "compat pipewire --audio-driver pipewire")
[ -n "${QUILL_SYNC_STACKS:-}" ] && IFS=, read -r -a stacks <<<"$QUILL_SYNC_STACKS"
printf '%-44s %5s %10s %10s %8s %s\n' stack run start_ms cuts_ms gaps fps
for stack in "${stacks[@]}"; do
    set -- $stack
    for run in $(seq "$runs"); do
        out=$(bash "$QUILL_ROOT/tests/desktop_lane.sh" "$QUILL_ROOT/build" 26 "$1" "$2" xvfb window "${@:3}" \
            --sync 6 8 9 10 2>&1)
        start=$(sed -n 's/.*start: picture \([-+0-9.]*\) ms.*/\1/p' <<<"$out")
        cuts=$(sed -n 's/.*cuts: mean \([-+0-9.]*\) ms.*/\1/p' <<<"$out")
        gap=ok
        grep -q 'FAIL - the recording follows' <<<"$out" && gap=GAP
        fps=$(awk '$1 == "title" || $1 == "projector" { printf "%s %s ", $1, $5 }' <<<"$out")
        printf '%-44s %5s %10s %10s %8s %s\n' "$stack" "$run" "${start:-none}" "${cuts:-none}" "$gap" "$fps"
    done
done
