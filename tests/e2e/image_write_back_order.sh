#!/bin/bash
# vrem on an image drive writes its changes back before it shows the count of
# what it deleted: when that last write-back fails (strace makes the run's
# last pwrite or fdatasync on the image fail with EIO), the error is what the
# run says at its end, no count claims the files are gone, and the status
# is 2.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy strace fsck.fat; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, strace)"; exit $SKIP; }
done
if ! strace -o /dev/null -e inject=fdatasync:error=EIO:when=99 true 2> /dev/null; then
    echo "SKIP: strace cannot inject faults here"
    exit 0
fi
if ldd "$VREM" 2> /dev/null | grep -q libasan; then
    # The sanitizer's runtime changes which calls come last; the plain build
    # runs these cases.
    echo "SKIP: sanitizer build: the write-back faults run in the plain build"
    exit 0
fi

make_scratch
cd "$SCRATCH" || exit 1
mkfs.fat -C pristine.img 1440 > /dev/null
printf 'one\r\n' > one.txt
for i in 1 2 3; do mcopy -i pristine.img one.txt "::/F$i.TXT"; done
mcopy -i pristine.img one.txt ::/KEEP.DAT
printf 'y' > yes
export DOSDRIVE_X="$SCRATCH/run.img"
SCOPE=$'\nDelete  X:\\*.TXT\n\n    Are you sure (Y or [N])? y\n'

# Undisturbed, the count comes last.
cp pristine.img run.img
expect_input "undisturbed run" y 0 "$SCOPE"$'\n3 files, 0 directories deleted.\n' -- both "$VREM" 'X:\*.TXT'
clean() { fsck.fat -n "$1" > /dev/null 2>&1; }
check "undisturbed run: clean volume" clean run.img

traced() {  # CALL STRACE-OPTIONS...: vrem under strace, limited to the image
    local call=$1; shift
    strace -f -P "$SCRATCH/run.img" -e trace="$call" "$@" "$VREM" 'X:\*.TXT' < yes
}
for call in pwrite64 fdatasync; do
    cp pristine.img run.img
    traced "$call" -o calls.trace > /dev/null 2>&1
    n=$(grep -c "^[0-9]* *$call(" calls.trace)
    check "vrem makes $call calls on the image" test "$n" -gt 0
    cp pristine.img run.img
    traced "$call" -o /dev/null -e inject="$call":error=EIO:when="$n" > out 2> err
    status=$?
    cat out err > both.out
    printf '%s' "$SCOPE" > want.out
    printf 'Error writing drive X:\n' >> want.out
    check "EIO on the last $call: status 2" test "$status" -eq 2
    same_text "EIO on the last $call: the error ends the run, no count" want.out both.out
    check "EIO on the last $call: nothing on standard output" test ! -s out
done

finish
