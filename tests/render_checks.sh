# Checks of rendered video files that the video tests share (sourced by
# test_render_video.sh and test_render_show.sh). They expect $work (a
# scratch folder), $compare (the av_compare program) and fail MESSAGE.

# expect FILE STREAM KEY=VALUE...: what ffprobe reads in the stream
# (nb_read_frames decodes the stream to count its frames).
expect() {
    local file=$1 stream=$2 keys got pair count=()
    shift 2
    keys=$(printf '%s\n' "$@" | cut -d= -f1 | paste -sd,)
    [[ $keys == *nb_read_frames* ]] && count=(-count_frames)
    got=$(ffprobe -v error "${count[@]}" -select_streams "$stream" -of default=nw=1 \
        -show_entries "stream=$keys" "$file")
    for pair in "$@"; do
        grep -qx -- "$pair" <<<"$got" || fail "${file##*/} $stream: not $pair but $(grep "^${pair%%=*}=" <<<"$got")"
    done
}
TAGS_601=(color_space=smpte170m color_primaries=bt709 color_transfer=bt709 color_range=tv chroma_location=left)
TAGS_709=(color_space=bt709 color_primaries=bt709 color_transfer=bt709 color_range=tv chroma_location=left)

# faststart FILE: the index (moov) comes before the media data (mdat).
faststart() {
    local order
    order=$(ffprobe -v trace "$1" 2>&1 | grep -o "type:'\(moov\|mdat\)' parent:'root'" | cut -c7-10 | paste -sd' ')
    [ "$order" = "moov mdat" ] || fail "${1##*/}: top-level boxes $order: the index is not at the front"
}

# key_frames FILE FRAMES GOP: a key frame every GOP frames and nowhere else
# (60 frames a second: 256 ticks of 1/15360 s a frame).
key_frames() {
    ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 "$1" |
        awk -F, '$2 ~ /K/ { print $1 / 256 }' >"$work/keys"
    awk -v n="$2" -v g="$3" '$1 % g != 0 { exit 1 } END { exit NR != int((n + g - 1) / g) }' "$work/keys" ||
        fail "${1##*/}: key frames at $(head -n 20 "$work/keys" | paste -sd' '), not every $3 frames"
}

# decoded FILE W H [SECONDS COUNT]: FILE's frames (COUNT of them from SECONDS
# on) as a player decodes them, honouring the stream's matrix and range tags
# (ffmpeg's scaler follows them), with chroma sited left as tagged; the
# W x H picture in the middle cropped out, RGB on standard output.
decoded() {
    local player="scale=flags=accurate_rnd+full_chroma_int+bicubic:in_h_chr_pos=0:in_v_chr_pos=128"
    local seek=() frames=()
    [ $# -gt 3 ] && seek=(-ss "$4") frames=(-frames:v "$5")
    ffmpeg -v error "${seek[@]}" -i "$1" "${frames[@]}" -vf "$player,crop=$2:$3,format=rgb24" \
        -f rawvideo -pix_fmt rgb24 -
}

# colours NAME PROGRAM DECODED W H: the decoded frames against the program's
# (800x600, bottom row first) scaled to W x H in RGB, within av_compare's
# bounds; prints the worst frame.
colours() {
    ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 800x600 -i "$2" \
        -vf "vflip,scale=$4:$5:flags=lanczos+accurate_rnd" -f rawvideo -pix_fmt rgb24 "$work/reference.rgb"
    "$compare" colours "$work/reference.rgb" "$3" "$4" "$5" >"$work/colours.txt" ||
        { cat "$work/colours.txt" >&2; fail "$1: colours out of bounds"; }
    echo "$1, the frame with the largest error:" \
        "$(awk '$5 + 0 >= worst { worst = $5 + 0; line = $0 } END { print line }' "$work/colours.txt")"
}

# cut_in_time NAME PROGRAM B0 VIDEO K0 W H: PROGRAM holds the program's
# frames from block B0 on (800x600), VIDEO the video's frames from frame K0
# of 60 a second on (W x H): the video's cut must be its first frame at or
# after the end of the block where the program cuts. Sets cut_frame to it.
cut_in_time() {
    local b k
    b=$(($3 + $("$compare" cut "$2" 800 600)))
    k=$(($5 + $("$compare" cut "$4" "$6" "$7")))
    awk -v b="$b" -v k="$k" 'BEGIN { t = b * 1024 / 44100; exit !(k / 60 >= t && (k - 1) / 60 < t) }' ||
        fail "$1: the picture cuts at frame $k of 60 a second, the program at block $b"
    echo "$1: the program cuts at block $b ($(awk -v b="$b" 'BEGIN { printf "%.4f", b * 1024 / 44100 }') s)," \
        "the video at frame $k ($(awk -v k="$k" 'BEGIN { printf "%.4f", k / 60 }') s)"
    cut_frame=$k
}

# in_step NAME SONG HEARD VIDEO_AT SONG_AT: the sound heard at VIDEO_AT s
# into the video is the song's at SONG_AT s, within a millisecond.
in_step() {
    local found lag
    found=$("$compare" lag "$2" "$3" "$4" "$5") || fail "$1: no song in the sound at $4 s ($found)"
    read -r _ lag _ <<<"$found"
    awk -v l="$lag" 'BEGIN { exit !(l * l < 0.001 * 0.001) }' || fail "$1: the sound at $4 s is $lag s off the song"
    echo "$1: the sound at $4 s is $lag s off the song"
}

# heard FILE: FILE's sound as 44100 Hz 16-bit stereo, on standard output.
heard() { ffmpeg -v error -i "$1" -map 0:a -af aresample=44100:resampler=soxr -f s16le -ac 2 -; }
