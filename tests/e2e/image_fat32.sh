#!/bin/bash
# FAT32 image drives, on sparse images made by mkfs.fat -F 32 with sector
# sizes of 512 and 4096 bytes and clusters of 512 bytes to 32 KiB, filled by
# mtools: vlst agrees with mdir/mattrib (names, sizes, dates, attributes,
# free bytes), vrem of a tree and topicin leave fsck.fat (FSInfo included)
# clean and every other file byte-identical, the root directory grows
# across clusters, a listing on a 32 GB volume reads little of its FAT, and
# a FAT32 partition (type 0Ch) of an MBR disk is found and picked.
# Sanitizer build: yes (FAT32 boot sectors, FSInfo and directories).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/image_views.bash"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat fsck.fat mdir mcopy minfo sfdisk; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, fdisk)"; exit $SKIP; }
done

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# A tree with files of several sizes, dates and attributes, long names,
# nested directories and enough root entries to fill several clusters of
# 512 bytes.
make_src() {
    rm -rf "$WORK/src"; mkdir -p "$WORK/src/KEEP/INNER" "$WORK/src/DEL/SUB1/SUB2" "$WORK/src/root"
    printf 'one\r\n' > "$WORK/src/one"
    head -c 70000 /dev/urandom > "$WORK/src/big"
    : > "$WORK/src/empty"
    touch -d '1999-12-31 23:59:58' "$WORK/src/one"
    touch -d '2024-02-29 12:34:56' "$WORK/src/big"
    touch -d '1980-01-01 00:00:00' "$WORK/src/empty"
    head -c 5000 /dev/urandom > "$WORK/src/KEEP/Keep Long Name.document"
    head -c 123457 /dev/urandom > "$WORK/src/KEEP/INNER/DATA.BIN"
    head -c 9000 /dev/urandom > "$WORK/src/DEL/A Long Temporary Name.tmp"
    head -c 40000 /dev/urandom > "$WORK/src/DEL/SUB1/B.DAT"
    head -c 100 /dev/urandom > "$WORK/src/DEL/SUB1/SUB2/C.TXT"
    local i
    for i in $(seq 1 40); do printf 'file %s\r\n' "$i" > "$WORK/src/root/R$i.TXT"; done
}

fill() {  # IMAGE
    local img=$1
    mcopy -s -i "$img" "$WORK/src/KEEP" "$WORK/src/DEL" ::/
    mcopy -i "$img" "$WORK/src/root/"*.TXT ::/
    mmd -i "$img" ::/SUB ::/SUB/DEEP
    mcopy -m -i "$img" "$WORK/src/one" ::/ONE.TXT
    mcopy -m -i "$img" "$WORK/src/big" ::/SUB/DEEP/BIG.BIN
    mcopy -m -i "$img" "$WORK/src/empty" ::/SUB/EMPTY
    mcopy -m -i "$img" "$WORK/src/one" ::/SUB/RO.TXT
    mcopy -m -i "$img" "$WORK/src/one" ::/SUB/HIDDEN.TXT
    mattrib -i "$img" +r ::/SUB/RO.TXT
    mattrib -i "$img" -a ::/SUB/DEEP/BIG.BIN
    mattrib -i "$img" +h ::/SUB/HIDDEN.TXT
}


# fsck.fat -n, clean and without a complaint about the FSInfo free count.
fsck_clean() {  # LABEL IMAGE
    fsck.fat -n "$2" > "$WORK/fsck.out" 2>&1
    check "$1: fsck.fat -n clean" test $? -eq 0
    check "$1: fsck.fat finds the free count true" sh -c "! grep -qi 'free cluster' '$WORK/fsck.out'"
}

free_bytes_agree() {  # LABEL IMAGE LISTING
    local free_mdir free_vlst
    free_mdir=$(mdir -i "$2" ::/ | sed -n 's/ bytes free//p' | tr -d ' ')
    free_vlst=$(sed -n 's/^\([0-9,]*\) bytes free out of .*/\1/p' "$3" | tail -1 | tr -d ,)
    check "$1: free bytes agree with mdir ($free_mdir / $free_vlst)" test -n "$free_mdir" -a "$free_mdir" = "$free_vlst"
}

crlf old.hlp '@ MS-DOS 5 help text.' 'APPEND   Appends.' 'MEM      Shows memory.'
crlf NEW.HLP 'dir' 'Lists the files.' '' 'ZIP' 'Packs files.'
crlf want.hlp '@ MS-DOS 5 help text.' 'APPEND   Appends.' 'DIR      Lists the files.' \
    'MEM      Shows memory.' 'ZIP      Packs files.'

Q=$'    Are you sure (Y or [N])? '
# LABEL SIZE MKFS_OPTIONS
while read -r label size opts; do
    img="$WORK/$label.img"
    rm -f "$img"; truncate -s "$size" "$img"
    # shellcheck disable=SC2086
    mkfs.fat -F 32 $opts "$img" >/dev/null || { FAILED=$((FAILED + 1)); echo "FAIL: $label: mkfs.fat"; continue; }
    make_src
    fill "$img"

    # ---- listing
    listing_agrees_with_mtools "$label" "$img" 55
    free_bytes_agree "$label" "$img" "$WORK/vlst.out"
    clusters=$(fsck.fat -n "$img" | sed -n 's/.*, [0-9]*\/\([0-9]*\) clusters$/\1/p')
    cbytes=$(( $(minfo -i "$img" | sed -n 's/^cluster size: \([0-9]*\) sectors$/\1/p') *
               $(minfo -i "$img" | sed -n 's/^sector size: \([0-9]*\) bytes$/\1/p') ))
    total_vlst=$(sed -n 's/.* bytes free out of \([0-9,]*\) bytes total\./\1/p' "$WORK/vlst.out" | tail -1 | tr -d ,)
    check "$label: total bytes are the clusters ($clusters x $cbytes)" test "$((clusters * cbytes))" = "$total_vlst"
    fsck_clean "$label after the listing" "$img"

    # ---- topicin in the root (among many entries) and in a subdirectory
    mcopy -o -i "$img" "$WORK/old.hlp" ::/DOSHELP.HLP
    mcopy -o -i "$img" "$WORK/old.hlp" ::/KEEP/INNER/DOSHELP.HLP
    for dir in 'X:\' 'X:\KEEP\INNER'; do
        DOSDRIVE_X="$img" "$TOPICIN" NEW "$dir" < /dev/null > "$WORK/topicin.out" 2>&1
        check "$label: topicin into $dir" test $? -eq 0
    done
    for file in DOSHELP.HLP KEEP/INNER/DOSHELP.HLP; do
        mtype -i "$img" "::/$file" > "$WORK/got.hlp"
        check "$label: the merged $file reads back" cmp -s "$WORK/want.hlp" "$WORK/got.hlp"
        mtype -i "$img" "::/${file%.HLP}.BAK" > "$WORK/got.hlp"
        check "$label: the old text of $file is its .BAK" cmp -s "$WORK/old.hlp" "$WORK/got.hlp"
    done
    fsck_clean "$label after topicin" "$img"

    # ---- vrem of a tree (long names with it), then of root files
    DOSDRIVE_X="$img" expect_input "$label: vrem of the DEL tree" "y" 0 \
        $'\nDelete  X:\\DEL...*.*\n\nRecursive delete:   Verify = NONE\n\n'"$Q"$'y\n\n3 files, 3 directories deleted.\n' \
        -- both "$VREM" 'X:\DEL\...'
    check "$label: no long name of the tree left" sh -c "! mdir -/ -a -i '$img' ::/ | grep -q 'Long Temporary'"
    check "$label: the DEL tree is gone" sh -c "! mdir -i '$img' ::/DEL >/dev/null 2>&1"
    DOSDRIVE_X="$img" expect_input "$label: vrem of R1*.TXT" "y" 0 \
        $'\nDelete  X:\\R1*.TXT\n\n'"$Q"$'y\n\n11 files, 0 directories deleted.\n' \
        -- both "$VREM" 'X:\R1*.TXT'
    fsck_clean "$label after vrem" "$img"
    rm -rf "$WORK/out"; mkdir "$WORK/out"
    mcopy -s -n -i "$img" ::/KEEP "$WORK/out/" 2>/dev/null
    rm -f "$WORK/out/KEEP/INNER/DOSHELP.HLP" "$WORK/out/KEEP/INNER/DOSHELP.BAK"
    check "$label: the KEEP tree is byte-identical" diff -r "$WORK/src/KEEP" "$WORK/out/KEEP"
    kept=0
    for i in 2 3 4 5 6 7 8 9 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40; do
        cmp -s <(mtype -i "$img" "::/R$i.TXT") "$WORK/src/root/R$i.TXT" && kept=$((kept + 1))
    done
    check "$label: the other root files are byte-identical ($kept of 29)" test "$kept" -eq 29
    DOSDRIVE_X="$img" "$VLST" 'X:\' /nopause > "$WORK/after.out"
    free_bytes_agree "$label after vrem" "$img" "$WORK/after.out"
    fsinfo_free=$(minfo -i "$img" | sed -n 's/^free clusters=//p')
    check "$label: FSInfo holds the free count again ($fsinfo_free)" \
        test "$((fsinfo_free * cbytes))" = "$(sed -n 's/^\([0-9,]*\) bytes free out of .*/\1/p' "$WORK/after.out" | tr -d ,)"
done <<'CONFIGS'
fat32-64m-512b 64M -S 512 -s 1
fat32-2g-4k-sectors 2G -S 4096 -s 1
fat32-2g-8k-clusters 2G -S 512 -s 16
fat32-32g-32k-clusters 32G -S 512 -s 64
CONFIGS

# ---- a listing of one directory on a 32 GB volume of 4 KiB clusters (a
# 32 MB FAT) reads only a few of the FAT's sectors.
if command -v strace >/dev/null; then
    img="$WORK/big.img"
    truncate -s 32G "$img"
    mkfs.fat -F 32 -S 4096 -s 1 "$img" >/dev/null
    mmd -i "$img" ::/DIR
    printf 'x\r\n' > "$WORK/x"
    for i in 1 2 3; do mcopy -i "$img" "$WORK/x" "::/DIR/F$i.TXT"; done
    DOSDRIVE_X="$img" strace -e trace=pread64 -o "$WORK/strace.out" "$VLST" 'X:\DIR' /nopause > "$WORK/big.out"
    check "32 GB: the listing runs" grep -q 'f3\.txt' "$WORK/big.out"
    bytes=$(awk -F'= ' '/^pread64/ { s += $NF } END { print s + 0 }' "$WORK/strace.out")
    check "32 GB: the listing reads under 256 KB ($bytes bytes)" test "$bytes" -lt 262144
    free_bytes_agree "32 GB" "$img" "$WORK/big.out"
fi

# ---- a FAT32 partition (type 0Ch) on an MBR disk, picked by number and by
# default.
disk="$WORK/disk.img"
rm -f "$disk"; truncate -s 80M "$disk"
printf 'label: dos\nstart=2048, size=8192, type=83\nstart=10240, size=143360, type=c\n' | sfdisk -q "$disk"
part="$WORK/part.img"
rm -f "$part"; truncate -s $((143360 * 512)) "$part"
mkfs.fat -F 32 -s 1 -n PARTVOL "$part" >/dev/null
mcopy -i "$part" "$WORK/src/one" ::/INPART.TXT
dd if="$part" of="$disk" bs=512 seek=10240 conv=notrunc status=none
for n in "" 2; do
    DOSDRIVE_X="$disk" DOSDRIVE_X_PARTITION=$n "$VLST" 'X:\' /nopause > "$WORK/part.out" 2>&1
    check "MBR FAT32 partition ${n:-default}: listed" grep -q 'inpart\.txt' "$WORK/part.out"
done
DOSDRIVE_X="$disk" DOSDRIVE_X_PARTITION=2 expect_input "MBR FAT32 partition: vrem" "y" 0 \
    $'\nDelete  X:\\INPART.TXT\n\n'"$Q"$'y\n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'X:\INPART.TXT'
dd if="$disk" of="$part" bs=512 skip=10240 count=143360 status=none
fsck_clean "MBR FAT32 partition after vrem" "$part"

finish
