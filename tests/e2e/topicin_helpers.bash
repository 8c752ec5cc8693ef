# Helpers of the topicin tests, sourced after lib.sh: standard output and
# standard error compared each byte for byte (errors and questions go to
# standard error, progress messages to standard output).

# expect_streams NAME STATUS STDOUT STDERR -- COMMAND...: runs COMMAND with no input.
expect_streams() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4; shift 4
    [ "$1" = "--" ] && shift
    local out err; out=$(mktemp); err=$(mktemp)
    "$@" > "$out" 2> "$err" < /dev/null
    local status=$?
    _compare "$name" "$want_status" "$want_out" "$status" "$out"
    _compare "$name (standard error)" "$want_status" "$want_err" "$status" "$err"
    rm -f "$out" "$err"
}

# expect_streams_input NAME KEYS STATUS STDOUT STDERR -- COMMAND...: feeds KEYS.
expect_streams_input() {
    local name=$1 keys=$2 want_status=$3 want_out=$4 want_err=$5; shift 5
    [ "$1" = "--" ] && shift
    local out err; out=$(mktemp); err=$(mktemp)
    printf '%s' "$keys" | "$@" > "$out" 2> "$err"
    local status=${PIPESTATUS[1]}
    _compare "$name" "$want_status" "$want_out" "$status" "$out"
    _compare "$name (standard error)" "$want_status" "$want_err" "$status" "$err"
    rm -f "$out" "$err"
}
