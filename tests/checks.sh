# The test scripts' checks (source it): check "description" command... runs
# the command and prints "ok   - description" when it succeeds, else
# "FAIL - description", counting the failures in $fails.
fails=0
check() {
    local what=$1; shift
    if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; fails=$((fails + 1)); fi
}
