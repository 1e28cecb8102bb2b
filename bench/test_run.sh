#!/usr/bin/env bash
# How long the README's test command takes from a fresh clone: clones the
# commit checked out here into a scratch folder, runs tools/test.sh there
# (its builds included) and prints the wall time, the load average before
# and after, each phase's time (the builds; the live tests alone; the other
# tests with the sanitizer build's beside them) and the ten slowest tests.
# Packages that are missing are installed first and that time counts; run
# it on a quiet machine, and once before to have them.
#
# usage: bench/test_run.sh [ARGS...]   (ARGS go to tools/test.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/clone"
git -C "$work/clone" checkout -q "$(git -C "$root" rev-parse HEAD)"

load() { cut -d' ' -f1 /proc/loadavg; }
before=$(load)
SECONDS=0
status=0
# Every line of the run with the second it came at.
bash "$work/clone/tools/test.sh" "$@" 2>&1 |
    while IFS= read -r line; do printf '%d %s\n' "$SECONDS" "$line"; done >"$work/log" || status=$?
wall=$SECONDS
after=$(load)

# Each ctest run opens with "Test project": the builds come before the first
# (the live tests), and the other tests open with the second.
awk -v wall="$wall" '
    / Test project / { starts[++n] = $1 }
    END {
        if (n == 0) { print "the run did not reach its tests; its log:"; exit 1 }
        # A run that picks its tests has no live phase of its own.
        if (n == 1) { printf "builds %d s, the tests %d s\n", starts[1], wall - starts[1]; exit 0 }
        printf "builds %d s, live tests %d s, the other tests %d s\n", starts[1], starts[2] - starts[1], wall - starts[2]
    }' "$work/log" || { cut -d' ' -f2- "$work/log" | tail -n 40; exit 1; }
printf 'whole run %d min %d s (status %d), load %s before, %s after\n' $((wall / 60)) $((wall % 60)) "$status" \
    "$before" "$after"
echo "the slowest tests, seconds (the sanitizer build's after the marker):"
awk '/== Again under/ { san = " (sanitizer build)" }
     / Test +#[0-9]+: / && / sec$/ { name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
                                      print $(NF - 1), name san }' "$work/log" | sort -rn | head -n 10
exit "$status"
