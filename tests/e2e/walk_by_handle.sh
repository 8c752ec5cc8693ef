#!/bin/bash
# A walk never leaves the tree it was given:
# - an image entry whose 8.3 bytes are path syntax ("A\..\..\") or blanks is
#   shown with "_", walked by its first cluster and deleted through the
#   listing that showed it; nothing outside the named tree is touched;
# - an image subdirectory whose "." entry does not name it is damaged;
# - a host directory swapped for a link or another directory while vrem
#   waits at a question is not entered, and nothing outside the tree goes;
# - a host tree 2,000 levels deep (far past PATH_MAX) is listed and deleted
#   with 64 descriptors.
# Sanitizer build: yes (entries whose bytes are path syntax, a damaged "." entry, very long paths).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy mmd fsck.fat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools)"; exit $SKIP; }
done

make_scratch
cd "$SCRATCH" || exit 1

# patch IMAGE OLD NEW: writes the bytes of printf format NEW over the first
# occurrence of the text OLD in IMAGE.
patch() {
    local at
    at=$(grep -obUaF "$2" "$1" | head -1 | cut -d: -f1)
    [ -n "$at" ] || { echo "FAIL: $2 not found in $1"; exit 1; }
    printf "$3" | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}

# ---------------------------------------------------------------- a crafted image
echo precious > PRECIOUS.TXT
echo inner > INNER.TXT
echo blank > BLANK.TXT
mkfs.fat -F 12 -C crafted.img 1440 > /dev/null
mcopy -i crafted.img PRECIOUS.TXT ::/
mmd -i crafted.img ::X ::X/QQQQQQQQ ::X/BBBBBBBB
mcopy -i crafted.img INNER.TXT ::X/QQQQQQQQ/
mcopy -i crafted.img BLANK.TXT ::X/BBBBBBBB/ZZZZZZZZ.ZZZ
# The directory's 8 name bytes become A\..\..\, a file's 11 become blanks
# and the directory holding it all blanks too.
patch crafted.img 'QQQQQQQQ   ' 'A\\..\\..\\'
patch crafted.img 'ZZZZZZZZZZZ' '           '
patch crafted.img 'BBBBBBBB   ' '        \033[A'
cp crafted.img pristine.img
export DOSDRIVE_A="$SCRATCH/crafted.img"

expect "a name that is path syntax is walked as the directory it is" 0 \
$'\nDirectory A:\\X\n\nA_______.      _.__A          \n\nTotal of 2 files, 0 bytes, 0 allocated.\n
Directory A:\\X\\A_______\n\ninner.txt      \n\nTotal of 1 files, 6 bytes, 512 allocated.\n
Directory A:\\X\\_.__A\n\n_.             \n\nTotal of 1 files, 6 bytes, 512 allocated.\n
Grand total of 3 directories, 4 files, 12 bytes, 1,024 allocated
1,454,592 bytes free out of 1,457,664 bytes total.\n' -- "$VLST" 'A:\X...' /nopause

expect "a blank name is deleted, and the directory named by path syntax is removed" 0 \
$'\nDirectory A:\\X\\A_______\n     INNER.TXT   \n\nDirectory A:\\X\\_.__A\n     _.          \n
2 files, 3 directories deleted.\n' -- "$VREM" 'A:\X...' /verify=disabled /list=all
check "nothing outside the named tree was deleted" \
    test "$(mtype -i crafted.img ::/PRECIOUS.TXT)" = precious
fsck.fat -n crafted.img > fsck.out 2>&1
check "the volume is clean after the delete" test $? -eq 0
check "only the root's file is left" test "$(mdir -i crafted.img -b ::/ | tr -d '\r')" = "::/PRECIOUS.TXT"

# A subdirectory whose "." entry names another cluster (here the root's
# file) is damaged: reported, not entered, and nothing in it deleted.
mkfs.fat -F 12 -C dot.img 1440 > /dev/null
mmd -i dot.img ::X ::X/SUB
mcopy -i dot.img INNER.TXT ::X/SUB/
off=$(grep -obUaF '.          ' dot.img | sed -n 2p | cut -d: -f1)  # SUB's "." entry (X's is the first)
printf '\x09' | dd of=dot.img bs=1 seek=$((off + 26)) conv=notrunc status=none
export DOSDRIVE_A="$SCRATCH/dot.img"
expect "a directory whose \".\" entry does not name it is damaged" 2 \
$'Unable to read directory A:\\X\\SUB: read fault\n\n    No files or directories deleted.\n\n' -- \
    both "$VREM" 'A:\X...' /verify=disabled /list=all
check "the damaged directory keeps its file" test "$(mtype -i dot.img ::X/SUB/INNER.TXT)" = inner

# ---------------------------------------------------------------- swaps at a question
# race NAME SWAP: runs vrem 'C:\T...' /verify=directories with its answers
# from a FIFO: yes to "Are you sure"; when it asks about C:\T\A\B1 the
# shell command SWAP runs, then every question is answered yes. Sets RACE_STATUS and RACE_ERR.
race() {
    rm -rf T victim race.fifo race.err
    mkdir -p T/A/B1 T/A/B2 victim/B2
    echo 1 > T/A/B1/one.txt
    echo 2 > T/A/B2/two.txt
    echo v > victim/B2/precious.txt
    echo v > victim/keep.txt
    mkfifo race.fifo
    DOSDRIVE_C="$SCRATCH" "$VREM" 'C:\T...' /verify=directories < race.fifo > race.out 2> race.err &
    local pid=$!
    exec 3> race.fifo
    printf 'y' >&3  # Are you sure
    local n=0
    until grep -q 'C:\\T\\A\\B1' race.err 2>/dev/null; do
        sleep 0.05
        n=$((n + 1))
        [ $n -lt 400 ] || break
    done
    eval "$2"
    printf 'yyyyyyyy' >&3
    exec 3>&-
    wait $pid
    RACE_STATUS=$?
    RACE_ERR=$(cat race.err)
}

race "the directory above swapped for a link" 'mv T/A T/A.real; ln -s "$SCRATCH/victim" T/A'
check "swap above: the victim keeps its files" test -f victim/B2/precious.txt -a -f victim/keep.txt
check "swap above: the link is not followed" test -L T/A
check "swap above: the tree's files went, by the directories reached" test ! -e T/A.real/B2/two.txt
check "swap above: the link is reported, not read" \
    grep -q 'Unable to remove C:\\T\\A: changed while it was being read' race.err
check "swap above: status 2" test "$RACE_STATUS" = 2

race "the directory above swapped for another" 'mv T/A T/A.real; mkdir T/A; echo n > T/A/new.txt'
check "other above: its file is kept" test -f T/A/new.txt
check "other above: the tree's files went" test ! -e T/A.real/B2/two.txt -a ! -e T/A.real/B1/one.txt
check "other above: reported, not taken for the emptied one" \
    grep -q 'Unable to remove C:\\T\\A: changed while it was being read' race.err
check "other above: status 2" test "$RACE_STATUS" = 2

race "the next directory swapped for a link" 'mv T/A/B2 T/B2.real; ln -s "$SCRATCH/victim/B2" T/A/B2'
check "swap of the next: the victim keeps its files" test -f victim/B2/precious.txt
check "swap of the next: reported as changed" \
    grep -q 'Unable to read directory C:\\T\\A\\B2: changed while it was being read' race.err
check "swap of the next: status 2" test "$RACE_STATUS" = 2

race "the next directory swapped for another" 'mv T/A/B2 T/B2.real; mv victim/B2 T/A/B2'
check "other directory: its file is kept" test -f T/A/B2/precious.txt
check "other directory: reported as changed" \
    grep -q 'Unable to read directory C:\\T\\A\\B2: changed while it was being read' race.err
check "other directory: status 2" test "$RACE_STATUS" = 2

# ---------------------------------------------------------------- depth
# 2,000 levels of 12-character names: about 26,000 bytes of path. Made by
# one process that goes down with chdir(2): the shell's cd keeps the whole
# path in $PWD and takes longer at every level.
perl -e '
    mkdir("deep") && chdir("deep") or die "deep: $!";
    for (1 .. 2000) { mkdir("ABCDEFGH.IJK") && chdir("ABCDEFGH.IJK") or die "level $_: $!" }
    open(my $last, ">", "LAST.TXT") or die "LAST.TXT: $!";
    print($last "x\n") && close($last) or die "LAST.TXT: $!";
' || { echo "FAIL: the deep tree cannot be made"; exit 1; }
listing=$( (ulimit -n 64; DOSDRIVE_C="$SCRATCH" "$VLST" 'C:\DEEP...' /nopause /grandtotal 2>&1); echo "status $?")
check "2,000 levels are listed with 64 descriptors" \
    test "$(printf '%s\n' "$listing" | grep -E 'Grand total|status' | cut -d, -f1,2,3)" = \
    "$(printf 'Grand total of 2001 directories, 2001 files, 2 bytes\nstatus 0')"
removal=$( (ulimit -n 64; DOSDRIVE_C="$SCRATCH" "$VREM" 'C:\DEEP...' /verify=disabled 2>&1); echo "status $?")
check "2,000 levels are deleted with 64 descriptors" \
    test "$removal" = "$(printf '\n1 files, 2001 directories deleted.\nstatus 0')"
check "nothing of the deep tree is left" test ! -e deep

finish
