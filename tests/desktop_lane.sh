#!/usr/bin/env bash
# A desktop lane: the show played live on one of the stacks people have, its
# sound recorded from the server and compared with the soundtrack export
# (sound_match: no gap, no shift), and with --sync the screen recorded too,
# with the sound, by one ffmpeg with one clock (av_sync: the picture against
# the sound at the song's start and at scene cuts).
#
#   desktop_lane.sh BUILD_DIR SECONDS SDL SOUND DISPLAY MODE [OPTIONS]
#     SECONDS   how much of the song to play (the show is stopped then with
#               SIGTERM, which SDL turns into a quit: status 0), or "whole"
#     SDL       classic (the library the build links) or compat (Debian's
#               sdl12-compat, loaded with LD_PRELOAD in its place)
#     SOUND     pulse (PulseAudio) or pipewire (PipeWire, WirePlumber and
#               pipewire-pulse, headless, the graph forced to 44100 Hz so the
#               recording is the export sample for sample)
#     DISPLAY   xvfb (a bare Xvfb), openbox (Xvfb of 1920x1080 under the
#               openbox window manager) or xwayland (weston's headless
#               back-end with Xwayland, 1920x1080)
#     MODE      window or full
#   --sync ORDER...  record screen and sound in one ffmpeg; av_sync checks
#               the start and the cuts to these orders (must come last)
#   --busy      a whole-show frame capture (-dg) runs beside the lane at the
#               same priority, on an X server of its own
#   --shot S    under full screen, screenshots taken from S seconds into the
#               song on (the title at rest) must show the shot of that moment
#               (the best of six grabs a quarter second apart) scaled as
#               the SDL scales it: sdl12-compat to full height between black
#               bars, the classic library at its own size in the middle
#   --audio-driver NAME   SDL_AUDIODRIVER for the program (default: SDL's choice)
#   --stall AT:FOR  AT seconds into the song the show is stopped (SIGSTOP) for
#               FOR seconds (both whole), as a suspended laptop or a stopped job is; ten
#               seconds after it goes on, the frame log's heard time must lie
#               within 0.1 s of the row it drew, and with --sync the cuts after
#               it are measured (the recording has the gap: the gaps are not
#               judged)
#
# Every server, recorder and program the lane starts is stopped whatever
# happens; runtime folders are private.
set -uo pipefail
all_args=("$@")
build=$(readlink -f "$1") seconds=$2 sdl=$3 sound=$4 display=$5 mode=$6
shift 6
sync=0 sync_orders=() busy=0 shot_at= audio_driver= stall=
while [ $# -gt 0 ]; do
    case $1 in
        --sync) shift; sync=1; sync_orders=("$@"); break ;;
        --busy) busy=1 ;;
        --shot) shot_at=$2; shift ;;
        --audio-driver) audio_driver=$2; shift ;;
        --stall) stall=$2; shift ;;
        *) echo "desktop_lane.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
here=$(cd "$(dirname "$0")" && pwd)

# WirePlumber needs a session bus: the lane runs inside one of its own.
if [ "$sound" = pipewire ] && [ -z "${QUILL_LANE_BUS:-}" ]; then
    QUILL_LANE_BUS=1 exec dbus-run-session -- bash "$0" "${all_args[@]}"
fi

program=$build/quillmora
work=$(mktemp -d)
pids=()
source "$here/../tools/setup.sh"
set +e # setup.sh turns it on; statuses are checked here one by one
QUILL_XVFB_PID=
cleanup() {
    local p
    for p in "${pids[@]}" $QUILL_XVFB_PID; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    # QUILL_LANE_KEEP=DIR keeps the recordings and logs for a look by hand.
    [ -n "${QUILL_LANE_KEEP:-}" ] && mkdir -p "$QUILL_LANE_KEEP" && cp -r "$work"/. "$QUILL_LANE_KEEP"/ 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# What the show and the servers said, for a lane that cannot go on.
tell_logs() {
    local f
    for f in "$work"/err "$work"/*.log "$work"/parec.err; do
        [ -s "$f" ] || continue
        echo "-- ${f##*/}:"
        tail -n 8 "$f" | sed 's/^/   /'
    done
}
die() { echo "FAIL - $*"; tell_logs; exit 1; }
echo "== lane: SDL $sdl, sound $sound, display $display, $mode, ${seconds} s${busy:+$([ $busy -eq 1 ] && echo ', a whole-show capture beside it')}"

mkdir -m 700 "$work/run"
export HOME=$work XDG_RUNTIME_DIR=$work/run
unset WAYLAND_DISPLAY

# --- The sound server, with a null sink "quill" whose monitor is recorded.
case $sound in
    pulse)
        export PULSE_SERVER=unix:$work/pulse.sock
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
            -L "module-null-sink sink_name=quill rate=44100" \
            -L "module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" >"$work/sound.log" 2>&1 &
        pids+=($!)
        ;;
    pipewire)
        unset PULSE_SERVER
        pipewire >"$work/sound.log" 2>&1 &
        pids+=($!)
        # WirePlumber and the pulse server give up when PipeWire is not
        # listening yet.
        for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
        wireplumber >"$work/wireplumber.log" 2>&1 &
        pids+=($!)
        pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
        pids+=($!)
        ;;
    *) die "unknown sound server $sound" ;;
esac
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || die "the $sound server did not start"
if [ "$sound" = pipewire ]; then
    pactl load-module module-null-sink sink_name=quill rate=44100 >/dev/null || die "no null sink"
    pw-metadata -n settings 0 clock.force-rate 44100 >/dev/null || die "PipeWire would not run at 44100 Hz"
    # PipeWire links no stream to a sink by itself: WirePlumber does, once it
    # is up and has chosen a default sink. A stream opened before that is
    # never linked, and the show would wait in its sound device's opening.
    for _ in $(seq 200); do
        pactl set-default-sink quill 2>/dev/null &&
            wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q 'node.name = "quill"' && break
        sleep 0.1
    done
    wpctl inspect @DEFAULT_AUDIO_SINK@ 2>/dev/null | grep -q 'node.name = "quill"' ||
        die "WirePlumber did not make the null sink the default"
fi
# A tenth of a second of silence through the server, as the show's sound
# will go: the server takes streams now.
head -c 17640 /dev/zero | timeout 20 pacat --raw --format=s16le --rate=44100 --channels=2 ||
    die "the $sound server plays no stream"

# --- The display.
case $display in
    xvfb) quill_start_xvfb 1024x768x24 || exit 1; screen=1024x768 ;;
    openbox)
        quill_start_xvfb 1920x1080x24 || exit 1
        screen=1920x1080
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
        ;;
    xwayland)
        screen=1920x1080
        weston --backend=headless-backend.so --xwayland --use-pixman --socket=quill-lane \
            --width=1920 --height=1080 --no-config >"$work/weston.log" 2>&1 &
        pids+=($!)
        n=
        for _ in $(seq 100); do
            n=$(sed -n 's/.*xserver listening on display :\([0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)
            [ -n "$n" ] && break
            sleep 0.1
        done
        [ -n "$n" ] || { cat "$work/weston.log"; die "weston started no Xwayland"; }
        export DISPLAY=:$n WAYLAND_DISPLAY=quill-lane
        ;;
    *) die "unknown display $display" ;;
esac

# --- The neighbour: a whole show in frame capture, as busy as a test run gets.
if [ $busy -eq 1 ]; then
    lane_display=$DISPLAY lane_xvfb=$QUILL_XVFB_PID
    quill_start_xvfb || exit 1
    pids+=($QUILL_XVFB_PID)
    SDL_AUDIODRIVER=dummy "$program" -w -dg 7>/dev/null >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=$lane_display
    QUILL_XVFB_PID=$lane_xvfb
fi

# --- The show.
sdl_env=()
[ "$sdl" = compat ] && sdl_env+=(LD_PRELOAD=/usr/lib/x86_64-linux-gnu/sdl12-compat/libSDL-1.2.so.0)
[ -n "$audio_driver" ] && sdl_env+=(SDL_AUDIODRIVER=$audio_driver)
[ "$sound" = pulse ] && [ -z "$audio_driver" ] && [ "$sdl" = classic ] && sdl_env+=(SDL_AUDIODRIVER=pulse)
args=()
[ "$mode" = window ] && args+=(-w)
# The export, made once per build (the lanes run one after another).
export_raw=$build/lane-export.raw
if [ ! -s "$export_raw" ] || [ "$build/quillmora-soundtrack" -nt "$export_raw" ]; then
    "$build/quillmora-soundtrack" --raw -q -o "$export_raw" || die "no soundtrack export"
fi
if [ $sync -eq 1 ]; then
    # One process, one clock: the screen's frames and the monitor's packets
    # keep their own capture times (-copyts), the frames as grabbed.
    # The middle quarter of the window: enough to see the start and the
    # cuts, and a quarter of the copying, which the show's frames would
    # otherwise share two processors with.
    grab=400x300 at=+200,150
    [ "$mode" = full ] && grab=$screen at=+0,0
    ffmpeg -nostdin -loglevel error -copyts \
        -thread_queue_size 4096 -f x11grab -framerate 100 -video_size "$grab" -i "$DISPLAY$at" \
        -thread_queue_size 4096 -f pulse -sample_rate 44100 -channels 2 -i quill.monitor \
        -map 0:v -vf scale=80:60,format=gray -fps_mode passthrough -c:v rawvideo \
        -map 1:a -c:a pcm_s16le -f nut "$work/recording.nut" 2>"$work/ffmpeg.err" &
    av_pid=$!
    pids+=($av_pid)
fi
# What the server heard, for the gaps, by the lightest recorder there is
# (the one above shares its process with the screen's grabs).
parec -d quill.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/recording.raw" 2>"$work/parec.err" &
rec_pid=$!
pids+=($rec_pid)
stop_recorders() {
    local p
    for p in $rec_pid ${av_pid:-}; do
        kill -INT "$p" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    done
}
env "${sdl_env[@]}" QUILL_FRAME_LOG=$work/frames.log "$program" "${args[@]}" >"$work/out" 2>"$work/err" &
show_pid=$!
pids+=($show_pid)

# The song is heard from the frame log's first line on, which the show
# writes out at once; start-up before it (the warm-up, the pre-roll) takes
# a few seconds, more on a busy machine.
song_started() { [ "$(wc -l 2>/dev/null <"$work/frames.log" || echo 0)" -ge 2 ]; }
# Until the song starts, at most a minute, and not past the show's end.
wait_for_song() {
    for _ in $(seq 600); do
        song_started && return 0
        kill -0 $show_pid 2>/dev/null || die "the show ended before its song started"
        sleep 0.1
    done
    die "the song did not start within a minute"
}
shot_file=
if [ -n "$shot_at" ]; then
    # The screen turns white when the title appears, the song's first frame.
    wait_for_song
    t0=
    for _ in $(seq 100); do
        kill -0 $show_pid 2>/dev/null || break
        level=$(ffmpeg -nostdin -loglevel error -f x11grab -video_size "$screen" -i "$DISPLAY+0,0" -frames:v 1 \
            -vf scale=16:9,format=gray -f rawvideo - 2>/dev/null | od -An -tu1 -v | awk '{ for (i = 1; i <= NF; ++i) s += $i; n += NF } END { if (n) print int(s / n) }')
        [ "${level:-0}" -gt 40 ] && { t0=$(date +%s.%N); break; }
        sleep 0.1
    done
    [ -n "$t0" ] || die "the show never showed its title"
    sleep "$(awk -v t0="$t0" -v at="$shot_at" -v now="$(date +%s.%N)" 'BEGIN { d = t0 + at - now; print (d > 0 ? d : 0) }')"
    # A busy machine draws late: several grabs, the best of them counts.
    for i in 1 2 3 4 5 6; do
        ffmpeg -nostdin -loglevel error -f x11grab -video_size "$screen" -i "$DISPLAY+0,0" -frames:v 1 "$work/screen$i.png"
        sleep 0.2
    done
    shot_file=$work/screen1.png
fi
if [ "$seconds" = whole ]; then
    for _ in $(seq 4000); do kill -0 $show_pid 2>/dev/null || break; sleep 0.1; done
else
    # The stretch from the song's start. The recording stops first, while
    # the song still plays, so that all of it is song.
    wait_for_song
    started=$SECONDS
    if [ -n "$stall" ]; then
        sleep "${stall%:*}"
        kill -STOP $show_pid
        sleep "${stall#*:}"
        kill -CONT $show_pid
        resumed=$(date +%s.%N)
        started=$((started + ${stall#*:}))
    fi
    while [ $((SECONDS - started)) -lt $((seconds + 1)) ] && kill -0 $show_pid 2>/dev/null; do sleep 0.2; done
    stop_recorders
    kill -TERM $show_pid 2>/dev/null
    for _ in $(seq 100); do kill -0 $show_pid 2>/dev/null || break; sleep 0.1; done
fi
kill -0 $show_pid 2>/dev/null && { echo "FAIL - the show did not stop"; kill -9 $show_pid; }
wait $show_pid
status=$?
stop_recorders
check "the show ends with status 0 (got $status)" [ $status -eq 0 ]
stopped=$(grep -c 'the sound stopped' "$work/err")
check "nothing said about the sound stopping (got $stopped)" [ "$stopped" -eq 0 ]
if [ "$display" = xwayland ] && [ "$sdl" = classic ] && [ "$mode" = full ]; then
    check "the classic SDL's full screen on Xwayland falls back to a window and says so" \
        grep -q 'full screen through the classic SDL 1.2 can take Xwayland down; playing in a window' "$work/err"
else
    check "nothing said about full screen" bash -c "! grep -q 'full screen' '$work/err'"
fi
grep -q '^X connection to .* broken' "$work/err" && { echo "FAIL - the display connection died"; fails=$((fails + 1)); }
[ -s "$work/err" ] && { echo "-- standard error:"; head -n 5 "$work/err" | sed 's/^/   /'; }

if [ $sync -eq 1 ]; then
    r=$work/recording.nut
    ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,size -of csv=p=0 "$r" >"$work/audio.pts"
    ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$r" >"$work/video.pts"
    ffmpeg -nostdin -loglevel error -copyts -i "$r" -map 0:a -c copy -f s16le "$work/recording-av.raw" \
        -map 0:v -c copy -f rawvideo "$work/video.gray"
fi
if [ -n "$stall" ]; then
    # The frame log's line about ten seconds after the show went on: its
    # heard time against the start of the row it drew (a row lasts 3105
    # samples; order 0's first is heard 3105 samples into the song), taken
    # at the row's middle.
    at=$(awk -v r="$resumed" -v n="$(date +%s.%N)" 'BEGIN { printf "%d", n - r - 10 }')
    off=$(awk -v back="$at" 'NR > 1 { t[NR] = $1; o[NR] = $2; r[NR] = $3 }
        END { for (i = NR; i > 1 && t[i] > t[NR] - back; --i); if (i < 2) { print "none"; exit }
              printf "%.3f", t[i] - ((32 * o[i] + r[i] + 1.5) * 3105) / 44100 }' "$work/frames.log")
    echo "-- ten seconds after the stall the frame log's heard time is ${off} s from its row"
    check "after the stall the heard time follows the rows drawn (within 0.1 s)" \
        awk -v d="$off" 'BEGIN { exit !(d != "none" && d >= -0.1 && d <= 0.1) }'
else
    echo "-- what the server heard, against the export:"
    if [ "$seconds" = whole ]; then min=270; else min=$((seconds - 2)); fi
    "$build/sound_match" "$export_raw" "$work/recording.raw" "$min" | sed 's/^/   /'
    check "the recording follows the export window by window (no gap)" [ "${PIPESTATUS[0]}" -eq 0 ]
fi
if [ $sync -eq 1 ]; then
    echo "-- picture against sound, one clock:"
    "$build/av_sync" "$work/recording-av.raw" "$work/audio.pts" "$work/video.gray" 80 60 "$work/video.pts" \
        ${sync_orders[@]+"${sync_orders[@]}"} | sed 's/^/   /'
    check "the picture is in step with the sound" [ "${PIPESTATUS[0]}" -eq 0 ]
fi
echo "-- the frame log:"
awk -f "$here/frame_log.awk" "$work/frames.log" | sed 's/^/   /'

if [ -n "$shot_file" ]; then
    # What the screen must show: the shot of that moment, scaled as the SDL
    # scales it, on black.
    "$build/quillmora-shot" -o "$work/shots" "$shot_at" >/dev/null 2>&1 || die "no shot at $shot_at s"
    shot=$(ls "$work"/shots/*.png | head -n 1)
    w=${screen%x*} h=${screen#*x}
    if [ "$sdl" = compat ]; then
        filter="scale=-2:$h:flags=bilinear,pad=$w:$h:(ow-iw)/2:0:black"
    else
        filter="pad=$w:$h:(ow-iw)/2:(oh-ih)/2:black"
    fi
    ffmpeg -nostdin -loglevel error -i "$shot" -vf "$filter" "$work/expected.png"
    ssim=0
    for grab in "$work"/screen*.png; do
        s=$(ffmpeg -nostdin -i "$grab" -i "$work/expected.png" -lavfi "[0][1]ssim" -f null - 2>&1 |
            sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -n 1)
        ssim=$(awk -v a="$ssim" -v b="${s:-0}" 'BEGIN { print (b > a ? b : a) }')
    done
    echo "-- the screen from $shot_at s on against the shot scaled: best SSIM $ssim"
    check "the screen shows the whole picture as its shot scaled (SSIM ${ssim:-none} >= 0.95)" \
        awk -v s="${ssim:-0}" 'BEGIN { exit !(s >= 0.95) }'
fi
exit $((fails > 0))
