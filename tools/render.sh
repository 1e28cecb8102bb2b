#!/usr/bin/env bash
# Renders the show, or one stretch of it, to a video file with its sound:
#
#   tools/render.sh [--preset NAME] [--from SECONDS] [--to SECONDS] [--fps RATE]
#                   [--size WxH] [--pad WxH] [--crf N] [-o FILE] [--parts N]
#
# e.g. tools/render.sh --from 180 --to 200 -o forest.mp4, or
# tools/render.sh --preset 1080p60 -o show.mp4. The frames are drawn by
# build/quillmora-render, which plays the show as frame capture (-dg) does,
# under a private X server; ffmpeg encodes them. Without --from and --to it
# renders the whole show (FILE defaults to quillmora.mp4, quillmora.mkv for
# the master).
#
# Presets, each a whole recipe (no --fps, --size or --pad beside one):
#   1080p60  1440x1080 pillarboxed to 1920x1080, 60 fps, H.264 High 4.2,
#            AAC 48 kHz 384 kbit/s, MP4
#   2160p60  2880x2160 pillarboxed to 3840x2160, 60 fps, H.264 High 5.2,
#            AAC 48 kHz 384 kbit/s, MP4
#   master   800x600 at 44100/1024 fps, lossless: FFV1 RGB and FLAC 44.1 kHz
#            in Matroska, decoding to the very frames and samples of -dg/-ds
# Both H.264 presets: yuv420p, a closed GOP of half a second, the index at
# the front of the file (faststart).
#
# Without a preset: H.264 High and AAC 44.1 kHz 192 kbit/s in MP4.
# --fps RATE draws RATE frames a second of song time (24 to 240, whole or a
# fraction such as 60000/1001), each as a display refreshing that often
# shows the show; the default is the capture's own 44100/1024.
# --size WxH scales the 800x600 picture to W x H with a lanczos filter (W:H
# must be 4:3 give or take half a percent: a picture is never stretched).
# --pad WxH pillarboxes (or letterboxes) the picture into a W x H frame: it is
# scaled to fit, keeping its shape (to the --size given, if any), and centred
# on black. W and H are even, at most 8192. Frames and sound are otherwise
# unchanged.
# Colours: RGB becomes YUV with the BT.709 matrix for frames 720 lines high
# or more, BT.601 below, limited range, and the stream is tagged with the
# matrix, BT.709 primaries and transfer (the program's colours are sRGB) and
# the range; see docs/rendering.md.
#
# --crf N sets the H.264 quantizer (0 to 51, lower is finer and larger; the
# default is 18, 16 below 720 lines): e.g. 14 for a party's big screen.
# --parts N renders the stretch in N processes at once, each with one
# llvmpipe thread, as consecutive pieces that are joined at the end; the
# default is QUILL_RENDER_PARTS, else one a processor (see docs/rendering.md).
# Prints a progress line with an estimate of the time left. Builds what is
# missing first, unless QUILL_RENDER_TOOL names a quillmora-render to use.
#
# A good file is never lost: before anything is drawn it checks that FILE's
# folder exists and takes a file, and that it and the work folder ($TMPDIR)
# have room for an estimate of the video (QUILL_RENDER_SPACE_CHECK=0 skips
# the estimate); the video is written beside FILE under a temporary name and
# renamed over FILE only when it is whole and ffprobe reads it. On a failure
# or a signal (Ctrl-C, SIGTERM, SIGHUP) every process it started is stopped,
# by process group, its work folder and the temporary file are removed, and
# FILE stays as it was. A symbolic link FILE is followed; a FILE that is not
# a regular file (a device, a FIFO) is refused, since MP4 and Matroska are
# written with seeks.
set -euo pipefail
# Each background job in a process group of its own, so that stopping it
# stops everything it started (the renderer, ffmpeg, the X server).
set -m
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

cores=$(nproc)
[ "$cores" -gt 9 ] && cores=9
preset= from= to= fps= out= parts=${QUILL_RENDER_PARTS:-$cores} size= pad= crf_asked=
usage="usage: tools/render.sh [--preset 1080p60|2160p60|master] [--from SECONDS] [--to SECONDS] [--fps RATE] [--size WxH] [--pad WxH] [--crf N] [-o FILE] [--parts N]"
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
    case $1 in
        --preset) preset=$2; shift 2 ;;
        --from) from=$2; shift 2 ;;
        --to) to=$2; shift 2 ;;
        --fps) fps=$2; shift 2 ;;
        -o) out=$2; shift 2 ;;
        --parts) parts=$2; shift 2 ;;
        --size) size=$2; shift 2 ;;
        --pad) pad=$2; shift 2 ;;
        --crf) crf_asked=$2; shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
case $parts in [1-9]) ;; *) echo "render.sh: --parts takes 1 to 9" >&2; exit 2 ;; esac
case $crf_asked in '' | [0-9] | [1-4][0-9] | 5[01]) ;; *) echo "render.sh: --crf takes 0 to 51" >&2; exit 2 ;; esac

# The recipe: frame rate (as quillmora-render takes it), sizes, codecs.
kind=h264 gop= level= audio=(-c:a aac -b:a 192k) container=mp4
case $preset in
    '') ;;
    1080p60 | 2160p60 | master)
        [ -z "$fps$size$pad" ] ||
            { echo "render.sh: --preset $preset sets the frame rate and size itself; leave out --fps, --size and --pad" >&2; exit 2; }
        case $preset in
            1080p60) fps=60 size=1440x1080 pad=1920x1080 gop=30 level=4.2 ;;
            2160p60) fps=60 size=2880x2160 pad=3840x2160 gop=30 level=5.2 ;;
            master) kind=ffv1 container=matroska audio=(-c:a flac) ;;
        esac
        [ $kind = h264 ] && audio=(-c:a aac -b:a 384k -af aresample=48000:resampler=soxr:precision=28) ;;
    *) echo "render.sh: there is no preset '$preset'; the presets are 1080p60, 2160p60 and master" >&2; exit 2 ;;
esac
[ $kind = ffv1 ] && [ -n "$crf_asked" ] && { echo "render.sh: the master is lossless; it takes no --crf" >&2; exit 2; }
if [ -z "$out" ]; then
    out=$PWD/quillmora.mp4
    [ $container = matroska ] && out=$PWD/quillmora.mkv
fi
case $container:${out,,} in
    mp4:*.mp4 | mp4:*.m4v | mp4:*.mov | matroska:*.mkv) ;;
    mp4:*) echo "render.sh: $out: the video is MP4; name the file .mp4" >&2; exit 2 ;;
    *) echo "render.sh: $out: the master is Matroska; name the file .mkv" >&2; exit 2 ;;
esac
# The file a link names is the one replaced; anything but a regular file is
# refused before anything is drawn, and so is a folder that takes no file.
out=$(readlink -m -- "$out")
[ ! -e "$out" ] || [ -f "$out" ] ||
    { echo "render.sh: $out exists and is not a regular file; a video is written with seeks and renamed into place" >&2; exit 1; }
out_dir=$(dirname -- "$out")
[ -d "$out_dir" ] || { echo "render.sh: there is no folder $out_dir for $out" >&2; exit 1; }
partial=$out_dir/.${out##*/}.$$.part
( : >"$partial" ) 2>/dev/null || { echo "render.sh: cannot write into $out_dir (for $out)" >&2; exit 1; }
rm -f -- "$partial"

# The picture: flipped upright (the frames come bottom row first), then
# scaled and padded as asked.
check_dimensions() { # check_dimensions --size WxH
    [[ $2 =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] &&
        [ $((BASH_REMATCH[1] % 2)) -eq 0 ] && [ $((BASH_REMATCH[2] % 2)) -eq 0 ] &&
        [ "${BASH_REMATCH[1]}" -le 8192 ] && [ "${BASH_REMATCH[2]}" -le 8192 ] ||
        { echo "render.sh: $1 takes WxH, both even and at most 8192, e.g. 1440x1080 (not $2)" >&2; exit 2; }
}
sw=800 sh=600
if [ -n "$size" ]; then
    check_dimensions --size "$size"
    sw=${size%x*} sh=${size#*x}
    awk -v w="$sw" -v h="$sh" 'BEGIN { r = 3 * w / (4 * h); exit !(r > 0.995 && r < 1.005) }' ||
        { echo "render.sh: --size $size would stretch the 4:3 picture; pad it instead (--pad $size)" >&2; exit 2; }
fi
pw=$sw ph=$sh
if [ -n "$pad" ]; then
    check_dimensions --pad "$pad"
    pw=${pad%x*} ph=${pad#*x}
    if [ -z "$size" ]; then
        # The largest even 4:3 size that fits.
        read -r sw sh < <(awk -v w="$pw" -v h="$ph" 'BEGIN { f = (w / 800 < h / 600) ? w / 800 : h / 600;
            printf "%d %d\n", 2 * int(400 * f + 1e-9), 2 * int(300 * f + 1e-9) }')
    fi
    [ "$sw" -le "$pw" ] && [ "$sh" -le "$ph" ] ||
        { echo "render.sh: --size $size does not fit into --pad $pad" >&2; exit 2; }
fi
if [ $kind = h264 ]; then
    # BT.709 for HD frames, BT.601 for smaller ones, as players guess for
    # untagged video; the tags say it all the same. Scaling and conversion
    # happen in one scaler, with exact rounding and chroma taken from every
    # pixel, sited left of its luma pair as H.264 expects. Smaller frames get
    # a finer quantizer: their compression error falls on fewer pixels per
    # detail (docs/rendering.md has the measurements).
    matrix=bt709 tag=bt709 crf=18
    [ "$ph" -lt 720 ] && matrix=bt601 tag=smpte170m crf=16
    [ -n "$crf_asked" ] && crf=$crf_asked
    scale="flags=lanczos+accurate_rnd+full_chroma_int:out_color_matrix=$matrix:out_range=tv:out_h_chr_pos=0:out_v_chr_pos=128"
    [ -n "$size$pad" ] && scale="$sw:$sh:$scale"
    filter="vflip,scale=$scale,format=yuv420p"
    [ -n "$pad" ] && filter+=",pad=$pw:$ph:$(((pw - sw) / 4 * 2)):$(((ph - sh) / 4 * 2)):black"
    filter+=",setsar=1"
    params=chroma-qp-offset=-4
    [ -n "$gop" ] && params+=":keyint=$gop:min-keyint=$gop:scenecut=0:open-gop=0"
    encode=(-vf "$filter" -c:v libx264 -preset veryfast -crf $crf -profile:v high ${level:+-level:v $level}
        -pix_fmt yuv420p -x264-params "$params"
        -colorspace $tag -color_primaries bt709 -color_trc bt709 -color_range tv -chroma_sample_location left)
else
    # RGB (its fourth byte unused), each frame on its own with checksummed
    # slices: lossless.
    encode=(-vf vflip -c:v ffv1 -level 3 -g 1 -slices 4 -slicecrc 1 -pix_fmt bgr0
        -colorspace rgb -color_primaries bt709 -color_trc iec61966-2-1 -color_range pc)
fi
rate_args=()
[ -n "$fps" ] && rate_args=(--fps "$fps")
stretch=()
[ -n "$from" ] && stretch+=(--from "$from")
[ -n "$to" ] && stretch+=(--to "$to")

if [ -n "${QUILL_RENDER_TOOL:-}" ]; then
    RENDER=$QUILL_RENDER_TOOL
else
    quill_build >/dev/null
    RENDER="$QUILL_ROOT/build/quillmora-render"
fi
# The stretch's frames, the end of the show resolved; the renderer checks
# the rate and the stretch and says what is wrong with them.
work= QUILL_XVFB_PID= pids=() finished=0
# Stops every process group started (each job's), removes the work folder and
# the temporary video; FILE is touched only by the final rename.
cleanup() {
    set +e
    local p
    for p in "${pids[@]}" $QUILL_XVFB_PID; do kill -TERM -- "-$p" 2>/dev/null; done
    for p in "${pids[@]}" $QUILL_XVFB_PID; do
        for _ in $(seq 50); do kill -0 -- "-$p" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$p" 2>/dev/null
    done
    [ -n "$work" ] && rm -rf "$work"
    [ $finished -eq 1 ] || rm -f -- "$partial"
}
trap cleanup EXIT
trap 'echo "render.sh: stopped; $out is as it was" >&2; exit 130' INT
trap 'echo "render.sh: stopped; $out is as it was" >&2; exit 143' TERM
trap 'exit 129' HUP
# Runs a command in the background and waits for it, so that a signal stops
# the script at once (a foreground command would be waited for first).
run() {
    "$@" &
    pids+=($!)
    wait $!
}

plan=$("$RENDER" --plan "${rate_args[@]}" "${stretch[@]}") || exit 2
read -r first end <<<"$plan"
total=$((end - first))
[ -n "$fps" ] || fps=11025/256
rate=$(awk -v r="$fps" 'BEGIN { n = split(r, p, "/"); printf "%.2f", n == 2 ? p[1] / p[2] : p[1] }')

work=$(mktemp -d)
# Room for the video, estimated from the bytes a second of show takes at the
# rates measured (docs/rendering.md) with half as much again: the master's
# 15 MB, H.264 at 0.02 bytes a pixel (the 1080p preset's 2.1 MB) but at
# least 1.2 MB; the pieces in the work folder, then the whole video beside
# FILE (on one file system, both at once), and the sound.
if [ "${QUILL_RENDER_SPACE_CHECK:-1}" != 0 ]; then
    need=$(awk -v t="$total" -v r="$rate" -v w="$pw" -v h="$ph" -v k=$kind 'BEGIN {
        s = t / r; b = (k == "ffv1") ? 15.4e6 : w * h * r * 0.02; if (b < 1.2e6) b = 1.2e6
        printf "%d %d\n", 1.5 * b * s, 176400 * s }')
    read -r video_bytes sound_bytes <<<"$need"
    free_of() { df -P -B1 -- "$1" | awk 'NR == 2 { print $4 }'; }
    fs_of() { df -P -- "$1" | awk 'NR == 2 { print $1 }'; }
    short_of() { # short_of FOLDER BYTES: says so when FOLDER has less room
        local free
        free=$(free_of "$1")
        [ "$free" -ge "$2" ] && return 1
        echo "render.sh: $1 has $((free / 1000000)) MB free; this video needs about $(($2 / 1000000)) MB there (QUILL_RENDER_SPACE_CHECK=0 to try anyway)" >&2
    }
    if [ "$(fs_of "$work")" = "$(fs_of "$out_dir")" ]; then
        ! short_of "$out_dir" $((2 * video_bytes + sound_bytes)) || exit 1
    else
        ! short_of "$work" $((video_bytes + sound_bytes)) || exit 1
        ! short_of "$out_dir" "$video_bytes" || exit 1
    fi
fi
quill_start_xvfb

# With one process the stretch is one piece. With N processes it is cut into
# up to 6 N pieces of equal length, N of them rendered at a time, so that
# cheap and costly scenes even out between the processes; each piece replays
# the song from the start without drawing (seconds of synthesis late in the
# show), so none is shorter than QUILL_RENDER_MIN_PIECE seconds of show (5
# unless set). Pieces start on a GOP boundary.
unit=${gop:-1}
pieces=1
if [ "$parts" -gt 1 ]; then
    pieces=$(awk -v t="$total" -v r="$rate" -v m="${QUILL_RENDER_MIN_PIECE:-5}" -v n="$((6 * parts))" \
        'BEGIN { p = int(t / (m * r)); print (p < 1 ? 1 : (p > n ? n : p)) }')
fi
bounds=()
for ((i = 0; i <= pieces; i++)); do
    bounds+=($((first + (total * i / pieces) / unit * unit)))
done
bounds[pieces]=$end
threads=()
[ "$parts" -gt 1 ] && threads=(LP_NUM_THREADS=1)
piece_ext=mp4
[ $kind = ffv1 ] && piece_ext=mkv
render_piece() {
    local i=$1
    env "${threads[@]}" "$RENDER" -q "${rate_args[@]}" --frames "${bounds[i]}" "${bounds[i + 1]}" \
        --sound "$work/sound$i.raw" 7>&1 >/dev/null 2>"$work/render$i.err" |
        ffmpeg -loglevel error -nostats -progress "$work/progress$i" -y \
            -f rawvideo -pix_fmt rgb24 -s 800x600 -framerate "$fps" -i - \
            "${encode[@]}" "$work/video$i.$piece_ext"
}
(
    set +m # the pieces stay in this job's group
    status=0
    for ((i = 0; i < pieces; i++)); do
        while [ "$(jobs -rp | wc -l)" -ge "$parts" ]; do wait -n || status=1; done
        render_piece "$i" &
    done
    while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || status=1; done
    exit $status
) &
pids+=($!)

start=$(date +%s)
running=1
what="${pw}x$ph at $rate fps"
while [ $running -eq 1 ]; do
    sleep 2 &
    wait $!
    running=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && running=1; done
    done_frames=0
    for ((i = 0; i < pieces; i++)); do
        f=$(grep -o '^frame=[0-9]*' "$work/progress$i" 2>/dev/null | tail -n 1 | cut -d= -f2 || true)
        done_frames=$((done_frames + ${f:-0}))
    done
    if [ "$done_frames" -gt 0 ]; then
        now=$(date +%s)
        left=$(((now - start) * (total - done_frames) / done_frames))
        [ $left -lt 0 ] && left=0
        printf '\rEncoded frame %d of %d (%d%%), %s, about %d:%02d left ' \
            "$done_frames" "$total" $((100 * done_frames / total)) "$what" $((left / 60)) $((left % 60)) >&2
    fi
done
echo >&2
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
for ((i = 0; i < pieces; i++)); do
    if [ -s "$work/render$i.err" ]; then cat "$work/render$i.err" >&2; fi
    [ -s "$work/sound$i.raw" ] && [ -s "$work/video$i.$piece_ext" ] || status=1
done
[ $status -eq 0 ] || { echo "render.sh: rendering failed" >&2; exit 1; }

echo "Joining $pieces piece(s) and encoding the sound..." >&2
for ((i = 0; i < pieces; i++)); do echo "file 'video$i.$piece_ext'"; done >"$work/videos.txt"
for ((i = 0; i < pieces; i++)); do cat "$work/sound$i.raw"; done >"$work/sound.raw"
layout=()
[ $container = mp4 ] && layout=(-movflags +faststart)
run ffmpeg -nostdin -loglevel error -y -f concat -safe 0 -i "$work/videos.txt" \
    -f s16le -ar 44100 -ac 2 -i "$work/sound.raw" \
    -map 0:v -map 1:a -c:v copy "${audio[@]}" "${layout[@]}" -f $container "$partial" ||
    { echo "render.sh: joining the pieces into $partial failed; $out is as it was" >&2; exit 1; }
# Whole and readable, or not at all.
streams=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$partial" | sort | tr '\n' ' ')
[ "$streams" = "audio video " ] ||
    { echo "render.sh: the joined video does not read back ($streams); $out is as it was" >&2; exit 1; }
mv -f -- "$partial" "$out"
finished=1
secs=$(($(date +%s) - start))
echo "Wrote $out: $total frames, $what ($((secs / 60)) min $((secs % 60)) s)" >&2
