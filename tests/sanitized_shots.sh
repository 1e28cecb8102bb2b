#!/usr/bin/env bash
# Several moments of every section drawn by the sanitizer build's shot tool
# (AddressSanitizer and UBSan, which end the tool with an error on the first
# finding). Each shot also draws the two frames before it, as the show does.
#
# usage: sanitized_shots.sh SHOT_TOOL SCHEDULE_TOOL
set -euo pipefail
shot=$1 schedule_tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Moments inside every section of the program's schedule: the middle of
# each, and a quarter and three quarters into those of 20 s or more.
mapfile -t times < <("$schedule_tool" --moments 0 20 | awk '{ print $1 }')
[ ${#times[@]} -gt 0 ] || { echo "FAIL: no moments from the schedule" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$shot" -o "$work" "${times[@]}" 2>"$work/err" ||
    { cat "$work/err" >&2; echo "FAIL: the shot tool stopped (status $?)" >&2; exit 1; }
if [ -s "$work/err" ]; then cat "$work/err" >&2; echo "FAIL: findings on standard error" >&2; exit 1; fi
taken=$(ls "$work"/*.png | wc -l)
[ "$taken" -eq ${#times[@]} ] || { echo "FAIL: $taken of ${#times[@]} shots written" >&2; exit 1; }
echo "sanitized shots: ${#times[@]} moments drawn, no findings"
