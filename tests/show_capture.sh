#!/usr/bin/env bash
# The show in one frame capture, and everything that one capture can prove:
#   - it has exactly the frames asked for, each a whole 800 x 600 RGB image:
#     the whole song's, or the first stretch's when the window is closed
#     after it;
#   - every frame was drawn by the scene of its section, as the program's
#     own schedule has it (quillmora-schedule);
#   - our code allocated nothing on the heap after the first frame;
#   - a shot from quillmora-shot equals the captured frame at moments inside
#     every section the capture reaches (quillmora-schedule --moments).
# The capture runs through quillmora-probe (the show with a recorder linked
# around it) and is kept as one hash per frame. The default test run captures
# the first minute (title, projector room in colour and in black and white);
# the long checks capture the whole show.
#
# usage: show_capture.sh PROBE SHOT_TOOL FRAMEHASH SCHEDULE_TOOL [SECONDS [HASHES_OUT]]
#   SECONDS: capture the show's first SECONDS only ("whole", the default,
#     for the whole show).
#   HASHES_OUT: also keep the per-frame hashes there.
set -uo pipefail
probe=$1 shot=$2 framehash=$3 schedule_tool=$4 seconds=${5:-whole} keep=${6:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset")

# The schedule, and where the song ends; frame capture's first frame is the
# second real buffer, its last the one that publishes the end.
"$schedule_tool" >"$work/schedule" || { echo "FAIL - no schedule"; exit 1; }
song_end_sample=$(awk '$2 == "end" { print $3 }' "$work/schedule")
song_frames=$((song_end_sample / 1024))
# Frame k (from 0) is buffer k + 2, drawn at song time (k + 2) * 1024 / 44100 s.
buffer_sec=0.023219954648526078
if [ "$seconds" = whole ]; then
    want=$song_frames ends=1 closing=()
else
    want=$(awk -v s="$seconds" -v b=$buffer_sec 'BEGIN { printf "%d", s / b - 1 }')
    ends=0 closing=(QUILL_PROBE_FRAMES="$want")
fi

env QUILL_PROBE_LOG="$work/probe.log" "${closing[@]}" "${xvfb[@]}" "$probe" -w -dg 7>&1 >/dev/null 2>"$work/err" |
    "$framehash" >"$work/hashes"
status=("${PIPESTATUS[@]}")
if [ $ends -eq 1 ]; then
    check "frame capture ends with status 0" [ "${status[0]}" -eq 0 ]
    check "nothing on standard error" [ ! -s "$work/err" ]
else
    # The window closed before the song's end: no whole show, and it says so.
    check "frame capture closed early ends with status 3 (got ${status[0]})" [ "${status[0]}" -eq 3 ]
    check "frame capture closed early says how many frames it wrote" \
        grep -qx "quillmora: the capture was stopped by the viewer before the song's end: $want frames written" "$work/err"
fi
check "every frame whole (no partial frame at the end)" [ "${status[1]}" -eq 0 ]
frames=$(wc -l <"$work/hashes")
check "exactly $want frames (got $frames)" [ "$frames" -eq "$want" ]
check "the probe saw the same frames" [ "$(grep -c '^frame ' "$work/probe.log")" -eq "$frames" ]
# Only the song's last frame sees the end; a capture closed before it sees none.
check "frames advance one buffer each, from buffer 2; only the song's last sees the end" \
    awk '$1 == "frame" { if ($4 != $2 + 2 || $10 != (ends && $2 == n - 1 ? 0 : 1)) bad++ } END { exit bad > 0 }' \
    n="$frames" ends=$ends "$work/probe.log"
check "every frame drawn by its section's scene" \
    awk -f "$(dirname "$0")/show_sections.awk" "$work/schedule" "$work/probe.log"
allocs=$(awk '$1 == "allocs_after_first_frame" { print $2 }' "$work/probe.log")
check "no heap allocation by our code after the first frame (got ${allocs:-none})" [ "${allocs:-x}" = 0 ]
if [ "${allocs:-0}" != 0 ]; then
    awk '$1 == "alloc_site" { print $3 }' "$work/probe.log" | sort -u | head -n 8 |
        addr2line -f -C -e "$probe" | paste - - | sed 's/^/    allocated in: /'
fi

# Moments inside every section, with the scene that draws it: the middle of
# each, and a quarter and three quarters into those of 20 s or more.
mapfile -t moments < <("$schedule_tool" --moments 0 20)
# The moments the capture reaches.
reached=()
for m in "${moments[@]}"; do
    read -r t _ <<<"$m"
    awk -v t="$t" -v b=$buffer_sec -v n="$frames" 'BEGIN { exit !(t / b - 2 < n - 1) }' && reached+=("$m")
done
moments=("${reached[@]}")
times=()
for m in "${moments[@]}"; do read -r t _ <<<"$m"; times+=("$t"); done
"${xvfb[@]}" "$shot" -o "$work/shots" "${times[@]}" >/dev/null 2>"$work/shot.err"
check "shots taken" [ $? -eq 0 ]
for m in "${moments[@]}"; do
    read -r t scene <<<"$m"
    what=$scene
    png=$work/shots/$(printf '%.3f' "$t").png
    index=$(awk -v t="$t" -v b=$buffer_sec 'BEGIN { b = t / b; printf "%d", (b - int(b) >= 0.5 ? int(b) + 1 : int(b)) - 2 }')
    drawn=$(awk -v k="$index" '$1 == "frame" && $2 == k { print $12 }' "$work/probe.log")
    shot_hash=$("$framehash" --png "$png" 2>/dev/null | awk '{ print $2 }')
    frame_hash=$(awk -v k="$index" '$1 == k { print $2 }' "$work/hashes")
    check "$what at $t s: drawn by scene $scene" [ "$drawn" = "$scene" ]
    check "$what at $t s: the shot equals captured frame $index" [ "${shot_hash:-none}" = "$frame_hash" ]
done
check "shots compared in ${#moments[@]} places (three or more)" [ ${#moments[@]} -ge 3 ]
check "the show is not a few still pictures" [ "$(sort -u -k2,2 "$work/hashes" | wc -l)" -gt $((frames / 3)) ]

# --start: a capture from a later moment writes what the whole capture writes
# from there, frame for frame: at three moments in three scenes, its first
# and last frames equal the shots there (which equal the whole capture's, as
# above). h, the heads-up display's key, is pressed into its window all along
# and must show nowhere.
source "$(dirname "$0")/../tools/setup.sh"
set +e
quill_start_xvfb
mapfile -t starts < <("$schedule_tool" --moments 0 20 | awk '!seen[$2]++' | awk 'NR % 3 == 0' | head -n 3)
for m in "${starts[@]}"; do
    read -r t scene <<<"$m"
    (
        window=$(xdotool search --sync --onlyvisible --name Quillmora 2>/dev/null | head -n 1)
        for _ in $(seq 40); do xdotool key --window "$window" h 2>/dev/null; sleep 0.1; done
    ) &
    presser=$!
    QUILL_PROBE_LOG=$work/start.log QUILL_PROBE_FRAMES=40 "$probe" -w -dg --start "$t" 7>&1 >/dev/null 2>/dev/null |
        "$framehash" >"$work/start.hashes"
    kill $presser 2>/dev/null
    wait $presser 2>/dev/null
    # The probe also counts the frames drawn unseen before the first written.
    written=$(wc -l <"$work/start.hashes")
    skip=$(($(grep -c '^frame ' "$work/start.log") - written))
    read -r first_buffer last_buffer h_frame < <(awk -v s=$skip '$1 == "frame" && $2 >= s {
        if (f == "") f = $4; l = $4; if ($14 == 104 && h == "") h = $2 - s } END { print f, l, (h == "" ? -1 : h) }' \
        "$work/start.log")
    from=$(awk -v t="$t" -v b=$buffer_sec 'BEGIN { printf "%.3f", t / b }')
    check "--start $t: the capture begins at its buffer (${first_buffer:-none}, ~$from)" \
        awk -v f="${first_buffer:-0}" -v t="$from" 'BEGIN { exit !(f - t < 1 && t - f <= 1) }'
    check "--start $t: h was pressed before its last frame (frame $h_frame of $written)" \
        [ "${h_frame:--1}" -ge 0 -a "${h_frame:--1}" -lt $((written - 1)) ]
    a=$(awk -v k="$first_buffer" -v b=$buffer_sec 'BEGIN { printf "%.6f", k * b }')
    z=$(awk -v k="$last_buffer" -v b=$buffer_sec 'BEGIN { printf "%.6f", k * b }')
    rm -rf "$work/start_shots"
    "$shot" -o "$work/start_shots" "$a" "$z" >/dev/null 2>&1
    for pair in "0 $a" "$((written - 1)) $z"; do
        read -r k at <<<"$pair"
        shot_hash=$("$framehash" --png "$work/start_shots/$(printf '%.3f' "$at").png" 2>/dev/null | awk '{ print $2 }')
        frame_hash=$(awk -v k="$k" '$1 == k { print $2 }' "$work/start.hashes")
        check "--start $t ($scene): frame $k equals the shot at $at s" [ "${shot_hash:-none}" = "${frame_hash:-x}" ]
    done
done
check "--start tried in three scenes" [ ${#starts[@]} -eq 3 ]
kill "$QUILL_XVFB_PID" 2>/dev/null

[ -n "$keep" ] && cp "$work/hashes" "$keep"
echo "$fails failed"
[ $fails -eq 0 ]
