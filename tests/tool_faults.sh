#!/usr/bin/env bash
# The helper programs and tools/render.sh when things go wrong around them:
#   - quillmora-render whose X server dies ends at once, non-zero, saying so,
#     its sound file not left behind;
#   - quillmora-render and quillmora-shot stop on SIGTERM with status 143;
#   - outputs that are a FIFO or a link are written through, not replaced;
#   - tools/render.sh refuses a folder that is not there before drawing;
#     stopped by SIGTERM it stops what it started, removes its work folder
#     and leaves the video it was to replace as it was; with no room for the
#     video it refuses (as root: on a small tmpfs), and should the disk fill
#     all the same, the old video stays.
#
# usage: tool_faults.sh BUILD_DIR
set -uo pipefail
build=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/../tools/setup.sh"
set +e # setup.sh turns it on; statuses are checked here one by one
QUILL_XVFB_PID= mounted=
trap '[ -n "$QUILL_XVFB_PID" ] && kill "$QUILL_XVFB_PID" 2>/dev/null; [ -n "$mounted" ] && umount "$mounted"; rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# ends_within SECONDS PID: the process ended within SECONDS; its status in $ended
ends_within() {
    for _ in $(seq $(($1 * 10))); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$2" 2>/dev/null; then kill -9 "$2"; wait "$2"; ended=hung; return 1; fi
    wait "$2"
    ended=$?
}
cd "$work" || exit 1

# --- The renderer and the shot tool, stopped.
quill_start_xvfb || exit 1
"$build/quillmora-render" -q --from 10 --to 60 --sound "$work/cut.raw" 7>/dev/null 2>"$work/err" &
pid=$!
sleep 4
kill "$QUILL_XVFB_PID"
QUILL_XVFB_PID=
ends_within 10 $pid
check "the renderer whose display died ends, non-zero (got $ended)" [ "$ended" != hung -a "$ended" != 0 ]
check "... saying the stretch is not complete" grep -q 'stopped before the stretch was complete' "$work/err"
check "... leaving no sound file" [ -z "$(ls "$work" | grep cut.raw)" ]

quill_start_xvfb || exit 1
"$build/quillmora-render" -q --from 10 --to 60 7>/dev/null 2>/dev/null &
pid=$!
"$build/quillmora-shot" -o "$work/shots" 30 90 150 200 >/dev/null 2>&1 &
shot=$!
sleep 4
kill -TERM $pid $shot
ends_within 2 $pid
check "the renderer stops on SIGTERM with status 143 (got $ended)" [ "$ended" = 143 ]
ends_within 2 $shot
check "the shot tool stops on SIGTERM with status 143 (got $ended), no partial picture" \
    [ "$ended" = 143 -a -z "$(ls "$work/shots" 2>/dev/null | grep -v '\.png$')" ]

# --- Outputs that are not plain files.
mkfifo "$work/fifo"
wc -c <"$work/fifo" >"$work/fifo.bytes" &
reader=$!
timeout 60 "$build/quillmora-soundtrack" -q --raw -o "$work/fifo"
status=$?
ends_within 2 $reader || echo 0 >"$work/fifo.bytes" # nothing ever came
check "a FIFO is written through (status $status, $(cat "$work/fifo.bytes") bytes read) and stays a FIFO" \
    [ $status -eq 0 -a "$(cat "$work/fifo.bytes")" -gt 1000000 -a -p "$work/fifo" ]
ln -s /dev/null "$work/null-link"
echo old >"$work/song.wav"
ln -s song.wav "$work/song-link.wav"
"$build/quillmora-soundtrack" -q -o "$work/null-link" && "$build/quillmora-soundtrack" -q -o "$work/song-link.wav"
check "a link to a device writes into the device: link and device stay" [ -L "$work/null-link" -a -c /dev/null ]
check "a link to a file replaces the file it names, the link stays" \
    [ -L "$work/song-link.wav" -a "$(head -c 4 "$work/song.wav")" = RIFF ]

# --- tools/render.sh
export QUILL_RENDER_TOOL=$build/quillmora-render TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
render_sh() { bash "$here/../tools/render.sh" "$@"; }
SECONDS=0
render_sh --from 13 --to 25 -o "$work/no/such/folder/x.mp4" 2>"$work/err"
status=$?
check "render.sh refuses a folder that is not there, at once (status $status, $SECONDS s)" \
    [ $status -eq 1 -a $SECONDS -lt 3 ]
check "... saying so" grep -q 'there is no folder' "$work/err"

render_sh --from 13 --to 14 -o "$work/good.mp4" 2>/dev/null || echo "render.sh made no video"
good=$(md5sum <"$work/good.mp4")
# A shell starts its jobs with SIGINT ignored; the script is stopped as a
# viewer stops it.
env --default-signal=INT bash "$here/../tools/render.sh" --from 20 --to 40 -o "$work/good.mp4" 2>"$work/err" &
pid=$!
for _ in $(seq 300); do grep -q 'Encoded frame' "$work/err" && break; sleep 0.1; done
kill -INT $pid
ends_within 10 $pid
check "render.sh stops on SIGINT with status 130 (got $ended)" [ "$ended" = 130 ]
check "... its workers stopped" bash -c "! pgrep -f '[q]uillmora-render -q .*--frames' >/dev/null"
check "... its work folder removed" [ -z "$(ls -A "$TMPDIR")" ]
check "... the video it was to replace as it was" [ "$(md5sum <"$work/good.mp4")" = "$good" ]

# Room for the old video and a little more, not for a second one.
room=$(($(stat -c %s "$work/good.mp4") / 1024 + 64))k
if [ "$(id -u)" -eq 0 ] && mkdir "$work/small" && mount -t tmpfs -o size=$room tmpfs "$work/small"; then
    mounted=$work/small
    cp "$work/good.mp4" "$work/small/show.mp4"
    render_sh --from 13 --to 14 -o "$work/small/show.mp4" 2>"$work/err"
    status=$?
    check "render.sh refuses a folder without room for the video (status $status)" [ $status -eq 1 ]
    check "... saying so" grep -q 'MB free' "$work/err"
    QUILL_RENDER_SPACE_CHECK=0 render_sh --from 13 --to 14 -o "$work/small/show.mp4" 2>"$work/err"
    status=$?
    check "a disk that fills while joining: status $status, the old video as it was, nothing else left" \
        [ $status -ne 0 -a "$(md5sum <"$work/small/show.mp4")" = "$good" -a "$(ls -A "$work/small")" = show.mp4 ]
else
    echo "skip - no room for the video (needs root to mount a small tmpfs)"
fi
exit $((fails > 0))
