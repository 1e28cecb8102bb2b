#!/usr/bin/env bash
# The whole show as people render it for a video site, tools/render.sh
# --preset 1080p60, read back by ffprobe and decoded as players decode it:
#   - every property of the preset: H.264 High 4.2 at 1920x1080, square
#     pixels, yuv420p, 60 frames a second, BT.709 tags, chroma sited left,
#     as many frames as the renderer's plan for the show, a key frame every
#     30 frames and nowhere else, AAC at 48 kHz of at least 192 kbit/s, the
#     index at the front;
#   - its colours on the dot screen's plasma (115 s) and the blob tube
#     (160 s) against the program's frames of those moments, scaled the same
#     way in RGB (within av_compare's bounds);
#   - picture and sound in step: the sound is the song's own at the start, at
#     the cut from the bump tunnel to the blob tube in the middle and at the
#     end; the picture cuts there within one frame of the moment the program
#     cuts; and the sound lasts as long as the picture, within one frame.
# Prints the render's time and the machine's load before and after.
#
# usage: test_render_show.sh RENDER_TOOL SOUNDTRACK_TOOL AV_COMPARE
set -euo pipefail
export QUILL_RENDER_TOOL=$1
render=$1 soundtrack=$2 compare=$3
here=$(dirname "$(readlink -f "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/render_checks.sh"
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset")
show=$work/show.mp4

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
bash "$here/../tools/render.sh" --preset 1080p60 -o "$show" 2>"$work/render.err" ||
    { cat "$work/render.err" >&2; fail "render.sh --preset 1080p60 failed"; }
secs=$(($(date +%s) - start))
echo "rendered in $((secs / 60)) min $((secs % 60)) s; load average before $load_before," \
    "after $(cut -d' ' -f1-3 /proc/loadavg)"

# Its properties.
read -r first end < <("$render" --plan --fps 60)
n=$((end - first))
[ "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$show" | paste -sd,)" = video,audio ] ||
    fail "the streams are not one video and one sound"
expect "$show" v:0 codec_name=h264 profile=High level=42 width=1920 height=1080 sample_aspect_ratio=1:1 \
    pix_fmt=yuv420p r_frame_rate=60/1 nb_frames=$n "${TAGS_709[@]}"
expect "$show" a:0 codec_name=aac sample_rate=48000 channels=2
rate=$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 "$show")
[ "$rate" -ge 192000 ] || fail "the sound is $rate bit/s"
faststart "$show"
key_frames "$show" "$n" 30
echo "ok: streams, $n frames at 60 a second, tags, key frames, $((rate / 1000)) kbit/s sound, index first;" \
    "video $(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$show") bit/s"

# frame_seconds K: where frame K of 60 a second is in the video, less half a
# frame, for seeking to it.
frame_seconds() { awk -v k="$1" -v f="$first" 'BEGIN { printf "%.4f", (k - f - 0.5) / 60 }'; }
# The colours.
for at in 115 160; do
    "${xvfb[@]}" "$render" -q --fps 60 --from $at --to "$at.2" 7>"$work/program.rgb"
    read -r k _ < <("$render" --plan --fps 60 --from $at --to "$at.2")
    decoded "$show" 1440 1080 "$(frame_seconds "$k")" 12 >"$work/decoded.rgb"
    colours "$at s" "$work/program.rgb" "$work/decoded.rgb" 1440 1080
done

# The cut into the blob tube.
"${xvfb[@]}" "$render" -q --from 144 --to 145.5 7>"$work/program.rgb"
read -r b0 _ < <("$render" --plan --from 144 --to 145.5)
read -r k0 k1 < <("$render" --plan --fps 60 --from 144 --to 145.5)
decoded "$show" 1440 1080 "$(frame_seconds "$k0")" $((k1 - k0)) |
    ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 1440x1080 -i - -vf scale=160:120 \
        -f rawvideo -pix_fmt rgb24 "$work/cut.rgb"
cut_in_time "the cut into the blob tube" "$work/program.rgb" "$b0" "$work/cut.rgb" "$k0" 160 120

# The sound: the song's own at the start, at the cut and at the end, the
# video's time t being song time t + first / 60; as long as the picture.
"$soundtrack" -q --raw -o "$work/song.raw"
heard "$show" >"$work/heard.raw"
for at in 0.5 "$(awk -v k=$((cut_frame - first)) 'BEGIN { print k / 60 - 0.25 }')" \
    "$(awk -v n="$n" 'BEGIN { print n / 60 - 1.2 }')"; do
    song_at=$(awk -v a="$at" -v f="$first" 'BEGIN { print a + f / 60 }')
    in_step show.mp4 "$work/song.raw" "$work/heard.raw" "$at" "$song_at"
done
audio_end=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration -of csv=p=0 "$show")
awk -v a="$audio_end" -v n="$n" 'BEGIN { d = a - n / 60; exit !(d * d <= 1 / 3600) }' ||
    fail "the sound lasts $audio_end s, the picture $(awk -v n="$n" 'BEGIN { print n / 60 }') s"
echo "ok: the whole show at 1080p60, colours and sync within bounds"
