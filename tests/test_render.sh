#!/usr/bin/env bash
# The stretch renderer against the program's own captures: its frames must be
# byte for byte the frame capture's (-dg) for the same frames, its sound the
# soundtrack export's samples of the buffers that follow those frames, and
# two adjacent stretches must join into exactly the one stretch that covers
# both; --fps 11025/256, the capture's own rate written as a fraction, gives
# those frames too. At 60 frames a second: the sound is the export's samples
# from the first frame's moment to the moment after the last, stretches join,
# and where a frame's moment falls on a block boundary (frame 1024, block 735)
# it is the captured frame of that block. The stretches cross the cut from
# the title to the projector room. At the show's end, what --plan says is
# what the renderer writes.
#
# The frame capture is not drawn again here: show_capture keeps one hash
# per frame of its capture of the show's first minute (the program's own
# main, with a recorder linked around it), and the renderer's frames are
# hashed the same way.
#
# usage: test_render.sh FIRST_MINUTE_HASHES FRAMEHASH RENDER_TOOL SOUNDTRACK_TOOL
set -euo pipefail
capture_hashes=$1 framehash=$2 render=$3 soundtrack=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
xvfb=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset")
frame=$((800 * 600 * 3)) buffer=4096
frames_of() { echo $(($(stat -c %s "$1") / frame)); }

"${xvfb[@]}" "$render" --from 13 --to 14.5 --sound "$work/s.raw" 7>"$work/f.raw" 2>"$work/render.err" ||
    { cat "$work/render.err" >&2; fail "the renderer failed"; }
read -r _ begin end < <(head -n 1 "$work/render.err")
# Song seconds to frames: 1024 samples of 44100 Hz each, rounded.
[ "$begin" = 560 ] && [ "$end" = 624 ] || fail "frames $begin to $end, not 560 to 624"
n=$((end - begin))
[ "$(stat -c %s "$work/f.raw")" = $((n * frame)) ] || fail "not $n frames"
[ "$(stat -c %s "$work/s.raw")" = $((n * buffer)) ] || fail "not $n buffers of sound"

# The program's first captured frame is drawn after its second real buffer,
# so captured frame i is block i + 2's. Up to block 735 for the meeting point.
[ -s "$capture_hashes" ] && [ "$capture_hashes" -nt "$render" ] ||
    fail "no frame hashes from this build's show_capture ($capture_hashes)"
[ "$(wc -l <"$capture_hashes")" -ge $((736 - 2)) ] || fail "show_capture's hashes end before block 735"
dg_frames() { # dg_frames FIRST COUNT: the hashes of the captured frames of blocks FIRST...
    awk -v a=$(($1 - 2)) -v n="$2" '$1 >= a && $1 < a + n { print $2 }' "$capture_hashes"
}
hashes_of() { "$framehash" <"$1" | awk '{ print $2 }'; }
dg_frames "$begin" "$n" | cmp - <(hashes_of "$work/f.raw") || fail "frames differ from the program's frame capture"

# The export's buffer b starts at byte (b - 1) * 4096; frame b goes with b + 1.
"$soundtrack" -q --raw -o "$work/song.raw"
song_samples() { # song_samples FROM TO: the export's samples [FROM, TO)
    dd if="$work/song.raw" bs=65536 iflag=skip_bytes,count_bytes skip=$(($1 * 4)) count=$((($2 - $1) * 4)) status=none
}
song_samples $((begin * 1024)) $((end * 1024)) | cmp - "$work/s.raw" || fail "sound differs from the soundtrack export"
# Not silence: the title's music is playing.
[ "$(od -An -v -td2 -w2 "$work/s.raw" | sort -u | wc -l)" -gt 100 ] || fail "the sound is nearly constant"

# Two stretches, the first at the capture's rate given as a fraction.
"${xvfb[@]}" "$render" -q --fps 11025/256 --from 13 --to 13.7 --sound "$work/s1.raw" 7>"$work/f1.raw"
"${xvfb[@]}" "$render" -q --from 13.7 --to 14.5 --sound "$work/s2.raw" 7>"$work/f2.raw"
cat "$work/f1.raw" "$work/f2.raw" | cmp - "$work/f.raw" || fail "two stretches do not join into one"
cat "$work/s1.raw" "$work/s2.raw" | cmp - "$work/s.raw" || fail "the sound of two stretches does not join"

# 60 frames a second: frames 780 to 869, frame k shown at sample 735 k.
"${xvfb[@]}" "$render" -q --fps 60 --from 13 --to 14.5 --sound "$work/s60.raw" 7>"$work/f60.raw"
[ "$(frames_of "$work/f60.raw")" = 90 ] || fail "$(frames_of "$work/f60.raw") frames at 60 fps, not 90"
song_samples $((780 * 735)) $((870 * 735)) | cmp - "$work/s60.raw" ||
    fail "the sound at 60 fps is not the export's from 13 s to 14.5 s"
# Its second part alone, cut at frame 822 (sample 604170, inside a block).
"${xvfb[@]}" "$render" -q --fps 60 --from 13.7 --to 14.5 --sound "$work/t60.raw" 7>"$work/g60.raw"
tail -c $((48 * frame)) "$work/f60.raw" | cmp - "$work/g60.raw" || fail "the 60 fps stretches do not join"
tail -c $((48 * 735 * 4)) "$work/s60.raw" | cmp - "$work/t60.raw" || fail "the 60 fps sounds do not join"
# 1024 frames of 735 samples are 735 blocks of 1024: the clocks meet.
"${xvfb[@]}" "$render" -q --fps 60 --frames 1024 1025 7>"$work/meet.raw"
dg_frames 735 1 | cmp - <(hashes_of "$work/meet.raw") || fail "60 fps frame 1024 is not the captured frame of block 735"

# The end: the frames and sound of the last stretch are those the plan says.
read -r first last_end < <("$render" --plan --fps 60 --from 272.4)
"${xvfb[@]}" "$render" -q --fps 60 --from 272.4 --sound "$work/e.raw" 7>"$work/ef.raw"
[ "$(frames_of "$work/ef.raw")" = $((last_end - first)) ] ||
    fail "the show's last stretch has $(frames_of "$work/ef.raw") frames, the plan $((last_end - first))"
[ "$(stat -c %s "$work/e.raw")" = $(((last_end - first) * 735 * 4)) ] ||
    fail "the last stretch's sound does not last to the moment after its last frame"

# A stretch after the end, or shorter than one frame, is refused, saying so.
if "$render" --plan --from 400 2>"$work/err"; then fail "a stretch after the end was accepted"; fi
grep -q "the show ends at [0-9.]* s, before the stretch" "$work/err" || fail "after the end: $(cat "$work/err")"
if "$render" -q --fps 60 --from 115 --to 115.01 7>/dev/null 2>"$work/err"; then
    fail "a stretch shorter than a frame was accepted"
fi
grep -q "shorter than one frame" "$work/err" || fail "a stretch shorter than a frame: $(cat "$work/err")"
echo "ok: $n frames and their sound match the program's captures, at 60 fps too"
