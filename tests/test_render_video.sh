#!/usr/bin/env bash
# tools/render.sh as people use it, its files read back by ffprobe and
# decoded as players decode them:
#   - what it must refuse, at once and saying why: sizes that stretch or do
#     not fit, unknown presets, presets with their own settings changed, bad
#     frame rates, a stretch shorter than a frame or past the show's end;
#   - every kind of size it offers (native 800x600, scaled down, pillarboxed
#     720p, both presets) with its streams, size, frame rate, colour tags and
#     the index at the front, and on saturated frames (the dot screen's
#     plasma at 115 s, the blob tube at 160 s) the decoded colours against
#     the program's own frames at the same moments, scaled the same way in
#     RGB (av_compare colours: the bounds are there);
#   - the 1080p60 preset across the cut from the title to the projector room:
#     a key frame every 30 frames, the picture cutting within one frame of
#     the moment the program cuts, and the sound the song's own at that
#     moment and at the start;
#   - the lossless master decoding to the renderer's frames and sound exactly;
#   - the short stretch that used to fail (115 s to 115.1 s).
#
# usage: test_render_video.sh RENDER_TOOL SOUNDTRACK_TOOL AV_COMPARE
set -euo pipefail
export QUILL_RENDER_TOOL=$1
soundtrack=$2 compare=$3 render=$1
render_sh=$(dirname "$(readlink -f "$0")")/../tools/render.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset")

# Refused with status 2 before anything is drawn, the message saying why.
refuse() { # refuse PHRASE ARGS...
    local phrase=$1 status=0
    shift
    bash "$render_sh" "$@" 2>"$work/err" || status=$?
    [ $status -eq 2 ] && grep -q -- "$phrase" "$work/err" && [ ! -e "$work/refused.mp4" ] ||
        fail "render.sh $*: status $status, $(cat "$work/err")"
}
short=(--from 13 --to 14 -o "$work/refused.mp4")
refuse "would stretch" --size 1920x1080 "${short[@]}"
refuse "both even" --size 641x480 "${short[@]}"
refuse "takes WxH" --pad 1280x "${short[@]}"
refuse "does not fit" --size 1440x1080 --pad 1280x720 "${short[@]}"
refuse "there is no preset '720p30'" --preset 720p30 "${short[@]}"
refuse "sets the frame rate and size itself" --preset 1080p60 --fps 30 "${short[@]}"
refuse "24 to 240 frames a second" --fps 20 "${short[@]}"
refuse "24 to 240 frames a second" --fps 59.94 "${short[@]}"
refuse "shorter than one frame" --from 115 --to 115.01 -o "$work/refused.mp4"
refuse "before the stretch" --from 400 -o "$work/refused.mp4"
refuse "name the file .mkv" --preset master "${short[@]}"

video() { # video FILE ARGS...: render.sh ARGS into FILE, or fail
    local file=$1
    shift
    bash "$render_sh" "$@" -o "$file" 2>"$work/video.err" || { cat "$work/video.err" >&2; fail "render.sh $* failed"; }
}
expect() { # expect FILE STREAM KEY=VALUE...: what ffprobe reads in the stream
    local file=$1 stream=$2 keys got pair
    shift 2
    keys=$(printf '%s\n' "$@" | cut -d= -f1 | paste -sd,)
    got=$(ffprobe -v error -count_frames -select_streams "$stream" -of default=nw=1 \
        -show_entries "stream=$keys" "$file")
    for pair in "$@"; do
        grep -qx -- "$pair" <<<"$got" || fail "${file##*/} $stream: not $pair but $(grep "^${pair%%=*}=" <<<"$got")"
    done
}
faststart() { # faststart FILE: the index (moov) comes before the media data (mdat)
    local order
    order=$(ffprobe -v trace "$1" 2>&1 | grep -o "type:'\(moov\|mdat\)' parent:'root'" | cut -c7-10 | tr '\n' ' ')
    [ "$order" = "moov mdat " ] || fail "${1##*/}: top-level boxes $order"
}
frames() { # frames NAME ARGS...: the renderer's raw frames of a stretch, NAME.rgb (and NAME.raw, its sound)
    local name=$1
    shift
    "${xvfb[@]}" "$render" -q "$@" --sound "$work/$name.raw" 7>"$work/$name.rgb"
}
# colours FILE RAW WIDTH HEIGHT: FILE's frames, decoded as tagged (the
# scaler's matrix and range follow the stream's tags; chroma sited left, as
# tagged) and cropped to the W x H picture in its centre, against the
# renderer's frames RAW scaled to W x H in RGB.
colours() {
    local file=$1 raw=$2 w=$3 h=$4 fw fh
    IFS=, read -r fw fh < <(ffprobe -v error -select_streams v:0 -of csv=p=0 -show_entries stream=width,height "$file")
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 800x600 -i "$raw" \
        -vf "vflip,scale=$w:$h:flags=lanczos+accurate_rnd" -f rawvideo -pix_fmt rgb24 "$work/reference.rgb"
    local player="scale=flags=accurate_rnd+full_chroma_int+bicubic:in_h_chr_pos=0:in_v_chr_pos=128"
    ffmpeg -v error -y -i "$file" -vf "$player,crop=$w:$h:$(((fw - w) / 2)):$(((fh - h) / 2)),format=rgb24" \
        -f rawvideo -pix_fmt rgb24 "$work/decoded.rgb"
    "$compare" colours "$work/reference.rgb" "$work/decoded.rgb" "$w" "$h" >"$work/colours.txt" ||
        { cat "$work/colours.txt" >&2; fail "${file##*/}: colours out of bounds"; }
    echo "${file##*/}, the frame with the largest error:" \
        "$(awk '$5 + 0 >= worst { worst = $5 + 0; line = $0 } END { print line }' "$work/colours.txt")"
}
tags_601=(color_space=smpte170m color_primaries=bt709 color_transfer=bt709 color_range=tv chroma_location=left)
tags_709=(color_space=bt709 color_primaries=bt709 color_transfer=bt709 color_range=tv chroma_location=left)

# Native size, BT.601, at the capture's rate: the short stretch that used to
# fail, on the plasma.
frames plasma43 --from 115 --to 115.1
video "$work/native.mp4" --from 115 --to 115.1
expect "$work/native.mp4" v:0 codec_name=h264 profile=High width=800 height=600 pix_fmt=yuv420p \
    r_frame_rate=11025/256 nb_read_frames=4
expect "$work/native.mp4" v:0 "${tags_601[@]}"
expect "$work/native.mp4" a:0 codec_name=aac sample_rate=44100 channels=2
faststart "$work/native.mp4"
colours "$work/native.mp4" "$work/plasma43.rgb" 800 600

# Scaled down, still BT.601, on the blob tube's saturated reds.
frames blob43 --from 160 --to 160.25
video "$work/sized.mp4" --from 160 --to 160.25 --size 640x480
expect "$work/sized.mp4" v:0 width=640 height=480 sample_aspect_ratio=1:1 nb_read_frames=10
expect "$work/sized.mp4" v:0 "${tags_601[@]}"
colours "$work/sized.mp4" "$work/blob43.rgb" 640 480
video "$work/native_blob.mp4" --from 160 --to 160.25
colours "$work/native_blob.mp4" "$work/blob43.rgb" 800 600

# Pillarboxed into 1280x720: BT.709; the 4:3 picture is 960 wide, so each bar
# is 160 columns. Keeping clear of the edges, where the encoder may blur a
# little: the bars are black (no byte above 32), the picture has light in it.
video "$work/padded.mp4" --from 13 --to 14 --pad 1280x720
expect "$work/padded.mp4" v:0 width=1280 height=720 sample_aspect_ratio=1:1 r_frame_rate=11025/256 \
    nb_read_frames=43
expect "$work/padded.mp4" v:0 "${tags_709[@]}"
region() { # region CROP: the first frame's RGB bytes inside the crop
    ffmpeg -v error -i "$work/padded.mp4" -frames:v 1 -vf "crop=$1" -f rawvideo -pix_fmt rgb24 - 2>/dev/null || true
}
[ -z "$(region 150:720:0:0 | tr -d '\000-\040' | head -c 1)" ] || fail "the left bar is not black"
[ -z "$(region 150:720:1130:0 | tr -d '\000-\040' | head -c 1)" ] || fail "the right bar is not black"
[ "$(region 940:720:170:0 | tr -d '\000-\200' | head -c 1000 | wc -c)" -eq 1000 ] || fail "the picture is dark"

# The presets on the plasma at 60 frames a second: 12 frames of 1080p60, the
# first 6 of them at 2160p60.
frames plasma60 --fps 60 --from 115 --to 115.2
preset() { # preset NAME TO LEVEL WIDTH HEIGHT PICTURE_WIDTH PICTURE_HEIGHT FRAMES
    local file=$work/$1.mp4
    video "$file" --preset "$1" --from 115 --to "$2"
    expect "$file" v:0 codec_name=h264 profile=High level="$3" width="$4" height="$5" \
        sample_aspect_ratio=1:1 pix_fmt=yuv420p r_frame_rate=60/1 nb_read_frames="$8"
    expect "$file" v:0 "${tags_709[@]}"
    expect "$file" a:0 codec_name=aac sample_rate=48000 channels=2
    faststart "$file"
    head -c $(($8 * 800 * 600 * 3)) "$work/plasma60.rgb" >"$work/plasma60_$8.rgb"
    colours "$file" "$work/plasma60_$8.rgb" "$6" "$7"
}
preset 1080p60 115.2 42 1920 1080 1440 1080 12
preset 2160p60 115.1 52 3840 2160 2880 2160 6

# 1080p60 across the title's cut, in two pieces of half a second. Key frames
# every half second, each starting a closed GOP; sound at 48 kHz of at least
# 192 kbit/s.
frames cut43 --from 13.5 --to 14.5
QUILL_RENDER_MIN_PIECE=0.5 video "$work/cut.mp4" --preset 1080p60 --from 13.5 --to 14.5 --parts 2
expect "$work/cut.mp4" v:0 r_frame_rate=60/1 nb_read_frames=60
keys=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 "$work/cut.mp4" |
    awk -F, '$2 ~ /K/ { printf "%s ", $1 / 256 }')
[ "$keys" = "0 30 " ] || fail "cut.mp4: key frames at frames $keys, not 0 30"
# x264 writes its settings into the stream: one closed-GOP setting per piece.
[ "$(strings "$work/cut.mp4" | grep -c "open_gop=0 .*keyint=30 keyint_min=16 scenecut=0")" = 2 ] ||
    fail "cut.mp4: not two pieces of closed GOPs of 30 frames"
[ "$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 "$work/cut.mp4")" -ge 192000 ] ||
    fail "cut.mp4: the sound is under 192 kbit/s"
# The program cuts at captured frame B (block B's end, B * 1024 / 44100 s);
# the video's frame F, frame K0 + F of 60 a second, is shown at (K0 + F) / 60
# s and must be the first at or after that moment.
read -r b0 _ < <("$render" --plan --from 13.5 --to 14.5)
read -r k0 _ < <("$render" --plan --fps 60 --from 13.5 --to 14.5)
b=$((b0 + $("$compare" cut "$work/cut43.rgb" 800 600)))
ffmpeg -v error -i "$work/cut.mp4" -vf scale=160:90 -f rawvideo -pix_fmt rgb24 "$work/cut_small.rgb"
f=$("$compare" cut "$work/cut_small.rgb" 160 90)
awk -v b="$b" -v k=$((k0 + f)) 'BEGIN { t = b * 1024 / 44100; exit !(k / 60 >= t && (k - 1) / 60 < t) }' ||
    fail "the picture cuts at frame $((k0 + f)) of 60 a second, the program at block $b"
echo "cut.mp4: the program cuts at block $b ($(awk -v b="$b" 'BEGIN { printf "%.4f", b * 1024 / 44100 }') s)," \
    "the video at frame $((k0 + f)) ($(awk -v k=$((k0 + f)) 'BEGIN { printf "%.4f", k / 60 }') s)"
# The sound at the cut and at the start is the song's at those moments.
"$soundtrack" -q --raw -o "$work/song.raw"
ffmpeg -v error -i "$work/cut.mp4" -map 0:a -af aresample=44100:resampler=soxr -f s16le -ac 2 "$work/heard.raw"
for at in 0 0.45 "$(awk -v f="$f" 'BEGIN { print f / 60 - 0.1 < 0 ? 0 : f / 60 - 0.1 }')"; do
    song_at=$(awk -v a="$at" 'BEGIN { print 13.5 + a }')
    found=$("$compare" lag "$work/song.raw" "$work/heard.raw" "$at" "$song_at") ||
        fail "cut.mp4: no song in the sound at $at s ($found)"
    read -r _ lag _ <<<"$found"
    awk -v l="$lag" 'BEGIN { exit !(l * l < 0.001 * 0.001) }' || fail "cut.mp4: the sound at $at s is $lag s off"
    echo "cut.mp4: the sound at $at s is $lag s off the song"
done

# The master: exactly the renderer's frames (upright) and sound.
video "$work/master.mkv" --preset master --from 115 --to 115.1
expect "$work/master.mkv" v:0 codec_name=ffv1 width=800 height=600 pix_fmt=bgr0 r_frame_rate=11025/256 \
    nb_read_frames=4
expect "$work/master.mkv" v:0 color_space=gbr color_primaries=bt709 color_transfer=iec61966-2-1 color_range=pc
expect "$work/master.mkv" a:0 codec_name=flac sample_rate=44100 channels=2 sample_fmt=s16
ffmpeg -v error -i "$work/master.mkv" -vf vflip -f rawvideo -pix_fmt rgb24 - | cmp - "$work/plasma43.rgb" ||
    fail "the master's frames are not the renderer's"
ffmpeg -v error -i "$work/master.mkv" -map 0:a -f s16le - | cmp - "$work/plasma43.raw" ||
    fail "the master's sound is not the renderer's"
echo "ok: refusals, streams, tags, colours, key frames, sync and the master as they should be"
