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

# crash_fixture: in the working directory, old.hlp (20,000 topics of two
# lines each), NEW.HLP (a topic that replaces one, one that goes between two,
# one after the last) and pristine.img, a FAT16 image whose DOSHELP.HLP is
# old.hlp: what the crash tests of topicin on images start from.
crash_fixture() {
    awk 'BEGIN {
        printf "@ large help file\r\n"
        for (i = 0; i < 20000; i++)
            printf "T%06d   Topic number %d of a large help file for the crash test.\r\n         A continuation line of topic %d.\r\n", i, i, i
    }' > old.hlp
    printf 'T000500\r\nReplaced.\r\n\r\nT080000A\r\nBetween.\r\n\r\nZZZ\r\nLast.\r\n' > NEW.HLP
    mkfs.fat -F 16 -C pristine.img 30000 > /dev/null && mcopy -i pristine.img old.hlp ::/DOSHELP.HLP
}
