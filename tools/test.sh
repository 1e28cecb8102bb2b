#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test but the long checks
# (label long: tools/dev/long_checks.sh runs those; GL tests start their own Xvfb).
#
#   1. the normal build (build/), then the AddressSanitizer and
#      UndefinedBehaviorSanitizer build (build-sanitize/, only the targets
#      its tests run);
#   2. the live tests (label live: the show through real sound servers, the
#      desktop lanes among them), one at a time with nothing else running,
#      as a viewer's machine plays it: a compiler beside them, even at the
#      lowest priority, halves the show's frame rate on two processors, and
#      the lanes measure the picture against the sound. A live test that
#      fails is run once more (a sound server or a screen grab on a shared
#      machine can stumble once); a fault of the show's fails both times;
#   3. the other tests, two at a time, the whole-show capture first, and
#      beside them the sanitizer build's tests that need no X server and the
#      sanitized shots of every section (Mesa's own allocations would drown
#      the leak checker, so leaks are not checked); the checks of the sources
#      (label source: layout, layering) run once, in the normal build.
#
# `--quick` skips the sanitizer build, and other arguments go to ctest, e.g.
# `-L gl`. QUILL_WERROR=ON in the environment turns warnings into errors (CI).
# QUILL_ALSO_BUILD="gcc:Release ..." compiles those configurations' objects
# too (their warnings; nothing is linked), at the lowest priority beside the
# tests of step 3, as `tools/dev/build_matrix.sh --objects` does (CI).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
quick=0
args=()     # for ctest, but -LE: ctest keeps only the last one given
exclude=long
while [ $# -gt 0 ]; do
    case $1 in
        --quick) quick=1 ;;
        -LE) exclude="$exclude|$2"; shift ;;
        *) args+=("$1") ;;
    esac
    shift
done
# A run that picks its own tests has no phase of its own for the live test:
# RUN_SERIAL still keeps it alone among the tests.
live_alone=1
[ ${#args[@]} -gt 0 ] && live_alone=0
quill_install_packages
quill_build
san=$QUILL_ROOT/build-sanitize
logs=$(mktemp -d)
side_pid= san_pid=
trap '[ -n "$side_pid" ] && kill "$side_pid" 2>/dev/null; [ -n "$san_pid" ] && kill "$san_pid" 2>/dev/null; rm -rf "$logs"' EXIT

# The sanitizer build: only what its tests run, their executables and the
# tools they are handed (Ninja compiles these many small programs side by
# side).
sanitizer_build() {
    quill_configure "$san" -DCMAKE_BUILD_TYPE=Debug -DQUILL_SANITIZE=ON \
        ${QUILL_WERROR:+-DQUILL_WERROR=$QUILL_WERROR} >/dev/null
    # The programs its tests run, from their add_test lines (ctest itself
    # names a test's command only once the program exists).
    local known name t wanted=() programs=
    known=$(ninja -C "$san" -t targets all | sed -n 's/^\([^ :/]*\): CXX_EXECUTABLE_LINKER.*/\1/p')
    for name in $(cd "$san" && ctest -N -LE "gl|e2e|source|$exclude" "${args[@]}" | sed -n 's/^ *Test *#[0-9]*: //p'); do
        programs+=$(find "$san" -name CTestTestfile.cmake -exec grep -hF "add_test([=[$name]=] " {} + |
            grep -o "\"$san/[A-Za-z0-9_.+-]*\"")$'\n'
    done
    for t in $(tr -d '"' <<<"$programs" | xargs -n1 basename | sort -u); do
        grep -qx "$t" <<<"$known" && wanted+=("$t")
    done
    [ ${#wanted[@]} -gt 0 ] || { echo "test.sh: no program found for the sanitizer build's tests" >&2; return 1; }
    cmake --build "$san" -j"$(nproc)" --target "${wanted[@]}"
}

if [ $quick -eq 0 ]; then
    sanitizer_build >"$logs/sanitizer-build.log" 2>&1 || {
        cat "$logs/sanitizer-build.log" >&2
        echo "== The sanitizer build failed" >&2
        exit 1
    }
fi

# The live tests, alone on the machine.
cd "$QUILL_ROOT/build"
status=0
if [ $live_alone -eq 1 ]; then
    ctest --output-on-failure --repeat until-pass:2 -L live -LE "$exclude" || status=1
    exclude="$exclude|live"
fi

# CI's extra configurations beside the other tests, compiled only as far as
# their warnings go (objects, nothing linked), in the idle scheduling class,
# which gets a processor only when nothing else wants it (nice 19 as well,
# where that class is refused): the processors go to the tests.
if [ -n "${QUILL_ALSO_BUILD:-}" ]; then
    (
        chrt --idle -p 0 $BASHPID >/dev/null 2>&1 || true
        renice -n 19 -p $BASHPID >/dev/null
        for config in $QUILL_ALSO_BUILD; do
            bash "$QUILL_ROOT/tools/dev/build_matrix.sh" --compilers "${config%%:*}" --types "${config#*:}" \
                --objects || exit 1
        done
    ) >"$logs/side.log" 2>&1 &
    side_pid=$!
fi

# The sanitizer build's tests. In a full run they go beside the other
# tests; a run that picks its own tests may have the live test among them,
# so there they come after.
sanitizer_tests() {
    cd "$san"
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ctest --output-on-failure -j2 -LE "gl|e2e|source|$exclude" "${args[@]}"
}
if [ $quick -eq 0 ] && [ $live_alone -eq 1 ]; then
    sanitizer_tests >"$logs/sanitizer-tests.log" 2>&1 &
    san_pid=$!
fi

ctest --output-on-failure -j2 -LE "$exclude" "${args[@]}" || status=1

if [ -n "$side_pid" ]; then
    side_status=0
    wait "$side_pid" || side_status=$?
    side_pid=
    if [ $side_status -ne 0 ]; then
        cat "$logs/side.log" >&2
        echo "== The builds beside the tests failed" >&2
        exit 1
    fi
    grep -E '^(gcc|clang) ' "$logs/side.log" >&2
fi
[ $quick -eq 1 ] && exit $status

san_status=0
if [ -n "$san_pid" ]; then
    wait "$san_pid" || san_status=$?
    san_pid=
else
    sanitizer_tests >"$logs/sanitizer-tests.log" 2>&1 || san_status=$?
fi
echo "== Again under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
cat "$logs/sanitizer-tests.log"
[ $san_status -eq 0 ] || status=1
exit $status
