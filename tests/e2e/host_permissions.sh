#!/bin/bash
# The host-drive failures that only a user whom permission bits bind meets
# (a directory it may not read, one it may not search, one it may not write
# in): the unit test that skips them for root runs here as the user nobody,
# in a scratch directory nobody owns, and must run and pass, not skip.
# Sanitizer build: yes (the unit test of host directories a user may not read, which root skips).
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"

TEST_BINARY="$BUILD_DIR/tests/dos_unit_tests"
FILTER=HostDrive.UnreadableDirectoriesAreErrorsNotEmpty
[ -x "$TEST_BINARY" ] || { echo "FAIL: no unit test binary at $TEST_BINARY"; exit 1; }
unprivileged_prefix || { echo "FAIL: root cannot become the user nobody (setpriv)"; exit 1; }

make_scratch
# The binary is copied where nobody can run it, whatever the build
# directory's own permissions.
cp "$TEST_BINARY" "$SCRATCH/unit_tests"
[ ${#AS_USER[@]} -gt 0 ] && chown -R 65534:65534 "$SCRATCH"
chmod 755 "$SCRATCH" "$SCRATCH/unit_tests"

out=$(cd "$SCRATCH" && TMPDIR="$SCRATCH" "${AS_USER[@]}" ./unit_tests --gtest_filter="$FILTER" 2>&1)
status=$?
check "the permission cases run and pass (status $status)" test "$status" -eq 0
check "the test ran, it was not skipped" grep -q '^\[  PASSED  \] 1 test' <<< "$out"
check "nothing skipped" test "$(grep -c 'SKIPPED' <<< "$out")" -eq 0
[ "$FAILED" -eq 0 ] || printf '%s\n' "$out"

finish
