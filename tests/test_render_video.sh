#!/usr/bin/env bash
# tools/render.sh as people use it, its files read back by ffprobe and
# decoded as players decode them:
#   - what it must refuse, at once and saying why: sizes that stretch or do
#     not fit, unknown presets, presets with their own settings changed, bad
#     frame rates, a stretch shorter than a frame (the renderer's own
#     refusals, a stretch past the show's end among them, are render_stretch's);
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
here=$(dirname "$(readlink -f "$0")")
render_sh=$here/../tools/render.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$here/render_checks.sh"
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
refuse "name the file .mkv" --preset master "${short[@]}"
refuse "takes 0 to 51" --crf 52 "${short[@]}"
refuse "takes no --crf" --preset master --crf 10 --from 13 --to 14 -o "$work/refused.mkv"

video() { # video FILE ARGS...: render.sh ARGS into FILE, or fail
    local file=$1
    shift
    bash "$render_sh" "$@" -o "$file" 2>"$work/video.err" || { cat "$work/video.err" >&2; fail "render.sh $* failed"; }
}
frames() { # frames NAME ARGS...: the renderer's raw frames of a stretch, NAME.rgb (and NAME.raw, its sound)
    local name=$1
    shift
    "${xvfb[@]}" "$render" -q "$@" --sound "$work/$name.raw" 7>"$work/$name.rgb"
}
check_colours() { # check_colours FILE PROGRAM W H: all of FILE's frames against the program's
    decoded "$1" "$3" "$4" >"$work/decoded.rgb"
    colours "${1##*/}" "$2" "$work/decoded.rgb" "$3" "$4"
}

# Native size, BT.601, at the capture's rate: the short stretch that used to
# fail, on the plasma.
frames plasma43 --from 115 --to 115.1
video "$work/native.mp4" --from 115 --to 115.1
expect "$work/native.mp4" v:0 codec_name=h264 profile=High width=800 height=600 pix_fmt=yuv420p \
    r_frame_rate=11025/256 nb_read_frames=4 "${TAGS_601[@]}"
expect "$work/native.mp4" a:0 codec_name=aac sample_rate=44100 channels=2
faststart "$work/native.mp4"
check_colours "$work/native.mp4" "$work/plasma43.rgb" 800 600

# Scaled down, still BT.601, on the blob tube's saturated reds.
frames blob43 --from 160 --to 160.25
video "$work/sized.mp4" --from 160 --to 160.25 --size 640x480
expect "$work/sized.mp4" v:0 width=640 height=480 sample_aspect_ratio=1:1 nb_read_frames=10 "${TAGS_601[@]}"
check_colours "$work/sized.mp4" "$work/blob43.rgb" 640 480
video "$work/native_blob.mp4" --from 160 --to 160.25
check_colours "$work/native_blob.mp4" "$work/blob43.rgb" 800 600

# Pillarboxed into 1280x720: BT.709; the 4:3 picture is 960 wide, so each bar
# is 160 columns. Keeping clear of the edges, where the encoder may blur a
# little: the bars are black (no byte above 32), the picture has light in it.
video "$work/padded.mp4" --from 13 --to 14 --pad 1280x720
video "$work/crf.mp4" --from 13 --to 13.5 --size 400x300 --crf 30
strings "$work/crf.mp4" | grep -q " crf=30.0 " || fail "crf.mp4: --crf 30 is not what x264 was given"
expect "$work/padded.mp4" v:0 width=1280 height=720 sample_aspect_ratio=1:1 r_frame_rate=11025/256 \
    nb_read_frames=43 "${TAGS_709[@]}"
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
        sample_aspect_ratio=1:1 pix_fmt=yuv420p r_frame_rate=60/1 nb_read_frames="$8" "${TAGS_709[@]}"
    expect "$file" a:0 codec_name=aac sample_rate=48000 channels=2
    faststart "$file"
    head -c $(($8 * 800 * 600 * 3)) "$work/plasma60.rgb" >"$work/plasma60_$8.rgb"
    check_colours "$file" "$work/plasma60_$8.rgb" "$6" "$7"
}
preset 1080p60 115.2 42 1920 1080 1440 1080 12
preset 2160p60 115.1 52 3840 2160 2880 2160 6

# 1080p60 across the title's cut, in two pieces of half a second. Key frames
# every half second, each starting a closed GOP (x264 writes its settings
# into each piece); sound at 48 kHz of at least 192 kbit/s.
frames cut43 --from 13.5 --to 14.5
QUILL_RENDER_MIN_PIECE=0.5 video "$work/cut.mp4" --preset 1080p60 --from 13.5 --to 14.5 --parts 2
expect "$work/cut.mp4" v:0 r_frame_rate=60/1 nb_frames=60
key_frames "$work/cut.mp4" 60 30
[ "$(strings "$work/cut.mp4" | grep -c "open_gop=0 .*keyint=30 keyint_min=16 scenecut=0")" = 2 ] ||
    fail "cut.mp4: not two pieces of closed GOPs of 30 frames"
[ "$(ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of csv=p=0 "$work/cut.mp4")" -ge 320000 ] ||
    fail "cut.mp4: the sound is under 320 kbit/s (the preset asks for 384)"
# The picture cuts when the program does, the sound is the song's at the
# start, across the join and at the cut.
read -r b0 _ < <("$render" --plan --from 13.5 --to 14.5)
read -r k0 _ < <("$render" --plan --fps 60 --from 13.5 --to 14.5)
decoded "$work/cut.mp4" 1440 1080 | ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 1440x1080 -i - \
    -vf scale=160:120 -f rawvideo -pix_fmt rgb24 "$work/cut_small.rgb"
cut_in_time cut.mp4 "$work/cut43.rgb" "$b0" "$work/cut_small.rgb" "$k0" 160 120
"$soundtrack" -q --raw -o "$work/song.raw"
heard "$work/cut.mp4" >"$work/heard.raw"
for at in 0 0.45 "$(awk -v k=$((cut_frame - k0)) 'BEGIN { print k / 60 - 0.1 < 0 ? 0 : k / 60 - 0.1 }')"; do
    in_step cut.mp4 "$work/song.raw" "$work/heard.raw" "$at" "$(awk -v a="$at" 'BEGIN { print 13.5 + a }')"
done

# The master: exactly the renderer's frames (upright) and sound.
video "$work/master.mkv" --preset master --from 115 --to 115.1
expect "$work/master.mkv" v:0 codec_name=ffv1 width=800 height=600 pix_fmt=bgr0 r_frame_rate=11025/256 \
    nb_read_frames=4 color_space=gbr color_primaries=bt709 color_transfer=iec61966-2-1 color_range=pc
expect "$work/master.mkv" a:0 codec_name=flac sample_rate=44100 channels=2 sample_fmt=s16
ffmpeg -v error -i "$work/master.mkv" -vf vflip -f rawvideo -pix_fmt rgb24 - | cmp - "$work/plasma43.rgb" ||
    fail "the master's frames are not the renderer's"
ffmpeg -v error -i "$work/master.mkv" -map 0:a -f s16le - | cmp - "$work/plasma43.raw" ||
    fail "the master's sound is not the renderer's"
echo "ok: refusals, streams, tags, colours, key frames, sync and the master as they should be"
