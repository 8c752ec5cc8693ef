#!/bin/bash
# The secure delete seen by forensic tools: after vrem /secure (and its pass
# variants) on FAT12 and FAT16 images, no deleted entry that fls finds carries
# a marker name, a size or a cluster, neither the unallocated blocks nor the
# whole image hold a marker, fsck.fat is clean and every file outside the
# selection is byte-identical. The same tree deleted without /secure keeps its
# markers readable, which shows that the checks can fail; one of its entries,
# its size blanked by hand, is still found by its first cluster alone.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/secure_helpers.bash"
secure_scratch

SIZE_KB=1440 volume_test "FAT12 floppy"
SIZE_KB=20480 volume_test "FAT16 20 MB" -F 16

# ---- volumes whose tree lies beyond sector 65535: the sector numbers must
# not be cut to 16 bits. One over 32 MB; one whose clusters hold less than
# 1FFFE00h bytes (65439 clusters of one sector) but whose FATs and root
# directory push its last clusters past sector 65535.
le16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u8() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
beyond_test() {  # LABEL SIZE_KB FILLER_KB MKFS_OPTIONS...
    local label=$1 img="$WORK/large.img" reserved fats roots spf spc data_start first
    SIZE_KB=$2 FILLER_KB=$3
    shift 3
    make_tree
    make_image "$img" "$@"
    reserved=$(le16 "$img" 14); fats=$(u8 "$img" 16); roots=$(le16 "$img" 17); spf=$(le16 "$img" 22)
    spc=$(u8 "$img" 13)
    data_start=$((reserved + fats * spf + roots * 32 / 512))
    first=$(mshowfat -i "$img" ::/X/DZQXD1 | sed -n 's/.*<\([0-9]*\).*/\1/p')
    check "$label: the tree's directories lie beyond sector 65535" test $((data_start + (first - 2) * spc)) -gt 65535
    secure_run "$label /secure=3" "$img" /secure=3
    cmp -s <(mtype -i "$img" ::/FILLER.BIN) "$WORK/filler.bin"
    check "$label: the filler below sector 65536 is intact" test $? -eq 0
    unset SIZE_KB FILLER_KB
}
beyond_test "FAT16 64 MB" 65536 40960 -F 16
beyond_test "FAT16 65439 clusters of one sector" 33000 32500 -F 16 -s 1

# ---- every drive letter from A to Z: N and Z as well as A.
for LETTER in N Z; do
    make_tree
    SIZE_KB=1440 make_image "$WORK/letter.img"
    secure_run "FAT12 floppy as drive $LETTER" "$WORK/letter.img" /secure
done
unset LETTER

finish
