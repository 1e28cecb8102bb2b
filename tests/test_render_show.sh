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
render_sh=$(dirname "$(readlink -f "$0")")/../tools/render.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset")
show=$work/show.mp4

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
bash "$render_sh" --preset 1080p60 -o "$show" 2>"$work/render.err" ||
    { cat "$work/render.err" >&2; fail "render.sh --preset 1080p60 failed"; }
secs=$(($(date +%s) - start))
echo "rendered in $((secs / 60)) min $((secs % 60)) s; load average before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"

# Its properties.
read -r first end < <("$render" --plan --fps 60)
n=$((end - first))
probe() { ffprobe -v error -select_streams "$1" -of default=nw=1 -show_entries "$2" "$show"; }
[ "$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$show" | paste -sd,)" = video,audio ] ||
    fail "the streams are not one video and one sound"
got=$(probe v:0 stream=codec_name,profile,level,width,height,sample_aspect_ratio,pix_fmt,r_frame_rate,nb_frames)
got+=$'\n'$(probe v:0 stream=color_space,color_primaries,color_transfer,color_range,chroma_location)
for want in codec_name=h264 profile=High level=42 width=1920 height=1080 sample_aspect_ratio=1:1 pix_fmt=yuv420p \
    r_frame_rate=60/1 color_space=bt709 color_primaries=bt709 color_transfer=bt709 color_range=tv \
    chroma_location=left nb_frames=$n; do
    grep -qx "$want" <<<"$got" || fail "video: not $want but $(grep "^${want%%=*}=" <<<"$got")"
done
got=$(probe a:0 stream=codec_name,sample_rate,channels,bit_rate,duration)
for want in codec_name=aac sample_rate=48000 channels=2; do
    grep -qx "$want" <<<"$got" || fail "sound: not $want but $(grep "^${want%%=*}=" <<<"$got")"
done
rate=$(grep '^bit_rate=' <<<"$got" | cut -d= -f2)
[ "$rate" -ge 192000 ] || fail "the sound is $rate bit/s"
order=$(ffprobe -v trace "$show" 2>&1 | grep -o "type:'\(moov\|mdat\)' parent:'root'" | cut -c7-10 | paste -sd' ')
[ "$order" = "moov mdat" ] || fail "top-level boxes $order: the index is not at the front"
# Key frames: frame numbers (time base 1/15360, 256 a frame) of the key packets.
ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 "$show" |
    awk -F, '$2 ~ /K/ { print $1 / 256 }' >"$work/keys"
awk -v n="$n" '$1 % 30 != 0 { exit 1 } END { exit NR != int((n + 29) / 30) }' "$work/keys" ||
    fail "key frames are not every 30 frames: $(head -c 200 "$work/keys" | paste -sd' ')"
echo "ok: streams, $n frames at 60 a second, tags, key frames, $((rate / 1000)) kbit/s sound, index first"
echo "video: $(probe v:0 stream=bit_rate | cut -d= -f2) bit/s on average"

# decoded FIRST COUNT W H: the show's frames FIRST... (of 60 a second) as
# players decode them, the W x H picture in the middle cropped out, RGB.
decoded() {
    local player="scale=flags=accurate_rnd+full_chroma_int+bicubic:in_h_chr_pos=0:in_v_chr_pos=128"
    ffmpeg -v error -ss "$(awk -v k="$1" -v f="$first" 'BEGIN { printf "%.4f", (k - f - 0.5) / 60 }')" -i "$show" \
        -frames:v "$2" -vf "$player,crop=$3:$4,format=rgb24" -f rawvideo -pix_fmt rgb24 -
}
# The colours.
for at in 115 160; do
    "${xvfb[@]}" "$render" -q --fps 60 --from $at --to "$at.2" 7>"$work/program.rgb"
    read -r k _ < <("$render" --plan --fps 60 --from $at --to "$at.2")
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 800x600 -i "$work/program.rgb" \
        -vf "vflip,scale=1440:1080:flags=lanczos+accurate_rnd" -f rawvideo -pix_fmt rgb24 "$work/reference.rgb"
    decoded "$k" 12 1440 1080 >"$work/decoded.rgb"
    "$compare" colours "$work/reference.rgb" "$work/decoded.rgb" 1440 1080 >"$work/colours.txt" ||
        { cat "$work/colours.txt" >&2; fail "colours at $at s out of bounds"; }
    echo "colours at $at s, the largest error:" \
        "$(awk '$5 + 0 >= w { w = $5 + 0; l = $0 } END { print l }' "$work/colours.txt")"
done

# The cut into the blob tube: the program's frame capture cuts at block B,
# the video must show it first at frame K, the first at or after B's end.
"${xvfb[@]}" "$render" -q --from 144 --to 145.5 7>"$work/program.rgb"
read -r b0 _ < <("$render" --plan --from 144 --to 145.5)
b=$((b0 + $("$compare" cut "$work/program.rgb" 800 600)))
read -r k0 k1 < <("$render" --plan --fps 60 --from 144 --to 145.5)
decoded "$k0" $((k1 - k0)) 1440 1080 | ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 1440x1080 -i - \
    -vf scale=160:120 -f rawvideo -pix_fmt rgb24 "$work/cut.rgb"
k=$((k0 + $("$compare" cut "$work/cut.rgb" 160 120)))
awk -v b="$b" -v k="$k" 'BEGIN { t = b * 1024 / 44100; exit !(k / 60 >= t && (k - 1) / 60 < t) }' ||
    fail "the picture cuts at frame $k of 60 a second, the program at block $b"
echo "the cut: the program at block $b ($(awk -v b="$b" 'BEGIN { printf "%.4f", b * 1024 / 44100 }') s)," \
    "the video at frame $k ($(awk -v k="$k" 'BEGIN { printf "%.4f", k / 60 }') s)"

# The sound: the song's own at the start, at the cut and at the end, the
# video's time t being song time (first + 60 t) / 60.
"$soundtrack" -q --raw -o "$work/song.raw"
ffmpeg -v error -i "$show" -map 0:a -af aresample=44100:resampler=soxr -f s16le -ac 2 "$work/heard.raw"
last=$(awk -v n="$n" 'BEGIN { print n / 60 - 1.2 }')
for at in 0.5 "$(awk -v k="$k" -v f="$first" 'BEGIN { print (k - f) / 60 - 0.25 }')" "$last"; do
    song_at=$(awk -v a="$at" -v f="$first" 'BEGIN { print a + f / 60 }')
    found=$("$compare" lag "$work/song.raw" "$work/heard.raw" "$at" "$song_at") ||
        fail "no song in the sound at $at s ($found)"
    read -r _ lag _ <<<"$found"
    awk -v l="$lag" 'BEGIN { exit !(l * l < 0.001 * 0.001) }' || fail "the sound at $at s is $lag s off the song"
    echo "the sound at $at s of the video: $lag s off the song"
done
audio_end=$(probe a:0 stream=duration | cut -d= -f2)
awk -v a="$audio_end" -v n="$n" 'BEGIN { d = a - n / 60; exit !(d * d <= 1 / 3600) }' ||
    fail "the sound lasts $audio_end s, the picture $(awk -v n="$n" 'BEGIN { print n / 60 }') s"
echo "ok: the whole show at 1080p60, colours and sync within bounds"
