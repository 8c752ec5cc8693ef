#!/bin/bash
# MBR disks of 4096-byte sectors: the partition table's numbers count
# 4096-byte sectors. An image file made so (fdisk -b 4096, mkfs.fat -S 4096
# in the partition) is read where its partition lies: vlst shows what mtools
# shows at that byte offset, and vrem deletes there, leaving a clean volume
# and the bytes outside the partition as they were. A block device of
# 4096-byte logical sectors (a loop device) gives the same drive; a disk of
# 512-byte sectors is still read as one.
# Sanitizer build: yes (partition tables and boot sectors of 4096-byte sectors).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/image_views.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in fdisk mkfs.fat mcopy mdir fsck.fat; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (fdisk, dosfstools, mtools)"; exit $SKIP; }
done

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# A disk of SECTOR-byte sectors with one FAT16 partition (type 06h) from
# sector START to the end, its volume made with SECTOR-byte sectors too and
# filled by mtools at the partition's byte offset.
make_disk() {  # DISK SECTOR START
    local disk=$1 ss=$2 start=$3
    rm -f "$disk"
    truncate -s 16M "$disk"
    printf 'o\nn\np\n1\n%s\n\nt\n6\nw\n' "$start" | fdisk -b "$ss" "$disk" > /dev/null 2>&1
    local kb=$(( (16 * 1024 * 1024 - start * ss) / 1024 ))
    mkfs.fat -S "$ss" --offset="$start" -n DISK"$ss" "$disk" "$kb" > /dev/null || return 1
    local at="$disk@@$((start * ss))"
    mkdir -p src
    printf 'one\r\n' > src/one.txt
    head -c 70000 /dev/urandom > src/big.bin
    head -c 5000 /dev/urandom > src/gone.tmp
    mcopy -i "$at" src/one.txt ::/ONE.TXT && mcopy -i "$at" src/big.bin ::/BIG.BIN &&
        mmd -i "$at" ::/SUB && mcopy -i "$at" src/gone.tmp ::/SUB/GONE.TMP && mcopy -i "$at" src/one.txt ::/SUB/KEEP.TXT
}

# The volume of DISK at byte OFFSET, copied out for fsck.fat.
volume_of() {  # DISK OFFSET
    dd if="$1" bs=4096 skip=$(($2 / 4096)) status=none > vol.img
}

# vlst of DRIVE (the drive X: maps) against mtools at IMAGE@@OFFSET.
same_as_mtools() {  # NAME DRIVE IMAGE OFFSET
    DOSDRIVE_X="$2" "$VLST" 'X:\...' /full /nopause > vlst.out
    check "$1: vlst runs" test $? -eq 0
    mtools_view "$3@@$4" > want
    vlst_view vlst.out > got
    check "$1: mtools sees the files" test "$(wc -l < want)" -eq 5
    same_text "$1: vlst shows what mtools shows" want got
    local free_mdir free_vlst
    free_mdir=$(mdir -i "$3@@$4" ::/ | sed -n 's/ bytes free//p' | tr -d ' ')
    free_vlst=$(sed -n 's/^\([0-9,]*\) bytes free out of .*/\1/p' vlst.out | tr -d ,)
    check "$1: free bytes agree ($free_mdir / $free_vlst)" test -n "$free_mdir" -a "$free_mdir" = "$free_vlst"
}

# SECTOR | START: the partition at byte 1 MiB either way.
while read -r ss start; do
    offset=$((start * ss))
    make_disk disk.img "$ss" "$start" || { FAILED=$((FAILED + 1)); echo "FAIL: $ss: the disk cannot be made"; continue; }
    check "$ss: fdisk wrote the partition's start in $ss-byte sectors" \
        test "$(fdisk -b "$ss" -l disk.img | awk '$1 == "disk.img1" { print $2 }')" = "$start"
    same_as_mtools "$ss-byte sectors" "$WORK/disk.img" disk.img "$offset"

    head -c "$offset" disk.img > before.bin
    printf 'y' | DOSDRIVE_X="$WORK/disk.img" "$VREM" 'X:\SUB\*.TMP' > vrem.out 2>&1
    check "$ss: vrem deletes (status 0)" test $? -eq 0
    check "$ss: the file is gone for mtools" test -z "$(mdir -b -i "disk.img@@$offset" ::/SUB/GONE.TMP 2> /dev/null)"
    check "$ss: the other file stays" test "$(mtype -i "disk.img@@$offset" ::/SUB/KEEP.TXT)" = $'one\r'
    volume_of disk.img "$offset"
    check "$ss: the volume is clean" eval 'fsck.fat -n vol.img > /dev/null 2>&1'
    check "$ss: the bytes before the partition are untouched" cmp -s before.bin <(head -c "$offset" disk.img)
done <<'END'
4096 256
512 2048
END

# The same disk as a block device of 4096-byte logical sectors.
make_disk disk.img 4096 256 || exit 1
if [ "$(id -u)" = 0 ] && LOOP=$(losetup --sector-size 4096 -f --show disk.img 2> /dev/null); then
    trap 'losetup -d "$LOOP"; _cleanup' EXIT
    check "the loop device has 4096-byte sectors" test "$(blockdev --getss "$LOOP")" = 4096
    same_as_mtools "loop device of 4096-byte sectors" "$LOOP" disk.img $((256 * 4096))
    losetup -d "$LOOP"
    trap _cleanup EXIT
else
    echo "SKIP: no loop device of 4096-byte sectors can be set up here: the block device case is not run"
fi

finish
