#!/bin/bash
# A typed file-spec on a host drive is resolved once, from the drive's root,
# and held:
# - case twins "ux-scratch" and "UX-SCRATCH": each typed name reaches its own
#   directory, and the question names the one that goes; a name that is
#   neither ("Ux-Scratch") is refused, nothing deleted;
# - a directory on the typed path swapped, while vrem waits at "Are you
#   sure", for a symbolic link to a directory outside the drive: nothing
#   outside the drive is touched, and what vrem reports is what it did;
# - a file replaced while vrem waits at its own question (/verify=all): the
#   new file is kept, and the run says the file changed while it was being
#   read, as for every other change while it waits (status 2).
# Sanitizer build: yes (host names that differ only in case, a typed path whose directories change under it).
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# ---------------------------------------------------------------- case twins
# The drive's root holds ux-scratch (a.txt, b.txt) and UX-SCRATCH (c.txt),
# and the control file KEEP.TXT.
twins() {
    rm -rf "$WORK/drive"
    mkdir -p "$WORK/drive/ux-scratch" "$WORK/drive/UX-SCRATCH"
    echo a > "$WORK/drive/ux-scratch/a.txt"
    echo b > "$WORK/drive/ux-scratch/b.txt"
    echo c > "$WORK/drive/UX-SCRATCH/c.txt"
    echo k > "$WORK/drive/KEEP.TXT"
}
# What is left of the drive: its paths, one a line.
left() { (cd "$WORK/drive" && find . -mindepth 1 | sort | tr '\n' ' '); }

# vrem 'C:\TYPED\*.*' answered yes: standard output and the status are
# compared exactly, and what is left of the drive; the question must name
# the directory that goes, as typed or by its DOS name (the alias a
# listing shows for it), never by the text of its twin.
twin_run() {  # LABEL TYPED ALIAS COUNT LEFT
    local label=$1 typed=$2 alias=$3 status
    twins
    (cd "$WORK/drive" && printf 'y' | DOSDRIVE_C="$WORK/drive" "$VREM" "C:\\$typed\\*.*" > "$WORK/out" 2> "$WORK/err")
    status=$?
    check "$label: status 0 (got $status)" test "$status" = 0
    check "$label: the count" test "$(cat "$WORK/out")" = "$4"
    check "$label: only it is deleted" test "$(left)" = "$5"
    if grep -qxF -e "Delete  C:\\$typed\\*.*" -e "Delete  C:\\$alias\\*.*" "$WORK/err" &&
        [ "$(grep -c '^Delete  ' "$WORK/err")" = 1 ] && [ "$(tail -n 1 "$WORK/err")" = '    Are you sure (Y or [N])? y' ]; then
        PASSED=$((PASSED + 1))
    else
        FAILED=$((FAILED + 1))
        echo "FAIL: $label: the question names C:\\$typed or C:\\$alias"
        cat -A "$WORK/err"
    fi
}

twins
DOSDRIVE_C="$WORK/drive" "$VLST" 'C:\' --long-names /nopause > listing
check "the twins have aliases of their own" \
    eval 'grep -q "^UX1V6J~1\.  *ux-scratch$" listing && grep -q "^UXSAPN~1\.  *UX-SCRATCH$" listing'
twin_run "ux-scratch typed" ux-scratch 'UX1V6J~1' $'\n2 files, 1 directories deleted.' "./KEEP.TXT ./UX-SCRATCH ./UX-SCRATCH/c.txt "
twin_run "UX-SCRATCH typed" UX-SCRATCH 'UXSAPN~1' $'\n1 files, 1 directories deleted.' "./KEEP.TXT ./ux-scratch ./ux-scratch/a.txt ./ux-scratch/b.txt "

# vlst lists the directory typed, under a heading that names it.
twins
DOSDRIVE_C="$WORK/drive" "$VLST" 'C:\ux-scratch\*.*' /nopause > listing
check "vlst 'C:\ux-scratch\*.*' lists a.txt and b.txt alone" \
    test "$(sed -n 4p listing)" = "a.txt          b.txt          "
if ! grep -qxF -e 'Directory C:\ux-scratch' -e 'Directory C:\UX1V6J~1' listing; then
    FAILED=$((FAILED + 1)); echo "FAIL: vlst 'C:\ux-scratch\*.*': the heading names it, not its twin:"; sed -n 2p listing
else PASSED=$((PASSED + 1)); fi

# A name that is neither host name exactly, and no DOS name: two host
# names equal it without regard to case, so it names neither.
twins
DOSDRIVE_C="$WORK/drive" expect_input "Ux-Scratch typed: refused" y 2 \
    $'Unable to read directory C:\\UX-SCRATCH: more than one entry has that name\n' \
    -- both "$VREM" 'C:\Ux-Scratch\*.*'
check "Ux-Scratch typed: nothing is deleted" \
    test "$(left)" = "./KEEP.TXT ./UX-SCRATCH ./UX-SCRATCH/c.txt ./ux-scratch ./ux-scratch/a.txt ./ux-scratch/b.txt "
DOSDRIVE_C="$WORK/drive" expect "Ux-Scratch typed: vlst refuses it too" 2 \
    $'Unable to read directory C:\\UX-SCRATCH: more than one entry has that name\n' \
    -- both "$VLST" 'C:\Ux-Scratch\*.*' /nopause

# ---------------------------------------------------------------- a swap at the question
# The drive is $WORK/root: P\T holds a.txt and SUB\b.txt. Outside the
# drive, $WORK/outside holds T (x.txt, SUB\y.txt) and o.txt: what
# C:\P\T would name if P were followed as a link to it.
swap_tree() {
    rm -rf "$WORK/root" "$WORK/outside"
    mkdir -p "$WORK/root/P/T/SUB" "$WORK/outside/T/SUB"
    echo a > "$WORK/root/P/T/a.txt"
    echo b > "$WORK/root/P/T/SUB/b.txt"
    echo x > "$WORK/outside/T/x.txt"
    echo y > "$WORK/outside/T/SUB/y.txt"
    echo o > "$WORK/outside/o.txt"
}
# Every path, kind, size, time and content of the tree DIR.
snapshot() {  # DIR
    (cd "$1" && find . -printf '%p %y %s %T@\n' | sort && find . -type f | sort | xargs cat) | md5sum
}

# swap NAME SPEC SWAP: runs vrem SPEC on the drive with its answers from a
# FIFO; when it waits at "Are you sure", the shell command SWAP runs, then
# the answer is y. Sets SWAP_STATUS and SWAP_ERR; standard output is in
# swap.out.
swap() {
    local name=$1 spec=$2 n=0 pid
    swap_tree
    OUTSIDE_BEFORE=$(snapshot "$WORK/outside")
    rm -f "$WORK/swap.fifo" "$WORK/swap.out" "$WORK/swap.err"
    mkfifo "$WORK/swap.fifo"
    (cd "$WORK/root" && DOSDRIVE_C="$WORK/root" exec "$VREM" "$spec" < "$WORK/swap.fifo" > "$WORK/swap.out" 2> "$WORK/swap.err") &
    pid=$!
    exec 3> "$WORK/swap.fifo"
    until grep -q 'Are you sure' "$WORK/swap.err" 2> /dev/null; do
        sleep 0.05
        n=$((n + 1))
        [ $n -lt 400 ] || break
    done
    check "$name: vrem asks" grep -q 'Are you sure' "$WORK/swap.err"
    eval "$3"
    (trap '' PIPE; printf 'y' >&3) 2> /dev/null  # a vrem that ended early reads nothing
    exec 3>&-
    wait "$pid"
    SWAP_STATUS=$?
    SWAP_ERR=$(cat "$WORK/swap.err")
    echo "$name: status $SWAP_STATUS; vrem said:"
    sed 's/^/    /' "$WORK/swap.out" "$WORK/swap.err"
    check "$name: nothing outside the drive changed" test "$(snapshot "$WORK/outside")" = "$OUTSIDE_BEFORE"
}

# What vrem reports agrees with what it did to the tree it held (HELD:
# where the tree first named C:\P\T is after the swap): its count is what
# went from there, byte for byte, and its status is 0 with no message, or 2
# with "changed while it was being read" for a directory of the typed
# path. The swapped directory is still the link, not followed.
agrees() {  # NAME HELD LINK ALLOWED_STATUSES
    local name=$1 held=$2 link=$3 files=0 dirs=0
    check "$name: the link is kept, not followed" test -L "$link"
    [ -e "$held/a.txt" ] || files=$((files + 1))
    [ -e "$held/SUB/b.txt" ] || files=$((files + 1))
    [ -e "$held/SUB" ] || dirs=$((dirs + 1))
    [ -e "$held" ] || dirs=$((dirs + 1))
    if [ $((files + dirs)) = 0 ]; then
        printf '\n    No files or directories deleted.\n\n' > "$WORK/count"
    else
        printf '\n%d files, %d directories deleted.\n' "$files" "$dirs" > "$WORK/count"
    fi
    check "$name: the count is what went from the held tree" cmp -s "$WORK/count" "$WORK/swap.out"
    case " $4 " in
        *" $SWAP_STATUS "*) PASSED=$((PASSED + 1)) ;;
        *) FAILED=$((FAILED + 1)); echo "FAIL: $name: status $SWAP_STATUS, not one of $4" ;;
    esac
    if [ "$SWAP_STATUS" = 2 ]; then
        check "$name: status 2 names the directory that changed" \
            grep -qE '^Unable to (read directory|remove) C:\\P(\\T)?: changed while it was being read$' <<< "$SWAP_ERR"
    else
        check "$name: status 0 with no message" eval '! grep -q "^Unable" <<< "$SWAP_ERR"'
    fi
}

P_TO_LINK='mv "$WORK/root/P" "$WORK/root/P.real"; ln -s "$WORK/outside" "$WORK/root/P"'
T_TO_LINK='mv "$WORK/root/P/T" "$WORK/root/P/T.real"; ln -s "$WORK/outside/T" "$WORK/root/P/T"'

# P swapped: the tree held is the one asked about, wherever its name leads
# now; going on with it, or refusing, are both sound.
swap "P swapped for a link, C:\\P\\T..." 'C:\P\T...' "$P_TO_LINK"
check "P swapped, C:\\P\\T...: the question" grep -qxF 'Delete  C:\P\T...*.*' "$WORK/swap.err"
agrees "P swapped, C:\\P\\T..." "$WORK/root/P.real/T" "$WORK/root/P" "0 2"

swap "P swapped for a link, C:\\P\\T\\*.*" 'C:\P\T\*.*' "$P_TO_LINK"
check "P swapped, C:\\P\\T\\*.*: the question" grep -qxF 'Delete  C:\P\T\*.*' "$WORK/swap.err"
agrees "P swapped, C:\\P\\T\\*.*" "$WORK/root/P.real/T" "$WORK/root/P" "0 2"

# T itself swapped: its name leads to the link now, so the directory typed
# is no longer what the path names. The change is found before anything is
# deleted (the held tree T.real keeps every file) and said as the read of
# T that changed, status 2; a run that went by the name again would say
# something else (the link refused, or the outside tree deleted).
swap "T swapped for a link, C:\\P\\T..." 'C:\P\T...' "$T_TO_LINK"
agrees "T swapped, C:\\P\\T..." "$WORK/root/P/T.real" "$WORK/root/P/T" "2"
check "T swapped: the held tree keeps every file" \
    test "$(cd "$WORK/root/P/T.real" && find . -type f | sort | tr '\n' ' ')" = './SUB/b.txt ./a.txt '
check "T swapped: the last line says the read of T changed" \
    test "$(tail -n 1 <<< "$SWAP_ERR")" = 'Unable to read directory C:\P\T: changed while it was being read'

# ---------------------------------------------------------------- a file replaced at its question
# F holds a.txt and b.txt; at the question for A.TXT, a.txt is moved aside
# and a new a.txt takes its name (as an editor saves). Yes to both.
rm -rf "$WORK/files"
mkdir -p "$WORK/files/F"
echo listed > "$WORK/files/F/a.txt"
echo b > "$WORK/files/F/b.txt"
rm -f "$WORK/file.fifo" "$WORK/file.out" "$WORK/file.err"
mkfifo "$WORK/file.fifo"
(cd "$WORK/files" && DOSDRIVE_C="$WORK/files" exec "$VREM" 'C:\F\*.*' /verify=all < "$WORK/file.fifo" > "$WORK/file.out" 2> "$WORK/file.err") &
pid=$!
exec 3> "$WORK/file.fifo"
n=0
until grep -q 'Are you sure' "$WORK/file.err" 2> /dev/null || [ $n -ge 400 ]; do sleep 0.05; n=$((n + 1)); done
printf 'y' >&3  # Are you sure
n=0
until grep -q 'Delete files from' "$WORK/file.err" 2> /dev/null || [ $n -ge 400 ]; do sleep 0.05; n=$((n + 1)); done
printf 'y' >&3  # the directory
n=0
until grep -q 'Delete A.TXT' "$WORK/file.err" 2> /dev/null || [ $n -ge 400 ]; do sleep 0.05; n=$((n + 1)); done
mv "$WORK/files/F/a.txt" "$WORK/files/aside.txt"
echo new > "$WORK/files/F/a.txt"
(trap '' PIPE; printf 'yy' >&3) 2> /dev/null
exec 3>&-
wait "$pid"
status=$?
check "a file replaced at its question: status 2" test "$status" = 2
check "a file replaced at its question: said as a change while it was being read" \
    grep -qxF 'Unable to delete C:\F\A.TXT: changed while it was being read' "$WORK/file.err"
check "a file replaced at its question: the new file stays" test "$(cat "$WORK/files/F/a.txt")" = new
check "a file replaced at its question: the listed one, moved aside, stays" test "$(cat "$WORK/files/aside.txt")" = listed
check "a file replaced at its question: the next file goes" test ! -e "$WORK/files/F/b.txt"

finish
