#!/bin/bash
# A directory whose entries cannot all be read is unreadable as a whole
# (a failed run, status 1 or 2 as for a directory that cannot be opened):
# vlst lists all of its files or none, never the part read before the
# fault. Each run fails one newfstatat, the first, the second and so on
# (strace -e inject), the fault falling in turn on the loading of the
# shared libraries, on the start-up, on the directory and on each of its
# entries.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
command -v strace > /dev/null || { echo "strace is needed"; exit $SKIP; }
strace -f -o /dev/null -e trace=newfstatat -e inject=newfstatat:error=EIO:when=1 true 2> /dev/null ||
    { echo "strace cannot inject faults here"; exit $SKIP; }

make_scratch
mkdir "$SCRATCH/D"
for f in A B C D E F; do echo "$f" > "$SCRATCH/D/$f.TXT"; done
cd "$SCRATCH" || exit 1
ALL=$'a.txt\nb.txt\nc.txt\nd.txt\ne.txt\nf.txt'
names() { grep -o '[a-f]\.txt' "$1" | sort; }

"$VLST" 'C:\D\*.*' /nopause > whole.out 2>&1
check "without a fault, every file is listed" test "$(names whole.out)" = "$ALL"

# Every newfstatat of a run is failed in turn: the loader's (of the shared
# libraries), the start-up's, the directory's and its entries'.
strace -f -o stats.trace -e trace=newfstatat "$VLST" 'C:\D\*.*' /nopause > /dev/null 2>&1
calls=$(grep -c 'newfstatat(' stats.trace)
check "a run makes newfstatat calls ($calls)" test "$calls" -ge 6
unreadable=0
for ((n = 1; n <= calls; n++)); do
    strace -f -o /dev/null -e trace=newfstatat -e inject="newfstatat:error=EIO:when=$n" \
        "$VLST" 'C:\D\*.*' /nopause > run.out 2>&1
    status=$?
    listed=$(names run.out)
    if grep -qxF 'Unable to read directory C:\D: read fault' run.out; then
        unreadable=$((unreadable + 1))
        check "fault at newfstatat $n: the unreadable directory lists nothing and the run fails" \
            test -z "$listed" -a "$status" -ne 0
    elif [ -n "$listed" ]; then
        check "fault at newfstatat $n: the files listed are all of them" test "$listed" = "$ALL"
    else
        check "fault at newfstatat $n: a run that lists nothing fails" test "$status" -ne 0
    fi
done
# A fault on each of the six files' looks made the directory unreadable.
check "a fault on any entry makes the directory unreadable ($unreadable runs)" test "$unreadable" -ge 6

finish
