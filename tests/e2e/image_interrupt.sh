#!/bin/bash
# Ctrl-C during a delete on an image drive: the deletions made so far wait in
# memory for their write-back, and the signal is held until they are on the
# image. Every file vrem listed before the signal (but the one it was about
# to delete) is gone from the image, the volume is clean, and the run ends
# by the signal. strace delivers SIGINT at vrem's first write to standard
# output, which comes when its output buffer fills, in mid-run.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
# A sanitizer build's leak checker cannot run under ptrace (strace), and its
# own writes must not meet the faults strace injects.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy mdir strace fsck.fat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, strace)"; exit $SKIP; }
done

make_scratch
cd "$SCRATCH" || exit 1
mkdir -p src/BIG
(cd src/BIG && for i in $(seq 1 5000); do printf '%d' "$i" > "F$i.TXT"; done)
echo keep > src/KEEP.TXT
mkfs.fat -F 16 -C disk.img 20000 > /dev/null
mcopy -s -i disk.img src/BIG src/KEEP.TXT ::/

DOSDRIVE_X="$SCRATCH/disk.img" strace -o /dev/null -P "$SCRATCH/listed.out" -e trace=write -e inject=write:signal=SIGINT:when=1 \
    "$VREM" 'X:\BIG\*.*' /verify=disabled /list=all > listed.out 2> listed.err
status=$?
check "the run ends by the signal (status $status)" test "$status" -eq 130
listed=$(grep -c '^     F' listed.out)
check "the signal came in mid-run ($listed of 5000 files listed)" test "$listed" -gt 100 -a "$listed" -lt 5000
mdir -b -i disk.img ::/BIG 2>/dev/null | sed 's|.*/||' | sort > remaining
remaining_count=$(wc -l < remaining)
check "files not reached stay (${remaining_count} remain)" test "$remaining_count" -ge $((5000 - listed))
# Every listed name but the last one was deleted before the signal was acted on.
grep '^     F' listed.out | head -n $((listed - 1)) | tr -d ' ' | sort > deleted
check "every file listed before the signal is gone from the image" \
    test -z "$(comm -12 deleted remaining)"
clean() { fsck.fat -n "$1" > /dev/null 2>&1; }
check "the volume is clean" clean disk.img
check "the file outside the selection is intact" test "$(mtype -i disk.img ::/KEEP.TXT)" = keep
# SIGTERM while vrem waits for an answer from a pipe (one that stays open):
# the run ends by the signal at once, and the file answered "y" before it is
# gone from the image.
make_scratch
cd "$SCRATCH" || exit 1
mkfs.fat -C q.img 1440 > /dev/null
for f in A B C; do echo "$f" > "$f.TXT"; done
mcopy -i q.img A.TXT B.TXT C.TXT ::/
mkfifo keys
exec 8<> keys
DOSDRIVE_X="$SCRATCH/q.img" "$VREM" 'X:\*.TXT' /verify=all < keys > q.out 2> q.err &
pid=$!
printf 'y\ny\ny\n' >&8
for _ in $(seq 200); do grep -q 'Delete B\.TXT' q.err && break; sleep 0.05; done
sleep 0.2
kill -TERM "$pid"
for _ in $(seq 60); do kill -0 "$pid" 2> /dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2> /dev/null; then kill -KILL "$pid"; fi
wait "$pid"
status=$?
exec 8>&-
check "SIGTERM at a piped answer ends the run by the signal (status $status)" test "$status" -eq 143
check "the file answered before the signal is gone, the others stay" \
    test "$(mdir -b -i q.img ::/ | tr '\n' ' ')" = "::/B.TXT ::/C.TXT "
check "the volume is clean after the signal" clean q.img

finish
