#!/usr/bin/env bash
# The layers point down, and the build keeps them so: audio/ and gfx/ at the
# ground, then scenes/ (which sees gfx/), timeline/ (scenes/, gfx/, audio/)
# and shell/ (everything). Each layer is a library whose include path holds
# only its own folder and the layers below it (cmake/layers.cmake), so an
# #include of a header above it cannot compile. This test proves that with
# the very compile commands of the build: for a source of each layer it
# preprocesses an #include of every layer it may see (which must work) and of
# every layer it may not (which must fail, the header not found).
#
# usage: layers.sh BUILD_DIR
set -uo pipefail
build=$1
commands=$build/compile_commands.json
[ -s "$commands" ] || { echo "FAIL - no $commands"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0

# The compile command of a source, its -o and -c parts left out.
flags_of() {
    awk -v f="/$1\"" '/"command":/ { c = $0 } /"file":/ && index($0, f) { print c; exit }' "$commands" |
        sed -e 's/^ *"command": "//' -e 's/",\{0,1\} *$//' -e 's/\\"/"/g' \
            -e 's/ -o [^ ]*//' -e 's/ -c [^ ]*//'
}
# header of each layer, to include
declare -A HEADER=([audio]=audio/audio_device.h [gfx]=gfx/draw.h [scenes]=scenes/registry.h
    [timeline]=timeline/timeline.h [shell]=shell/shell.h)

# check LAYER SOURCE "SEEN..." "NOT SEEN..."
check() {
    local layer=$1 source=$2 seen=$3 unseen=$4 flags other
    flags=$(flags_of "$source")
    [ -n "$flags" ] || { echo "FAIL - no compile command for $source"; fails=$((fails + 1)); return; }
    for other in $seen; do
        printf '#include "%s"\n' "${HEADER[$other]}" >"$work/t.cpp"
        if eval "$flags -E $work/t.cpp -o /dev/null" 2>"$work/err"; then
            echo "ok   - $layer/ sees $other/"
        else
            echo "FAIL - $layer/ cannot include $other/ ($(head -n 1 "$work/err"))"; fails=$((fails + 1))
        fi
    done
    for other in $unseen; do
        printf '#include "%s"\n' "${HEADER[$other]}" >"$work/t.cpp"
        if eval "$flags -E $work/t.cpp -o /dev/null" 2>"$work/err"; then
            echo "FAIL - $layer/ can include $other/, a layer it must not see"; fails=$((fails + 1))
        elif grep -q 'No such file or directory' "$work/err"; then
            echo "ok   - $layer/ cannot include $other/"
        else
            echo "FAIL - including $other/ from $layer/ failed for another reason: $(head -n 1 "$work/err")"
            fails=$((fails + 1))
        fi
    done
}
check audio audio/capture.cpp "audio" "gfx scenes timeline shell"
check gfx gfx/vec.cpp "gfx" "audio scenes timeline shell"
check scenes scenes/knobs.cpp "scenes gfx" "audio timeline shell"
check timeline timeline/timeline.cpp "timeline scenes gfx audio" "shell"
check shell shell/startup.cpp "shell timeline scenes gfx audio" ""
[ $fails -eq 0 ]
