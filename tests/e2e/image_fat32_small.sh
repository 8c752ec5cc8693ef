#!/bin/bash
# A FAT32 volume smaller than the cluster-count rule allows: 200 MB of 4 KiB
# clusters made by mkfs.fat -F 32 (it only warns), as EFI system partitions
# often are. Its boot sector says FAT32 (16-bit FAT size 0, 32-bit one set),
# as the Linux kernel reads it, so it is listed and deleted from like any
# FAT32 volume, and fsck.fat (which also reads it as FAT32) stays clean.
#
# mtools takes the FAT type from the cluster count alone, so it fills and
# reads the volume through a copy whose boot sector claims more sectors
# (65,600 clusters): the layout before the data area is the same and the
# files lie in the first clusters, so what mdir shows of that copy is what
# the volume holds.
# Sanitizer build: yes (a boot sector whose FAT type goes by its fields).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/image_views.bash"
source "$(dirname "$0")/vlst_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat fsck.fat mdir mcopy mmd mattrib od dd; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, coreutils)"; exit $SKIP; }
done

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1
IMG="$WORK/small.img"

u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
set_u32() {  # IMAGE OFFSET VALUE: a little-endian 32-bit field of the boot sector
    local v=$3
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# The copy mtools can read: the same volume with a sector count of 65,600
# clusters (the total sector count sits at byte 32 of the boot sector).
wide_copy() {  # IMAGE COPY
    cp "$1" "$2"
    set_u32 "$2" 32 $((TOTAL + (65600 - CLUSTERS) * 8))
    truncate -s $(( (TOTAL + (65600 - CLUSTERS) * 8) * 512 )) "$2"
}
clusters_of() { fsck.fat -n "$1" 2> /dev/null | sed -n 's/.*, [0-9]*\/\([0-9]*\) clusters$/\1/p'; }
fsck_clean() {  # LABEL
    fsck.fat -n "$IMG" > "$WORK/fsck.out" 2>&1
    check "$1: fsck.fat -n clean" test $? -eq 0
    check "$1: fsck.fat reads it as FAT32 of fewer clusters" grep -q 'FAT32 according to fat_length' "$WORK/fsck.out"
    check "$1: no free-count complaint" sh -c "! grep -qi 'free cluster' '$WORK/fsck.out'"
}

truncate -s 200M "$IMG"
mkfs.fat -F 32 -S 512 -s 8 -n SMALL32 "$IMG" > /dev/null 2>&1
TOTAL=$(u32 "$IMG" 32)
CLUSTERS=$(clusters_of "$IMG")
check "the volume has 4 KiB clusters" test "$(od -An -tu1 -j 13 -N1 "$IMG" | tr -d ' ')" = 8
check "the volume has fewer than 65,525 clusters ($CLUSTERS)" test "${CLUSTERS:-99999}" -lt 65525 -a "${CLUSTERS:-0}" -gt 4086

# Fill it through the wide copy, then put the true sector count back.
mkdir -p src/KEEP src/DEL/SUB
printf 'one\r\n' > src/ONE.TXT
head -c 70000 /dev/urandom > src/BIG.BIN
head -c 5000 /dev/urandom > 'src/KEEP/Keep Long Name.document'
head -c 9000 /dev/urandom > 'src/DEL/A Long Temporary Name.tmp'
head -c 100 /dev/urandom > src/DEL/SUB/C.TXT
for i in $(seq 1 20); do printf 'file %s\r\n' "$i" > "src/R$i.TXT"; done
wide_copy "$IMG" "$WORK/wide.img"
mcopy -s -i "$WORK/wide.img" src/KEEP src/DEL ::/
mcopy -i "$WORK/wide.img" src/ONE.TXT src/BIG.BIN src/R*.TXT ::/
mattrib -i "$WORK/wide.img" +r ::/ONE.TXT
head -c "$(stat -c %s "$IMG")" "$WORK/wide.img" > "$IMG"
set_u32 "$IMG" 32 "$TOTAL"
fsck_clean "filled"
export DOSDRIVE_X="$IMG"

# ---- listing: the entries mdir shows of the volume, and its free bytes
"$VLST" 'X:\...' /full /nopause > "$WORK/vlst.out" 2> "$WORK/vlst.err"
check "vlst of the whole volume: status 0, nothing on standard error" test $? -eq 0 -a ! -s "$WORK/vlst.err"
wide_copy "$IMG" "$WORK/wide.img"
mtools_view "$WORK/wide.img" > "$WORK/want"
vlst_view "$WORK/vlst.out" > "$WORK/got"
check "mdir sees the entries ($(wc -l < "$WORK/want"))" test "$(wc -l < "$WORK/want")" -ge 27
same_text "vlst shows what mdir shows" "$WORK/want" "$WORK/got"
FREE=$(sed -n 's/^\([0-9,]*\) bytes free out of .*/\1/p' "$WORK/vlst.out" | tr -d ,)
used_clusters() { fsck.fat -n "$IMG" 2> /dev/null | sed -n 's/.*, \([0-9]*\)\/[0-9]* clusters$/\1/p'; }
check "the free bytes are the free clusters fsck.fat counts" test "$FREE" = $(( (CLUSTERS - $(used_clusters)) * 4096 ))
check "the total is the volume's clusters" grep -q " out of $(group $((CLUSTERS * 4096))) bytes total\.$" "$WORK/vlst.out"

# ---- delete a tree (long names with it) and root files
Q=$'    Are you sure (Y or [N])? '
expect_input "vrem of the DEL tree" "y" 0 \
    $'\nDelete  X:\\DEL...*.*\n\nRecursive delete:   Verify = NONE\n\n'"$Q"$'y\n\n2 files, 2 directories deleted.\n' \
    -- both "$VREM" 'X:\DEL...'
expect_input "vrem of R1*.TXT" "y" 0 \
    $'\nDelete  X:\\R1*.TXT\n\n'"$Q"$'y\n\n11 files, 0 directories deleted.\n' -- both "$VREM" 'X:\R1*.TXT'
expect "the read-only file stays without /readonly" 0 $'\n    No files or directories deleted.\n\n' \
    -- both "$VREM" 'X:\ONE.TXT' /verify=disabled
fsck_clean "after vrem"
wide_copy "$IMG" "$WORK/wide.img"
check "DEL and its long names are gone" sh -c "! mdir -/ -a -i '$WORK/wide.img' ::/ | grep -q 'DEL\|Long Temporary'"
rm -rf out; mkdir out
mcopy -s -n -i "$WORK/wide.img" ::/KEEP ::/BIG.BIN ::/ONE.TXT out/ 2> /dev/null
check "KEEP, BIG.BIN and ONE.TXT are byte-identical" \
    sh -c 'diff -r src/KEEP out/KEEP && cmp -s src/BIG.BIN out/BIG.BIN && cmp -s src/ONE.TXT out/ONE.TXT'
kept=0
for i in $(seq 2 9) 20; do cmp -s <(mtype -i "$WORK/wide.img" "::/R$i.TXT") "src/R$i.TXT" && kept=$((kept + 1)); done
check "the other root files are byte-identical ($kept of 9)" test "$kept" -eq 9
"$VLST" 'X:\' /nopause > "$WORK/after.out"
AFTER_FREE=$(sed -n 's/^\([0-9,]*\) bytes free out of .*/\1/p' "$WORK/after.out" | tr -d ,)
check "after vrem the free bytes are still what fsck.fat counts" test "$AFTER_FREE" = $(( (CLUSTERS - $(used_clusters)) * 4096 ))
finish
