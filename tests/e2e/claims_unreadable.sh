#!/bin/bash
# A directory of the volume that cannot be read may claim any cluster, so a
# run that would free or overwrite clusters refuses what it cannot prove
# free of claims. On FAT12, FAT16 and FAT32 images made by mkfs.fat and
# mtools: the root holds X.TXT, the empty directory E and the directory D,
# whose Z.TXT begins at X.TXT's first cluster; D's chain then leads past
# the end of the volume, or back to itself, so that D cannot be read.
# vrem 'X:\X.TXT' and vrem 'X:\E...', plain and with /secure, say once
# "Unable to read directory X:\D: read fault", then that X.TXT (or E) "may
# share clusters with X:\D" and is not deleted, overwritten or removed;
# status 2. The judges: the raw entries, chains and FAT entries, the free
# space the FAT counts, a byte search for X.TXT's data, and fsck.fat -n,
# which finds nothing it did not find before the run (mtools refuses a
# volume whose FAT points past its end).
# Sanitizer build: yes (directories whose chains lead past the volume or loop, cross-linked entries).
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/fat_entries.bash"
source "$HERE/claims_helpers.bash"
claims_scratch

NOTHING=$'\n    No files or directories deleted.\n\n'
UNREADABLE=$'Unable to read directory X:\\D: read fault\n'

# The volume of the type, D's chain made unreadable the way given (past:
# its cluster leads to one past the last of the volume; loop: to itself).
# Sets X_AT, E_AT, D_AT and Z_AT.
unreadable_volume() {  # IMAGE TYPE past|loop
    local x d past
    new_volume "$1" "$2"
    data x.dat QXXQ 1500
    data z.dat QZZQ 300
    mcopy -i "$1" x.dat ::/X.TXT
    mmd -i "$1" ::E ::D
    mcopy -i "$1" z.dat ::D/Z.TXT
    X_AT=$(fat "$1" find X TXT) && E_AT=$(fat "$1" find E '') && D_AT=$(fat "$1" find D '') &&
        Z_AT=$(fat "$1" find Z TXT) || exit 1
    read -r _ x _ < <(fat "$1" get "$X_AT")
    read -r _ d _ < <(fat "$1" get "$D_AT")
    fat "$1" cluster "$Z_AT" "$x"
    if [ "$3" = past ]; then
        # The cluster after the last one: the bytes of all clusters over the
        # cluster size, plus the two numbers no cluster has.
        past=$(( $(fat "$1" total) / $(fat "$1" bytes) + 2 ))
        fat "$1" next "$d" "$past" > /dev/null
    else
        fat "$1" next "$d" "$d" > /dev/null
    fi
}

# Nothing of X.TXT, E, D and Z.TXT changed, and nothing was freed.
nothing_freed() {  # LABEL IMAGE
    check "$1: X.TXT's entry and chain are as they were" chain_untouched pristine.img "$2" "$X_AT"
    check "$1: X.TXT's data are on the image" image_holds "$2" 'QXXQ|QXXQ|'
    check "$1: X.TXT's entry holds all its bytes" slot_holds "$2" "$X_AT" x.dat
    check "$1: E's entry and cluster are as they were" chain_untouched pristine.img "$2" "$E_AT"
    check "$1: D's entry is as it was" test "$(entry_hex pristine.img "$D_AT")" = "$(entry_hex "$2" "$D_AT")"
    check "$1: Z.TXT's entry is as it was" test "$(entry_hex pristine.img "$Z_AT")" = "$(entry_hex "$2" "$Z_AT")"
    check "$1: no cluster was freed" test "$(fat pristine.img free)" = "$(fat "$2" free)"
    check "$1: fsck.fat finds no new damage" no_new_damage pristine.img "$2"
}

unreadable_tests() {  # TYPE
    local type=$1 how mode option word removal label
    for how in past loop; do
        for mode in plain secure; do
            option=(); word="not deleted"; removal="not removed"
            [ "$mode" = secure ] && option=(/secure) && word="not overwritten" && removal="not overwritten"
            label="FAT$type D's chain $how, $mode"
            unreadable_volume u.img "$type" "$how"
            cp u.img pristine.img
            DOSDRIVE_X="$WORK/u.img" expect "$label: vlst says D cannot be read" 2 \
                "$UNREADABLE" -- eval '"$VLST" "X:\\D" /nopause 2>&1 > /dev/null'

            DOSDRIVE_X="$WORK/u.img" expect "$label: vrem 'X:\\X.TXT'" 2 \
                "$UNREADABLE"$'X:\\X.TXT may share clusters with X:\\D: '"$word"$'\n'"$NOTHING" \
                -- both "$VREM" 'X:\X.TXT' /verify=disabled "${option[@]}"
            nothing_freed "$label, X.TXT" u.img

            cp pristine.img u.img
            DOSDRIVE_X="$WORK/u.img" expect "$label: vrem 'X:\\E...'" 2 \
                "$UNREADABLE"$'X:\\E may share clusters with X:\\D: '"$removal"$'\n'"$NOTHING" \
                -- both "$VREM" 'X:\E...' /verify=disabled "${option[@]}"
            nothing_freed "$label, E" u.img
        done
    done
}

for type in 12 16 32; do
    unreadable_tests "$type"
done

finish
