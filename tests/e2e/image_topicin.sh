#!/bin/bash
# topicin on an image drive: the topics go into DOSHELP.HLP on the image
# (read back with mtype), the old text becomes DOSHELP.BAK, no DOSHELP.TMP
# stays, and fsck.fat finds nothing to repair.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mtype >/dev/null || { echo "mkfs.fat and mtools are needed"; exit 1; }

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

finish
