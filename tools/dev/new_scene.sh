#!/usr/bin/env bash
# Adds a working scene to the tree: a disc of colours turning before a dusk
# sky (tools/dev/scene_template/, renamed), wired into the registry, the build,
# the schedule and the tests, ready to be redrawn by hand.
#
# usage: tools/dev/new_scene.sh NAME FIRST_ORDER [LABEL]
#   NAME         the scene's short name, lower case: [a-z][a-z_]*
#   FIRST_ORDER  the heard order it starts at. It plays to the end of the
#                section it cuts into: the rules of that section are cut
#                short before FIRST_ORDER (a rule lying wholly after it is
#                removed), and the new scene's rule takes the orders after.
#   LABEL        its label for people (the show sheet's); NAME with spaces
#                for underscores by default
#
# It writes scenes/NAME.h, scenes/NAME.cpp and tests/test_NAME.cpp, and
# edits scenes/scenes.h (the routines), scenes/registry.h (the id, before
# SCENE_COUNT), scenes/registry.cpp (the row, last, and its include),
# scenes/CMakeLists.txt, timeline/timeline.cpp (the rule and the include) and
# tests/CMakeLists.txt (quill_scene_test). Everything else (the whole-show
# tests, the tools, the heads-up display) takes the scenes from the registry
# and the sections from the schedule. It checks everything before it writes
# anything, refuses a name that is taken, and prints what it changed.
# docs/adding-a-scene.md is its manual.
set -euo pipefail
die() { echo "new_scene.sh: $*" >&2; exit 1; }
[ $# -ge 2 ] && [ $# -le 3 ] || die "usage: tools/dev/new_scene.sh NAME FIRST_ORDER [LABEL]"
name=$1 first=$2 label=${3:-${1//_/ }}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
template=$root/tools/dev/scene_template
cd "$root"

[[ $name =~ ^[a-z][a-z_]*$ ]] || die "NAME must be lower case letters and underscores, starting with a letter: $name"
[[ $first =~ ^[0-9]+$ ]] || die "FIRST_ORDER must be an order number: $first"
[[ $label =~ ^[^\"\\]+$ ]] || die "LABEL must not be empty nor hold quotes or backslashes"
upper=${name^^}
camel=$(sed -E 's/(^|_)([a-z])/\U\2/g' <<<"$name")
command -v clang-format >/dev/null || die "clang-format is needed (the tree's layout is its)"

# A name that is taken: a file, a routine, an id (SCENE_KEEP and SCENE_COUNT
# too), a row.
for f in "scenes/$name.h" "scenes/$name.cpp" "tests/test_$name.cpp"; do
    [ ! -e "$f" ] || die "$f exists: pick another name"
done
! grep -qw "SCENE_$upper" scenes/registry.h timeline/timeline.cpp || die "SCENE_$upper is taken"
! grep -qE "\b${name}_(setup|draw)\b" scenes/scenes.h || die "${name}_setup or ${name}_draw is taken"
! grep -q "\"$name\"" scenes/registry.cpp || die "a scene is already called \"$name\""
# The names the template brings, where the scene's header is included.
for word in "${upper}_GLOW" "${upper}_FLASH" "${upper}_KNOB_NAMES" "${camel}Knob" "${name}_hue"; do
    ! grep -rqw "$word" scenes timeline gfx || die "$word is taken"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- The schedule. Rules are the blocks of the table `schedule[]`, one per
# `{lo, hi, rows, call, writes},`; the section cut into is the last rule with
# a scene call for all rows whose orders hold FIRST_ORDER.
awk -v first="$first" -v name="$name" -v upper="$upper" -v label="$label" -v out="$work/rule" '
function order(s) { gsub(/[ \t\n]/, "", s); return s == "CH_MIN" ? -32768 : s == "CH_MAX" ? 32767 : s + 0 }
function fail(msg) { print "new_scene.sh: " msg > "/dev/stderr"; failed = 1; exit 1 }
# Replaces the first (k = 1) or second (k = 2) field of block text s by v.
function set_field(s, k, v,   head, rest, pos) {
    pos = index(s, "{"); head = substr(s, 1, pos); rest = substr(s, pos + 1)
    if (k == 2) { pos = index(rest, ","); head = head substr(rest, 1, pos); rest = substr(rest, pos + 1) }
    pos = index(rest, ",")
    return head (k == 2 ? " " : "") v substr(rest, pos)
}
!in_table { line[++n] = $0; kind[n] = "text"; if ($0 ~ /^constexpr Rule schedule\[\] = \{$/) in_table = 1; next }
in_table && open == 0 && $0 == "};" { line[++n] = $0; kind[n] = "text"; in_table = 0; next }
in_table {
    if (open == 0) {
        if ($0 !~ /^    \{/) { line[++n] = $0; kind[n] = "text"; next }
        line[++n] = $0; kind[n] = "rule"; rules++
    } else line[n] = line[n] "\n" $0
    t = $0; open += gsub(/\{/, "", t); t = $0; open -= gsub(/\}/, "", t)
    next
}
END {
    if (failed) exit 1
    if (!rules) fail("no schedule table in timeline/timeline.cpp")
    for (i = 1; i <= n; i++) if (kind[i] == "rule") {
        split(line[i], f, ","); lo[i] = order(substr(f[1], index(f[1], "{") + 1)); hi[i] = order(f[2])
        body = line[i]; gsub(/[ \t\n]+/, " ", body)
        if (body ~ /^ *\{[^,]*,[^,]*, ALL, (title\(\)|scene\()/ && lo[i] <= first && first <= hi[i]) main = i
    }
    if (!main) fail("no section holds order " first)
    s = lo[main]; e = hi[main]
    if (first == s) fail("order " first " opens a section: a new scene starts inside one, after its first order")
    for (i = 1; i <= n; i++) if (kind[i] == "rule" && lo[i] <= e && hi[i] >= first) {
        if (lo[i] < first && hi[i] > e) fail("a rule runs on past the section'"'"'s end (orders " lo[i] " to " hi[i] "): cut it by hand")
        if (lo[i] < first) { line[i] = set_field(line[i], 2, first - 1); hi[i] = first - 1; cut++ }
        else if (hi[i] <= e) { kind[i] = "gone"; gone++ }
        else { line[i] = set_field(line[i], 1, e + 1); lo[i] = e + 1; cut++ }
    }
    # After the last rule that still plays in the section before the cut.
    for (i = 1; i <= n; i++) if (kind[i] == "rule" && lo[i] <= first - 1 && hi[i] >= s) after = i
    to = e == 32767 ? "CH_MAX" : e
    rule = "\n    // " toupper(substr(label, 1, 1)) substr(label, 2) ", ch " first (e == 32767 ? " to the end" : " to " e) \
        ": the light comes up over its first order, a flash\n    // fades out at the cut.\n" \
        "    {" first ", " to ", ALL, scene(SCENE_" upper "), {{" upper "_GLOW, 127 * curve(" first ", 0, " first + 1 \
        ", 0)}, {" upper "_FLASH, 127 * (1 - curve(" first ", 0, " first ", 8))}}},"
    for (i = 1; i <= n; i++) {
        if (kind[i] != "gone") print line[i]
        if (i == after) print rule
    }
    printf "%d %d %d %d\n", s, e, cut, gone > out
}' timeline/timeline.cpp >"$work/timeline.cpp" || die "timeline/timeline.cpp left as it was"
read -r section_lo section_hi cut gone <"$work/rule"

# Inserts `#include "scenes/NAME.h"` among the file's scenes/ includes in
# alphabetical order (the file's first include, its own header, aside).
add_include() {
    awk -v inc="#include \"scenes/$name.h\"" '
        { line[NR] = $0 }
        /^#include / && !own { own = NR; next }
        /^#include "scenes\// { last = NR; if (!at && $0 > inc) at = NR }
        END {
            if (!last) exit 1
            if (!at) at = last + 1
            for (i = 1; i <= NR; i++) { if (i == at) print inc; print line[i] }
        }' "$1" >"$2" || die "no scenes/ includes in $1"
}
add_include "$work/timeline.cpp" "$work/timeline2.cpp"

# --- The registry: the id before SCENE_COUNT, the row last.
awk -v id="    SCENE_$upper," '$0 == "    SCENE_COUNT" { print id; done = 1 } { print } END { exit !done }' \
    scenes/registry.h >"$work/registry.h" || die "no SCENE_COUNT in scenes/registry.h"
add_include scenes/registry.cpp "$work/registry0.cpp"
awk -v row="    {SCENE_$upper, \"$name\", \"$label\", ${name}_setup, [](double t, int32_t) { ${name}_draw(t); }, ${upper}_KNOB_NAMES}," '
    /^constexpr SceneEntry scene_registry\[SCENE_COUNT\] = \{$/ { table = 1 }
    table && $0 == "};" { print row; table = 0; done = 1 }
    { print } END { exit !done }' "$work/registry0.cpp" >"$work/registry.cpp" || die "no registry table in scenes/registry.cpp"
{ cat scenes/scenes.h; printf '\n// %s; t in seconds.\nvoid %s_setup();\nvoid %s_draw(double t);\n' \
    "${label^}" "$name" "$name"; } >"$work/scenes.h"

# --- The build: the source after the layer's last, the test after the last scene test.
awk -v src="  $name.cpp)" '/^quill_layer\(scenes / { layer = 1 } layer && /\)$/ { sub(/\)$/, ""); print; print src; layer = 0; done = 1; next }
    { print } END { exit !done }' scenes/CMakeLists.txt >"$work/scenes.cmake" || die "no quill_layer(scenes in scenes/CMakeLists.txt"
last_scene_test=$(grep -n '^quill_scene_test(' tests/CMakeLists.txt | tail -n 1 | cut -d: -f1)
[ -n "$last_scene_test" ] || die "no quill_scene_test( in tests/CMakeLists.txt"
awk -v at="$last_scene_test" -v t="quill_scene_test($name test_$name.cpp)" '{ print } NR == at { print t }' \
    tests/CMakeLists.txt >"$work/tests.cmake"

# --- The new files, from the template.
rename() { sed -e "s/sketch/$name/g; s/SKETCH/$upper/g; s/Sketch/$camel/g" "$1" >"$2"; }
rename "$template/sketch.h" "$work/new.h"
rename "$template/sketch.cpp" "$work/new.cpp"
rename "$template/test_sketch.cpp" "$work/test_new.cpp"

# Everything is ready: write it.
mv "$work/new.h" "scenes/$name.h"
mv "$work/new.cpp" "scenes/$name.cpp"
mv "$work/test_new.cpp" "tests/test_$name.cpp"
cp "$work/scenes.h" scenes/scenes.h
cp "$work/registry.h" scenes/registry.h
cp "$work/registry.cpp" scenes/registry.cpp
cp "$work/scenes.cmake" scenes/CMakeLists.txt
cp "$work/timeline2.cpp" timeline/timeline.cpp
cp "$work/tests.cmake" tests/CMakeLists.txt
clang-format -i "scenes/$name.h" "scenes/$name.cpp" "tests/test_$name.cpp" scenes/scenes.h scenes/registry.h \
    scenes/registry.cpp timeline/timeline.cpp

to=$([ "$section_hi" -eq 32767 ] && echo "the end" || echo "$section_hi")
echo "Added the scene $name (\"$label\"), heard from order $first to $to:"
line() { printf '  %-7s %-26s %s\n' "$@"; }
line new "scenes/$name.h" "its knobs (${upper}_GLOW, ${upper}_FLASH) and ${name}_hue"
line new "scenes/$name.cpp" "${name}_setup and ${name}_draw: a disc of colours before a dusk sky"
line new "tests/test_$name.cpp" "the hue wheel by hand; the glow and the flash in pixels"
line edited scenes/scenes.h "${name}_setup and ${name}_draw declared"
line edited scenes/registry.h "SCENE_$upper before SCENE_COUNT"
line edited scenes/registry.cpp "its row, last, and its include"
line edited scenes/CMakeLists.txt "$name.cpp in the scenes' layer"
line edited timeline/timeline.cpp "its rule for orders $first to $to and its include; the section from"
line "" "" "order $section_lo cut short: $cut rule(s) shortened, $gone removed"
line edited tests/CMakeLists.txt "quill_scene_test($name test_$name.cpp): tests $name and ${name}_gl"
echo "Next: build, look at it (quillmora-shot), redraw it: docs/adding-a-scene.md."
