#!/usr/bin/env bash
# What the program does when it is stopped or its surroundings are not what
# it wants (the live faults, a stall and a sound server that dies and comes
# back, are the desktop lane lane_classic_pulse_stall and live_sound):
#   - a capture ended by SIGTERM or SIGINT before the song's end says how much
#     it wrote and exits with 128 + the signal's number, whole frames written;
#   - captures open no sound device: a driver that cannot open is no matter;
#   - a 16-bit display is named as such.
#
# usage: show_faults.sh PROGRAM
set -uo pipefail
program=$(readlink -f "$1")
work=$(mktemp -d)
source "$(dirname "$0")/../tools/setup.sh"
set +e # setup.sh turns it on; statuses are checked here one by one
QUILL_XVFB_PID=
trap '[ -n "$QUILL_XVFB_PID" ] && kill "$QUILL_XVFB_PID" 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
FRAME=1440000 BLOCK=4096
quill_start_xvfb 1024x768x24 || exit 1

# stop_capture SIGNAL SWITCH UNIT COUNT: a capture stopped once COUNT units
# are written, still writing into its pipe.
stop_capture() {
    local sig=$1 switch=$2 unit=$3 count=$4 status bytes written
    # A shell runs a job in the background with SIGINT ignored, which the
    # program keeps; a viewer's Ctrl-C reaches a program that has it.
    rm -f "$work/bytes" "$work/stream"
    env --default-signal=INT "$program" -w "$switch" 7> >(tee "$work/stream" | wc -c >"$work/bytes") 2>"$work/err" &
    local pid=$!
    for _ in $(seq 300); do
        [ "$(stat -c %s "$work/stream" 2>/dev/null || echo 0)" -ge $((count * unit)) ] && break
        sleep 0.1
    done
    kill -"$sig" $pid
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    wait $pid
    status=$?
    for _ in $(seq 50); do [ -s "$work/bytes" ] && break; sleep 0.1; done
    bytes=$(cat "$work/bytes")
    written=$(sed -n "s/^quillmora: the capture was stopped by .* before the song's end: \([0-9]*\) .*/\1/p" "$work/err")
    check "$switch stopped by SIG$sig: status $((128 + $(kill -l "$sig"))) (got $status)" \
        [ "$status" -eq $((128 + $(kill -l "$sig"))) ]
    check "$switch stopped by SIG$sig: says how much it wrote, as much as it wrote (${written:-nothing} of $unit bytes; $bytes bytes)" \
        [ -n "$written" -a "$bytes" -gt 0 -a $((written * unit)) -eq "$bytes" ]
}
stop_capture TERM -dg $FRAME 10
stop_capture INT -ds $BLOCK 100 # past the 60 blocks of pre-roll

# A capture plays nothing: a sound driver that cannot open does not stop it.
SDL_AUDIODRIVER=no-such-driver "$program" -w -dg 7>&1 2>"$work/err" | head -c $((3 * FRAME)) | wc -c >"$work/got"
check "a capture starts whatever SDL_AUDIODRIVER says (3 frames: $(cat "$work/got") bytes)" \
    [ "$(cat "$work/got")" -eq $((3 * FRAME)) ]

kill "$QUILL_XVFB_PID"
quill_start_xvfb 1024x768x16 || exit 1
"$program" -w -dg 7>&1 2>"$work/err" | head -c $FRAME >/dev/null
check "a 16-bit display is said to give other colours" \
    grep -q 'the display gives 5-6-5 bits of colour, not 8-8-8' "$work/err"
exit $((fails > 0))
