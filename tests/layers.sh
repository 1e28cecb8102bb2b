#!/usr/bin/env bash
# The layers of the library point down: audio/ and gfx/ at the ground, then
# scenes/, then timeline/, then shell/ at the top. A folder may include its
# own headers and those of the layers below it, never one above, so that
# every folder can be read, tested and reused without the ones over it.
#
# usage: layers.sh SOURCE_ROOT
set -uo pipefail
cd "$1" || exit 2
fails=0
# check FOLDER FORBIDDEN_FOLDER...
check() {
    local folder=$1 hits
    shift
    local pattern
    pattern=$(IFS='|'; echo "$*")
    hits=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)/" "$folder"/*.h "$folder"/*.cpp 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "FAIL - $folder/ includes a higher layer:"
        echo "$hits" | sed 's/^/    /'
        fails=$((fails + 1))
    else
        echo "ok   - $folder/ includes nothing from $*"
    fi
}
check audio gfx scenes timeline shell
check gfx audio scenes timeline shell
check scenes timeline shell
check timeline shell
# The check must see the code it guards: every layer has sources.
for folder in audio gfx scenes timeline shell; do
    ls "$folder"/*.cpp >/dev/null 2>&1 || { echo "FAIL - no sources in $folder/"; fails=$((fails + 1)); }
done
[ $fails -eq 0 ]
