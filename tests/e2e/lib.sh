# Shared helpers of the end-to-end tests. A test script sources this file
# with the build directory as its first argument:
#
#   source "$(dirname "$0")/lib.sh" "$1"
#   make_scratch                 # $SCRATCH: a fresh directory, mapped as C:
#   mkdir -p "$SCRATCH/SUB"; cd "$SCRATCH"
#   expect "default listing" 0 $'\nDirectory C:\\\n...' -- "$VLST" /nopause
#   expect_input "answer yes" "y" 0 $'...' -- "$VREM" 'A.TXT'
#   finish                       # prints "N passed, N failed", sets the status
#   command -v mkfs.fat > /dev/null || { echo "mkfs.fat is needed"; exit $SKIP; }
#
# Standard output is compared byte for byte, then the exit status. Keys are
# fed on standard input (expect feeds none: end of input at once).

BUILD_DIR=$(cd "${1:?usage: script BUILD_DIR}" && pwd)
VLST="$BUILD_DIR/vlst"
VREM="$BUILD_DIR/vrem"
TOPICIN="$BUILD_DIR/topicin"
export TZ=UTC
export LC_ALL=C
# No mapping from the calling environment leaks into a test.
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done

# The status of a script that cannot run here (a tool it needs is not
# installed): ctest counts it as skipped, not failed (SKIP_RETURN_CODE).
SKIP=77

PASSED=0
FAILED=0
_SCRATCHES=()
_cleanup() {
    local d
    for d in "${_SCRATCHES[@]}"; do
        [ -d "$d" ] && chmod -R u+rwx "$d" 2>/dev/null
        rm -rf "$d"
    done
}
trap _cleanup EXIT

# Makes a fresh scratch directory in $SCRATCH and maps it as drive C:.
# As root the permission bits do not bind: runs where they matter go through
# setpriv as the user nobody. Sets AS_USER to that prefix (empty when not
# root); returns 1 when root cannot become nobody.
unprivileged_prefix() {
    AS_USER=()
    [ "$(id -u)" = 0 ] || return 0
    setpriv --reuid=65534 --regid=65534 --clear-groups -- true 2> /dev/null || return 1
    AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
}

make_scratch() {
    SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/vtest.XXXXXX")
    _SCRATCHES+=("$SCRATCH")
    export DOSDRIVE_C="$SCRATCH"
}

_compare() {  # name expected_status expected_output actual_status output_file
    local name=$1 want_status=$2 want=$3 status=$4 out=$5
    local want_file; want_file=$(mktemp)
    printf '%s' "$want" > "$want_file"
    if cmp -s "$want_file" "$out" && [ "$status" = "$want_status" ]; then
        PASSED=$((PASSED + 1))
    else
        FAILED=$((FAILED + 1))
        echo "FAIL: $name (status $status, expected $want_status)"
        if ! cmp -s "$want_file" "$out"; then
            echo "--- expected / +++ actual:"
            diff <(od -c "$want_file") <(od -c "$out") | head -40
        fi
    fi
    rm -f "$want_file"
}

# expect NAME STATUS OUTPUT -- COMMAND...: runs COMMAND with no input.
expect() {
    local name=$1 want_status=$2 want=$3; shift 3
    [ "$1" = "--" ] && shift
    local out; out=$(mktemp)
    "$@" > "$out" < /dev/null
    local status=$?
    _compare "$name" "$want_status" "$want" "$status" "$out"
    LAST_OUTPUT=$(cat "$out"; echo x); LAST_OUTPUT=${LAST_OUTPUT%x}
    rm -f "$out"
}

# expect_input NAME KEYS STATUS OUTPUT -- COMMAND...: feeds KEYS (bytes) on
# standard input.
expect_input() {
    local name=$1 keys=$2 want_status=$3 want=$4; shift 4
    [ "$1" = "--" ] && shift
    local out; out=$(mktemp)
    printf '%s' "$keys" | "$@" > "$out"
    local status=${PIPESTATUS[1]}
    _compare "$name" "$want_status" "$want" "$status" "$out"
    LAST_OUTPUT=$(cat "$out"; echo x); LAST_OUTPUT=${LAST_OUTPUT%x}
    rm -f "$out"
}

# both COMMAND...: runs COMMAND with its standard error on its standard
# output, as a terminal shows the two (messages and questions go to standard
# error after standard output has been flushed).
both() { "$@" 2>&1; }

# check NAME CONDITION...: passes when the command succeeds.
check() {
    local name=$1; shift
    if "$@"; then
        PASSED=$((PASSED + 1))
    else
        FAILED=$((FAILED + 1))
        echo "FAIL: $name"
    fi
}

# crlf FILE LINE...: writes the lines with CR LF line ends.
crlf() { local f=$1; shift; printf '%s\r\n' "$@" > "$f"; }

# same_text NAME EXPECTED_FILE ACTUAL_FILE: passes when the files are identical.
same_text() {
    if cmp -s "$2" "$3"; then PASSED=$((PASSED + 1)); return; fi
    FAILED=$((FAILED + 1)); echo "FAIL: $1"
    diff <(cat -A "$2") <(cat -A "$3") | head -20
}

finish() {
    echo "$PASSED passed, $FAILED failed"
    [ "$FAILED" -eq 0 ]
}
