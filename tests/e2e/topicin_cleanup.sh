#!/bin/bash
# topicin leaves no working file behind: after a full disk (simulated by an
# injected ENOSPC, and for real on a small tmpfs when one can be mounted),
# after a failed flush (the first and the last) and after Ctrl-C, no
# DOSHELP.TMP or partial backup stays, DOSHELP.HLP is whole, and DOSHELP.BAK
# is the old backup or the new one, never a partial one.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
# A sanitizer build's leak checker cannot run under ptrace (strace), and its
# own writes must not meet the faults strace injects.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
source "$(dirname "$0")/topicin_helpers.bash"

make_scratch; REF=$SCRATCH
[ -d "$REF" ] || exit 1
# An old help file of several blocks, a backup from an earlier run, a new topic.
for i in $(seq 100 399); do printf 'T%s      Topic number %s, with some text to fill the line.\r\n' "$i" "$i"; done > "$REF/old.hlp"
printf 'an older backup\r\n' > "$REF/old.bak"
crlf "$REF/new.hlp" 'ZZZ' 'The last topic.'
fresh() {
    make_scratch
    cp "$REF/old.hlp" "$SCRATCH/DOSHELP.HLP"
    cp "$REF/old.bak" "$SCRATCH/DOSHELP.BAK"
    cp "$REF/new.hlp" "$SCRATCH/NEW.HLP"
    cd "$SCRATCH" || exit 1
}
intact() {  # NAME [DIR]: the old text and the old backup, no working file
    local d=${2:-.}
    check "$1: DOSHELP.HLP untouched" cmp -s "$REF/old.hlp" "$d/DOSHELP.HLP"
    check "$1: DOSHELP.BAK is the old backup" cmp -s "$REF/old.bak" "$d/DOSHELP.BAK"
    check "$1: no DOSHELP.TMP left" test ! -e "$d/DOSHELP.TMP"
    check "$1: no partial backup left" test ! -e "$d/DOSHELP.\$\$\$"
}

# strace -e inject makes the Nth call of a system call fail as a full or
# failing disk would. In quiet mode without questions topicin writes nothing
# to its standard streams before a failure, so the writes counted are those
# to DOSHELP.TMP (the 1st) and to the backup (the 2nd); the flushes are
# DOSHELP.TMP, the backup, the directory after each of the two renames.
inject() {  # CALL ERROR WHEN COMMAND...
    local call=$1 error=$2 when=$3; shift 3
    strace -f -o /dev/null -e trace="$call" -e inject="$call":error="$error":when="$when" "$@"
}
if ! strace -o /dev/null -e inject=fsync:error=EIO:when=99 true 2> /dev/null; then
    echo "SKIP: strace cannot inject faults here: the disk-full and flush-failure cases are not run"
elif ldd "$TOPICIN" 2> /dev/null | grep -q libasan; then
    # The sanitizer's runtime makes write calls of its own, which shifts the
    # call count the faults are aimed at; the plain build runs these cases.
    echo "SKIP: sanitizer build: the disk-full and flush-failure cases run in the plain build"
else
    fresh
    expect_streams "disk full writing DOSHELP.TMP" 101 '' $'Runtime error 101 writing DOSHELP.TMP\n' \
        -- inject write ENOSPC 1 "$TOPICIN" new /q /w-
    intact "disk full writing DOSHELP.TMP"

    fresh
    expect_streams "disk full writing the backup" 101 '' $'Runtime error 101 writing DOSHELP.$$$\n' \
        -- inject write ENOSPC 2 "$TOPICIN" new /q /w-
    intact "disk full writing the backup"

    fresh
    expect_streams "first flush fails" 101 '' $'Runtime error 101 writing DOSHELP.TMP\n' \
        -- inject fsync EIO 1 "$TOPICIN" new /q /w-
    intact "first flush fails"

    fresh
    expect_streams "flush of the backup fails" 101 '' $'Runtime error 101 writing DOSHELP.$$$\n' \
        -- inject fsync EIO 2 "$TOPICIN" new /q /w-
    intact "flush of the backup fails"

    # The last flush makes the final rename durable: the new text is in
    # place, but the run must not claim success.
    fresh
    expect_streams "last flush fails" 101 '' $'Runtime error 101 renaming DOSHELP.TMP to DOSHELP.HLP\n' \
        -- inject fsync EIO 4 "$TOPICIN" new /q /w-
    check "last flush fails: the old text is the backup" cmp -s "$REF/old.hlp" DOSHELP.BAK
    check "last flush fails: DOSHELP.HLP holds the new topic" grep -q '^ZZZ      The last topic' DOSHELP.HLP
    check "last flush fails: no DOSHELP.TMP left" test ! -e DOSHELP.TMP
fi

# A real full disk: a tmpfs of 64 KiB holding the old help file and the old
# backup leaves room for DOSHELP.TMP but not for a second copy of the old text.
fresh
mkdir SMALL
if mount -t tmpfs -o size=64k tmpfs SMALL 2> /dev/null; then
    cp "$REF/old.hlp" SMALL/DOSHELP.HLP; cp "$REF/old.bak" SMALL/DOSHELP.BAK
    head -c 20000 /dev/zero > SMALL/FILLER
    expect_streams "tmpfs full: the backup does not fit" 101 '' $'Runtime error 101 writing SMALL\\DOSHELP.$$$\n' \
        -- "$TOPICIN" new SMALL /q /w-
    intact "tmpfs full" SMALL
    rm SMALL/FILLER; head -c 40000 /dev/zero > SMALL/FILLER
    expect_streams "tmpfs full: DOSHELP.TMP does not fit" 101 '' $'Runtime error 101 writing SMALL\\DOSHELP.TMP\n' \
        -- "$TOPICIN" new SMALL /q /w-
    intact "tmpfs full, no room for DOSHELP.TMP" SMALL
    umount SMALL
else
    echo "SKIP: no tmpfs can be mounted here: the full disk is simulated only"
fi

# Ctrl-C while topicin waits for an answer: the question's read ends, the
# working files go, and the program ends by the signal.
fresh
crlf DIR.HLP 'T200' 'A new text.'
mkfifo keys
set -m  # a background job of its own, which takes SIGINT
"$TOPICIN" dir < keys > out 2> err &
pid=$!
exec 3> keys
for _ in $(seq 100); do grep -q 'Overwrite' err 2> /dev/null && break; sleep 0.05; done
check "Ctrl-C: the question was asked, DOSHELP.TMP exists" test -e DOSHELP.TMP
kill -INT "$pid"
wait "$pid"
status=$?
set +m
exec 3>&-
check "Ctrl-C: ends by SIGINT (status $status)" test "$status" = 130
intact "Ctrl-C"

# The same without a backup, and a second topicin run afterwards works.
fresh
expect_streams "after the failures a run succeeds" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: ZZZ\nNew topic installed.\n' '' \
    -- "$TOPICIN" new
check "the backup is the old text" cmp -s "$REF/old.hlp" DOSHELP.BAK
check "no working file after success" test ! -e DOSHELP.TMP -a ! -e 'DOSHELP.$$$'

finish
