#!/bin/bash
# A delete never frees or overwrites a cluster that another live entry
# claims, on FAT12, FAT16 and FAT32 images made by mkfs.fat and mtools and
# then cross-linked byte by byte, as a damaged volume is:
# - TOP\X\A.TXT's first cluster is KEEP\K.TXT's: a delete of the tree TOP\X
#   does not delete A.TXT ("... shares clusters with A:\KEEP\K.TXT: not
#   deleted"), nor, the other way round, a delete of KEEP does K.TXT;
# - the chain of the empty directory TOP\X\D runs into TOP's own cluster: D
#   is not removed ("... shares clusters with A:\TOP: not removed").
# Plain deletes and /secure ("...: not overwritten") alike end with status
# 2, the rest of the tree is deleted, and the entry refused and its chain
# stay byte for byte as they were. The judges: the raw entries and chains,
# mtools reading the files outside (also after a new file was written,
# which would take any cluster the run freed), and fsck.fat -n, which finds
# nothing it did not find before the run.
# Sanitizer build: yes (crafted cross-linked entries and chains on FAT12, FAT16 and FAT32).
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/fat_entries.bash"
source "$HERE/claims_helpers.bash"
claims_scratch

NOTHING=$'\n    No files or directories deleted.\n\n'

# TOP holds KEEP.TXT and X; X holds A.TXT, B.TXT and the empty directory D;
# the root holds KEEP with K.TXT. Sets TOP_AT, TKEEP_AT, A_AT, B_AT, D_AT,
# K_AT (the entries' offsets).
tree_volume() {  # IMAGE TYPE
    new_volume "$1" "$2"
    data tkeep.dat QTKEEPQ 1200
    data k.dat QKKQ 1300
    data a.dat QAAQ 1400
    data b.dat QBBQ 700
    mmd -i "$1" ::TOP ::TOP/X ::TOP/X/D ::KEEP
    mcopy -i "$1" tkeep.dat ::TOP/KEEP.TXT
    mcopy -i "$1" k.dat ::KEEP/K.TXT
    mcopy -i "$1" a.dat ::TOP/X/A.TXT
    mcopy -i "$1" b.dat ::TOP/X/B.TXT
    TOP_AT=$(fat "$1" find TOP '') && TKEEP_AT=$(fat "$1" find KEEP TXT) && A_AT=$(fat "$1" find A TXT) &&
        B_AT=$(fat "$1" find B TXT) && D_AT=$(fat "$1" find D '') && K_AT=$(fat "$1" find K TXT) || exit 1
}

# A.TXT's first cluster is K.TXT's (its own chain is left lost).
file_into_file() {  # IMAGE TYPE
    local k
    tree_volume "$1" "$2"
    read -r _ k _ < <(fat "$1" get "$K_AT")
    fat "$1" cluster "$A_AT" "$k"
}
# D's one cluster leads on into TOP's first cluster.
dir_into_dir() {  # IMAGE TYPE
    local top d
    tree_volume "$1" "$2"
    read -r _ top _ < <(fat "$1" get "$TOP_AT")
    read -r _ d _ < <(fat "$1" get "$D_AT")
    fat "$1" next "$d" "$top" > /dev/null
}

# What a run must leave outside what it may delete: the files outside read
# whole by mtools, now and after a new file took the free clusters; no new
# damage for fsck.fat.
outside_kept() {  # LABEL IMAGE
    check "$1: mtools reads KEEP\\K.TXT whole" mtools_reads "$2" ::/KEEP/K.TXT k.dat
    check "$1: mtools reads TOP\\KEEP.TXT whole" mtools_reads "$2" ::/TOP/KEEP.TXT tkeep.dat
    check "$1: TOP\\KEEP.TXT's entry and chain are as they were" chain_untouched pristine.img "$2" "$TKEEP_AT"
    check "$1: fsck.fat finds no new damage" no_new_damage pristine.img "$2"
    check "$1: a new file is written" write_new_file "$2" 20000
    check "$1: then mtools still reads KEEP\\K.TXT whole" mtools_reads "$2" ::/KEEP/K.TXT k.dat
    check "$1: then mtools still reads TOP\\KEEP.TXT whole" mtools_reads "$2" ::/TOP/KEEP.TXT tkeep.dat
    check "$1: then mtools still lists TOP" eval "mdir -b -i '$2' ::/TOP 2> /dev/null | grep -q '/KEEP.TXT\$'"
}

cross_tests() {  # TYPE
    local type=$1 mode option word label
    for mode in plain secure; do
        option=(); word="not deleted"
        [ "$mode" = secure ] && option=(/secure) && word="not overwritten"

        # A.TXT into K.TXT, deleting the tree of A.TXT: B.TXT and D go,
        # A.TXT and X stay.
        label="FAT$type A.TXT into K.TXT, $mode"
        file_into_file cross.img "$type"
        cp cross.img pristine.img
        check "$label: fsck.fat sees the cross-link" eval "! fsck.fat -n cross.img > /dev/null 2>&1"
        DOSDRIVE_A="$WORK/cross.img" expect "$label: vrem 'A:\\TOP\\X...'" 2 \
            "A:\\TOP\\X\\A.TXT shares clusters with A:\\KEEP\\K.TXT: $word"$'\n\n1 files, 1 directories deleted.\n' \
            -- both "$VREM" 'A:\TOP\X...' /verify=disabled "${option[@]}"
        check "$label: A.TXT's entry is as it was" chain_untouched pristine.img cross.img "$A_AT"
        check "$label: K.TXT's entry and chain are as they were" chain_untouched pristine.img cross.img "$K_AT"
        check "$label: K.TXT's entry holds all its bytes" slot_holds cross.img "$K_AT" k.dat
        check "$label: B.TXT is deleted" slot_deleted cross.img "$B_AT"
        check "$label: D is removed" slot_deleted cross.img "$D_AT"
        outside_kept "$label" cross.img

        # The other way round: deleting KEEP, K.TXT shares with A.TXT.
        label="FAT$type A.TXT into K.TXT, deleting KEEP, $mode"
        cp pristine.img cross.img
        DOSDRIVE_A="$WORK/cross.img" expect "$label: vrem 'A:\\KEEP...'" 2 \
            "A:\\KEEP\\K.TXT shares clusters with A:\\TOP\\X\\A.TXT: $word"$'\n'"$NOTHING" \
            -- both "$VREM" 'A:\KEEP...' /verify=disabled "${option[@]}"
        check "$label: K.TXT's entry and chain are as they were" chain_untouched pristine.img cross.img "$K_AT"
        check "$label: A.TXT's entry is as it was" chain_untouched pristine.img cross.img "$A_AT"
        outside_kept "$label" cross.img

        # D into TOP: A.TXT and B.TXT go, D stays, and so X.
        label="FAT$type D into TOP, $mode"
        dir_into_dir cross.img "$type"
        cp cross.img pristine.img
        check "$label: fsck.fat sees the cross-link" eval "! fsck.fat -n cross.img > /dev/null 2>&1"
        [ "$mode" = plain ] && word="not removed"
        DOSDRIVE_A="$WORK/cross.img" expect "$label: vrem 'A:\\TOP\\X...'" 2 \
            "A:\\TOP\\X\\D shares clusters with A:\\TOP: $word"$'\n\n2 files, 0 directories deleted.\n' \
            -- both "$VREM" 'A:\TOP\X...' /verify=disabled "${option[@]}"
        check "$label: D's entry and chain are as they were" chain_untouched pristine.img cross.img "$D_AT"
        check "$label: TOP's entry and chain are as they were" chain_untouched pristine.img cross.img "$TOP_AT"
        check "$label: A.TXT is deleted" slot_deleted cross.img "$A_AT"
        check "$label: B.TXT is deleted" slot_deleted cross.img "$B_AT"
        outside_kept "$label" cross.img
    done
}

for type in 12 16 32; do
    cross_tests "$type"
done

finish
