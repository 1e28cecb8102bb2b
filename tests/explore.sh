#!/usr/bin/env bash
# Exploring the show while it plays, as a person does: keys through the X
# server to the show's window (xdotool), the sound through a PulseAudio server
# of the test's own (recorded from its null sink's monitor), and where the
# show is from its frame log (QUILL_FRAME_LOG), read while it plays. One run
# of the show, started with --start 150 and --watch on a copy of the song's
# sources:
#   - the log begins at 150 s;
#   - ] moves the song time by 5 s, within a frame of the show's;
#   - what the server plays after the seek is the export's song, sample for
#     sample, from where the log says the show is;
#   - p holds the log's song time; . shows the next 1/60 s; p again goes on
#     from the moment shown;
#   - a change to the song's sources is heard at the same moment: the server
#     then plays the export of the changed song (songc and
#     quillmora-soundtrack --song) from where the show is;
#   - q ends it with status 0.
#
# usage: explore.sh PROGRAM SOUNDTRACK SONGC SOUND_MATCH SOURCE_DATA_DIR
set -uo pipefail
program=$(readlink -f "$1") soundtrack=$2 songc=$3 match=$4 data=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/pulse.sh"
near() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { exit !(a - b <= d && b - a <= d) }'; }
log=$work/frames.log
last_time() { tail -n 1 "$log" | awk '{ print $1 }'; }
# Records the server for $1 seconds into $2; prints the song time the log
# had when the recording began.
record() {
    local at
    at=$(last_time)
    parec -d quill.monitor --format=s16le --rate=44100 --channels=2 --raw >"$2" 2>/dev/null &
    rec_pid=$!
    sleep "$1"
    kill $rec_pid
    wait $rec_pid 2>/dev/null
    rec_pid=
    echo "$at"
}
# Where the recording's first sound is in the export, in seconds ("none").
found_at() {
    "$match" --within "$1" "$2" | tee -a "$work/match.out" |
        awk '/is the export/ { for (i = 1; i <= NF; i++) if ($i == "export'"'"'s") print $(i + 1) }' | grep . || echo none
}

start_pulse
quill_start_xvfb || exit 1

# The song's sources to watch, and the export of the song as they will be changed.
mkdir -p "$work/data"
cp -r "$data/song" "$work/data/song"
"$soundtrack" --raw -q -o "$work/export.raw" || { echo "FAIL - no soundtrack export"; exit 1; }
sed 's/^volume .*/volume 300/' "$data/song/song.txt" >"$work/changed.txt"
cp "$work"/data/song/{instruments,samples,sequences,patterns}.txt "$work/" 2>/dev/null
"$songc" -o "$work/changed.bin" "$work/changed.txt" "$work"/{instruments,samples,sequences,patterns}.txt &&
    "$soundtrack" --raw -q --song "$work/changed.bin" -o "$work/changed.raw" ||
    { echo "FAIL - no export of the changed song"; exit 1; }

SDL_AUDIODRIVER=pulse QUILL_FRAME_LOG=$log "$program" -w --start 150 --watch "$work/data" >"$work/out" 2>"$work/err" &
show_pid=$!
window=$(xdotool search --sync --onlyvisible --name Quillmora 2>/dev/null | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null
for _ in $(seq 100); do [ "$(wc -l <"$log" 2>/dev/null || echo 0)" -ge 2 ] && break; sleep 0.1; done
sleep 2
first=$(grep -v '^#' "$log" | head -n 1 | awk '{ print $1 }')
check "--start 150: the log begins at 150 s (got ${first:-none})" near "${first:-0}" 150.05 0.05

# ] : five seconds on. The jump is the one step of the log's time over a second.
lines=$(wc -l <"$log")
xdotool key bracketright
sleep 2
jump=$(tail -n +"$lines" "$log" | awk 'NR > 1 && $1 - t > 1 { print $1 - t; exit } { t = $1 }')
check "] moves the song time by 5 s, within a frame (got ${jump:-no jump})" near "${jump:-0}" 5.01 0.04
at=$(record 3 "$work/after_seek.raw")
where=$(found_at "$work/export.raw" "$work/after_seek.raw")
check "after the seek the server plays the song from where the show is (${where} s; log ${at} s)" \
    near "${where/none/-99}" "$at" 0.5

# p holds the show, . steps, p goes on from the moment shown.
xdotool key p
sleep 1
lines=$(wc -l <"$log")
sleep 1
held=$(tail -n +"$lines" "$log" | awk 'NR == 1 { a = $1 } { if ($1 != a) moved++ } END { printf "%s %d", a, moved }')
read -r held_at moved <<<"$held"
check "p holds the song time (at ${held_at:-none}, moved in $moved frames)" [ "${moved:-1}" -eq 0 -a -n "$held_at" ]
xdotool key period
sleep 1
stepped=$(last_time)
check ". shows the next 1/60 s (${held_at:-none} to $stepped)" \
    awk -v a="${held_at:-0}" -v b="$stepped" 'BEGIN { exit !(b > a && b - a < 0.04) }'
lines=$(wc -l <"$log")
xdotool key p
sleep 1.5
resumed=$(tail -n +"$lines" "$log" | awk -v s="$stepped" '$1 != s { print $1; exit }')
check "p again goes on from the moment shown (first $resumed after $stepped)" near "${resumed:-0}" "$stepped" 0.15
check "and the song time runs again" awk -v a="$(last_time)" -v b="${resumed:-0}" 'BEGIN { exit !(a > b + 0.8) }'

# The crew's reload: the song's volume changes in the copy being watched.
cp "$work/changed.txt" "$work/data/song/song.txt"
for _ in $(seq 50); do grep -q 'plays from' "$work/err" && break; sleep 0.1; done
swap=$(grep 'plays from' "$work/err")
check "the changed song is taken (${swap:-nothing said})" [ -n "$swap" ]
sleep 0.5
at=$(record 2 "$work/after_change.raw")
where=$(found_at "$work/changed.raw" "$work/after_change.raw")
check "then the server plays the changed song from where the show is (${where} s; log ${at} s)" \
    near "${where/none/-99}" "$at" 0.5

xdotool key q
for _ in $(seq 100); do kill -0 $show_pid 2>/dev/null || break; sleep 0.1; done
wait $show_pid
status=$?
show_pid=
check "q ends the show with status 0 (got $status)" [ $status -eq 0 ]
[ -s "$work/err" ] && { echo "-- standard error:"; head -n 5 "$work/err" | sed 's/^/   /'; }
[ $fails -gt 0 ] && { echo "-- sound_match:"; sed 's/^/   /' "$work/match.out"; }
echo "$fails failed"
[ $fails -eq 0 ]
