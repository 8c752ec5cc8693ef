#!/bin/bash
# EFI system partitions, and partitions of any type that hold FAT. Disks made
# by sfdisk and mkfs.fat: a GPT disk whose FAT32 partition 1 is an EFI
# system partition (type EF00) beside a Linux partition, an MBR disk whose
# FAT16 partition 1 is of type EFh. Each is the automatic choice (there is no
# basic-data or FAT-type partition), or named with DOSDRIVE_X_PARTITION;
# vlst lists it, vrem deletes from it, and fsck.fat and mtools (by offset)
# judge the result. A basic-data FAT partition comes before an EFI system
# partition; a partition named whatever its type is used when it holds FAT,
# and refused with the reason when it does not.
# Sanitizer build: yes (GPT and MBR partition tables of other types).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in sfdisk mkfs.fat mcopy mdir fsck.fat; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (fdisk, dosfstools, mtools)"; exit 1; }
done
ESP=C12A7328-F81F-11D2-BA4B-00A0C93EC93B
LINUX=0FC63DAF-8483-4772-8E79-3D69D8477DE4
BASIC=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7

make_scratch
cd "$SCRATCH" || exit 1
mkdir -p src/EFI/BOOT
printf 'boot loader\r\n' > src/EFI/BOOT/BOOTX64.EFI
printf 'old kernel\r\n' > src/EFI/OLD.IMG
printf 'keep me\r\n' > src/README.TXT

# A FAT volume at sector START of DISK, filled from src.
fill() {  # DISK START KB MKFS_OPTIONS...
    local disk=$1 start=$2 kb=$3; shift 3
    mkfs.fat "$@" --offset="$start" "$disk" "$kb" > /dev/null 2>&1 || { echo "mkfs.fat failed"; exit 1; }
    mcopy -s -i "$disk@@$((start * 512))" src/EFI src/README.TXT ::/ || { echo "mcopy failed"; exit 1; }
}

# The volume of DISK at sector START judged by fsck.fat (a copy of it) and
# listed by mdir by offset; OLD.IMG deleted, the rest there.
judged() {  # NAME DISK START SECTORS
    local name=$1 disk=$2 start=$3 count=$4
    dd if="$disk" of=volume.img bs=512 skip="$start" count="$count" status=none
    fsck.fat -n volume.img > fsck.out 2>&1
    check "$name: fsck.fat finds the volume clean" test $? -eq 0
    mdir -/ -b -i "$disk@@$((start * 512))" ::/ > mdir.out 2>&1
    check "$name: mtools reads it by offset: OLD.IMG gone" test "$(grep -c 'OLD\.IMG' mdir.out)" -eq 0
    check "$name: mtools reads it by offset: the rest there" grep -q 'BOOTX64\.EFI' mdir.out
}

listing() {  # DRIVE_FILE [PARTITION]
    DOSDRIVE_X="$1" DOSDRIVE_X_PARTITION="${2:-}" "$VLST" 'X:\...' /nopause 2>&1
}

# ---------------------------------------------------------------- GPT, EF00
gpt=$SCRATCH/esp-gpt.img
truncate -s 48M "$gpt"
sfdisk -q "$gpt" <<EOF || { echo "sfdisk failed"; exit 1; }
label: gpt
unit: sectors
start=2048, size=73728, type=$ESP
start=75776, size=16384, type=$LINUX
EOF
# 36 MB of 512-byte clusters: FAT32 by its cluster count, as mtools reads it.
fill "$gpt" 2048 36864 -F 32 -s 1
cp --sparse=always "$gpt" gpt-fresh.img
listing "$gpt" > auto.out
check "gpt: the EFI system partition is the automatic choice" grep -q -i 'bootx64\.efi' auto.out
listing "$gpt" 1 > named.out
check "gpt: named, it lists the same" cmp -s auto.out named.out
DOSDRIVE_X="$gpt" expect "gpt: vrem deletes from the EFI system partition" 0 \
    $'\nDirectory X:\\EFI\n     OLD.IMG     \n\n1 files, 0 directories deleted.\n' \
    -- "$VREM" 'X:\EFI\OLD.IMG' /verify=disabled /list=all
judged "gpt EF00" "$gpt" 2048 73728
DOSDRIVE_X="$gpt" DOSDRIVE_X_PARTITION=2 expect "gpt: a Linux partition without FAT is refused with the reason" 1 \
    "DOSDRIVE_X=$gpt: partition 2 (type GUID $LINUX) holds no FAT volume."$'\n' -- both "$VLST" 'X:\' /nopause

# A FAT volume in the Linux partition: used when named, whatever its type.
# SECOND.TXT is on that volume alone, so that a listing of partition 1
# cannot pass for it.
cp --sparse=always gpt-fresh.img linuxfat.img
fill "$SCRATCH/linuxfat.img" 75776 8192 -F 12
printf 'second volume\r\n' > second.txt
mcopy -i "$SCRATCH/linuxfat.img@@$((75776 * 512))" second.txt ::/SECOND.TXT || { echo "mcopy failed"; exit 1; }
DOSDRIVE_X="$SCRATCH/linuxfat.img" DOSDRIVE_X_PARTITION=2 "$VLST" 'X:\' /nopause > linux.out 2>&1
check "gpt: a Linux partition that holds FAT is used when named" grep -q -i 'second\.txt' linux.out
DOSDRIVE_X="$SCRATCH/linuxfat.img" DOSDRIVE_X_PARTITION=1 "$VLST" 'X:\' /nopause > linux1.out 2>&1
check "gpt: partition 1 of that disk lists its own files, without SECOND.TXT" \
    eval 'grep -q -i "readme\.txt" linux1.out && ! grep -q -i "second\.txt" linux1.out'

# A basic-data FAT partition comes first, though the EFI one comes before it.
both=$SCRATCH/both.img
truncate -s 48M "$both"
sfdisk -q "$both" <<EOF || { echo "sfdisk failed"; exit 1; }
label: gpt
unit: sectors
start=2048, size=73728, type=$ESP
start=75776, size=16384, type=$BASIC
EOF
fill "$both" 2048 36864 -F 32 -s 1
mkfs.fat -F 12 -n BASICDATA --offset=75776 "$both" 8192 > /dev/null 2>&1
DOSDRIVE_X="$both" "$VLST" 'X:\' /nopause > both.out 2>&1
check "gpt: the basic-data partition (empty) before the EFI system partition" grep -q 'File not found' both.out

# ---------------------------------------------------------------- MBR, EFh
mbr=$SCRATCH/esp-mbr.img
truncate -s 24M "$mbr"
sfdisk -q "$mbr" <<'EOF' || { echo "sfdisk failed"; exit 1; }
label: dos
unit: sectors
start=2048, size=32768, type=ef
start=34816, size=8192, type=83
EOF
fill "$mbr" 2048 16384 -F 16
listing "$mbr" > auto.out
listing "$mbr" 1 > named.out
check "mbr: the EFh partition is the automatic choice" grep -q -i 'bootx64.efi' auto.out
check "mbr: named, it lists the same" cmp -s auto.out named.out
DOSDRIVE_X="$mbr" DOSDRIVE_X_PARTITION=1 expect "mbr: vrem deletes from the EFh partition" 0 \
    $'\nDirectory X:\\EFI\n     OLD.IMG     \n\n1 files, 0 directories deleted.\n' \
    -- "$VREM" 'X:\EFI\OLD.IMG' /verify=disabled /list=all
judged "mbr EFh" "$mbr" 2048 32768
DOSDRIVE_X="$mbr" DOSDRIVE_X_PARTITION=2 expect "mbr: a Linux partition without FAT is refused with the reason" 1 \
    "DOSDRIVE_X=$mbr: partition 2 (type 83h) holds no FAT volume."$'\n' -- both "$VLST" 'X:\' /nopause

finish
