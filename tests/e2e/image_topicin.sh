#!/bin/bash
# topicin on an image drive: the topics go into DOSHELP.HLP on the image
# (read back with mtype), the old text becomes DOSHELP.BAK, no DOSHELP.TMP
# stays, and fsck.fat finds nothing to repair.
# Sanitizer build: yes (help files read and written on an image drive).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mtype >/dev/null || { echo "mkfs.fat and mtools are needed"; exit $SKIP; }

make_scratch
cd "$SCRATCH" || exit 1

crlf old.hlp '@ MS-DOS 5 help text.' 'APPEND   Appends.' 'MEM      Shows memory.' '         Continued.'
crlf NEW.HLP 'dir' 'Lists the files.' '' 'ZIP' 'Packs files.' '' 'MEM' 'Shows the memory in use.'
crlf want '@ MS-DOS 5 help text.' 'APPEND   Appends.' 'DIR      Lists the files.' \
    'MEM      Shows the memory in use.' 'ZIP      Packs files.'

for kind in floppy fat16; do
    img="$SCRATCH/$kind.img"
    if [ $kind = floppy ]; then mkfs.fat -C "$img" 1440 >/dev/null; else mkfs.fat -F 16 -C "$img" 30000 >/dev/null; fi
    mmd -i "$img" ::/DOS
    # Something on the image before DOSHELP.HLP, so its clusters are not the first.
    head -c 20000 /dev/urandom > "$SCRATCH/filler"
    mcopy -i "$img" "$SCRATCH/filler" ::/DOS/FILLER.BIN
    mcopy -i "$img" old.hlp ::/DOS/DOSHELP.HLP

    DOSDRIVE_X="$img" expect_streams_input "$kind: install, replacing MEM" $'y\n' 0 \
        $'Installing new topic: DIR\nInstalling new topic: MEM\n\nInstalling new topic: ZIP\nNew topics installed.\n' \
        $'\aWarning: MEM already exists in DOS help file\n>MEM      Shows memory.\nOverwrite (Y/N)? ' \
        -- "$TOPICIN" new 'X:\DOS'
    mtype -i "$img" ::/DOS/DOSHELP.HLP > got
    check "$kind: merged DOSHELP.HLP on the image" cmp -s want got
    mtype -i "$img" ::/DOS/DOSHELP.BAK > got
    check "$kind: DOSHELP.BAK holds the old text" cmp -s old.hlp got
    check "$kind: no DOSHELP.TMP left" sh -c "! mdir -i '$img' ::/DOS/DOSHELP.TMP >/dev/null 2>&1"
    mcopy -i "$img" ::/DOS/FILLER.BIN got
    check "$kind: other file untouched" cmp -s "$SCRATCH/filler" got
    fsck.fat -n "$img" > fsck.out
    check "$kind: fsck.fat clean" test $? -eq 0
    check "$kind: three files and a directory in use" grep -q ': 4 files, ' fsck.out
done

# A write error while the merge is written back: the drive then refuses
# every change, so DOSHELP.TMP cannot be removed. topicin says so, naming
# the file and that the next run removes it; the next run does, and puts
# the new text in place.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
if command -v strace > /dev/null && strace -o /dev/null -e inject=pwrite64:error=EIO:when=99 true 2> /dev/null; then
    img="$SCRATCH/eio.img"
    mkfs.fat -F 16 -C "$img" 20480 > /dev/null
    printf 'T000002\r\nOld.\r\n' > eio_old.hlp
    mcopy -i "$img" eio_old.hlp ::/DOSHELP.HLP
    printf 'T000001\r\nA topic.\r\n' > EIO.HLP
    DOSDRIVE_X="$img" strace -f -o /dev/null -P "$img" -e trace=pwrite64 -e inject=pwrite64:error=EIO:when=8 \
        "$TOPICIN" 'C:\EIO.HLP' 'X:\' /W- /Q+ > eio.out 2> eio.err
    status=$?
    check "write error: status 101 ($status)" test "$status" -eq 101
    check "write error: DOSHELP.TMP is named as left, for the next run to remove" \
        grep -qxF 'Temporary file X:\DOSHELP.TMP could not be removed (DOS error 101): the next run removes it.' eio.err
    expect "write error: the next run completes" 0 '' -- env DOSDRIVE_X="$img" "$TOPICIN" 'C:\EIO.HLP' 'X:\' /W- /Q+
    check "write error: the next run put the new text in place" \
        sh -c "mtype -i '$img' ::/DOSHELP.HLP | grep -q 'A topic'"
    check "write error: no temporary file is left after it" \
        sh -c "! mdir -i '$img' ::/DOSHELP.TMP ::/DOSHELP.\\\$\\\$\\\$ 2>/dev/null | grep -q DOSHELP"
    # The failed write-back may leave a lost cluster, as a crash may.
    fsck.fat -n "$img" > fsck.out
    check "write error: fsck.fat finds at worst lost clusters" \
        sh -c "! grep -v -e '^fsck.fat ' -e '^Reclaimed [0-9]* unused cluster' -e '^Leaving filesystem unchanged' -e '^\$' -e ': [0-9]* files, ' fsck.out"
else
    echo "SKIP: strace cannot inject faults here: the write-error case is not run"
fi

finish
