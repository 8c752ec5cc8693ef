#!/usr/bin/env bash
# The partition a drive works in is said and never switched silently. On a
# disk of several partitions with no DOSDRIVE_X_PARTITION, vrem says which
# one it works in (number, type, size) on standard error before its
# question (before it deletes, with /verify=disabled). A partition whose
# type says FAT but whose volume cannot be used is an error that names it:
# the next partition is not taken in its place.
# Sanitizer build: yes (GPT and MBR tables, an NTFS boot sector, a damaged FAT boot sector).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in sfdisk mkfs.fat mcopy mdir fsck.fat; do
    command -v $tool > /dev/null || { echo "$tool is needed (fdisk, dosfstools, mtools)"; exit $SKIP; }
done

make_scratch
cd "$SCRATCH" || exit 1
Q=$'    Are you sure (Y or [N])? '
ESP=C12A7328-F81F-11D2-BA4B-00A0C93EC93B
MSR=E3C9E316-0B5C-4DB8-817D-F92DF00215AE
BASIC=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
sectors() { dd if="$1" bs=512 skip="$2" count="$3" status=none; }
echo a > A.TMP; echo keep > KEEP.TXT

# ---------------------------------------------------------------- a Windows disk
# An EFI system partition (FAT16 here, 20 MiB), Microsoft's reserved
# partition and a basic-data partition that holds NTFS (its boot sector):
# the EFI system partition is the drive, and vrem says so.
win="$SCRATCH/windows.img"
truncate -s 64M "$win"
sfdisk -q "$win" <<EOF || { echo "sfdisk failed"; exit 1; }
label: gpt
unit: sectors
start=2048, size=40960, type=$ESP
start=43008, size=32768, type=$MSR
start=75776, size=53248, type=$BASIC
EOF
mkfs.fat -F 16 --offset=2048 "$win" 20480 > /dev/null 2>&1 || { echo "mkfs.fat failed"; exit 1; }
mcopy -i "$win@@$((2048 * 512))" A.TMP KEEP.TXT ::/ || { echo "mcopy failed"; exit 1; }
printf '\xEB\x52\x90NTFS    \x00\x02\x08' | dd of="$win" bs=1 seek=$((75776 * 512)) conv=notrunc status=none
printf '\x55\xAA' | dd of="$win" bs=1 seek=$((75776 * 512 + 510)) conv=notrunc status=none
export DOSDRIVE_X="$win"
NOTE=$'\nDrive X: is partition 1 of 3 on its disk (EFI system partition, 20 MiB).\nDOSDRIVE_X_PARTITION=N names another.\n'
before=$(md5sum < "$win")

expect_streams_input "vrem on the Windows disk: the partition said before the question" n 1 "" \
    "$NOTE"$'\nDelete  X:\\...*.TMP\n\nRecursive delete:   Verify = NONE\n\n'"$Q"$'n\n' -- "$VREM" 'X:\...*.TMP'
expect_streams_input "vrem 'X:\\...': the partition said before the whole-disk caution" n 1 "" \
    "$NOTE"$'\nDelete  X:\\...*.*\n\nCAUTION:  Scope is the WHOLE DISK.\n\nRecursive delete:   Verify = NONE\n\n'"$Q"$'n\n' \
    -- "$VREM" 'X:\...'
check "answered no: the disk is as it was" test "$(md5sum < "$win")" = "$before"
expect_streams "vrem /verify=disabled says the partition before it deletes" 0 \
    $'\n1 files, 0 directories deleted.\n' "$NOTE" -- "$VREM" 'X:\A.TMP' /verify=disabled
check "A.TMP is gone from the EFI system partition" test "$(mdir -b -i "$win@@$((2048 * 512))" ::/)" = "::/KEEP.TXT"
sectors "$win" 2048 40960 > esp.img
check "the EFI system partition passes fsck.fat" bash -c "fsck.fat -n esp.img > /dev/null"
check "the NTFS boot sector is untouched" \
    test "$(sectors "$win" 75776 1 | head -c 11 | od -An -c | tr -s ' ')" = " 353 R 220 N T F S "
# A partition named is the user's choice: nothing to say.
DOSDRIVE_X_PARTITION=1 expect_streams_input "the partition named: no note" n 1 "" \
    $'\nDelete  X:\\KEEP.TXT\n\n'"$Q"$'n\n' -- "$VREM" 'X:\KEEP.TXT'

# ---------------------------------------------------------------- one partition
one="$SCRATCH/one.img"
truncate -s 16M "$one"
printf 'label: dos\nunit: sectors\nstart=2048, size=20480, type=6\n' | sfdisk -q "$one"
mkfs.fat -F 16 --offset=2048 "$one" 10240 > /dev/null 2>&1
DOSDRIVE_X="$one" expect_streams_input "a disk of one partition: no note" n 1 "" \
    $'\nDelete  X:\\A.TMP\n\n'"$Q"$'n\n' -- "$VREM" 'X:\A.TMP'

# ---------------------------------------------------------------- a FAT partition that cannot be used
# Partition 1 says FAT32 (0Ch) but its boot sector is damaged (0 sectors per
# cluster); partition 2 is a good FAT16 volume. Partition 1 is the drive, so
# the drive is refused, naming it; partition 2 is used when named.
mbr="$SCRATCH/mbr.img"
truncate -s 32M "$mbr"
sfdisk -q "$mbr" <<'EOF' || { echo "sfdisk failed"; exit 1; }
label: dos
unit: sectors
start=2048, size=20480, type=c
start=22528, size=20480, type=6
EOF
mkfs.fat -F 32 --offset=2048 "$mbr" 10240 > /dev/null 2>&1
mkfs.fat -F 16 --offset=22528 "$mbr" 10240 > /dev/null 2>&1
mcopy -i "$mbr@@$((22528 * 512))" A.TMP ::/
printf '\0' | dd of="$mbr" bs=1 seek=$((2048 * 512 + 13)) conv=notrunc status=none
before=$(md5sum < "$mbr")
REFUSED="DOSDRIVE_X=$mbr: partition 1 (type 0Ch): not a FAT12, FAT16 or FAT32 volume (no valid boot sector)."$'\n'
DOSDRIVE_X="$mbr" expect_streams "vlst: the damaged FAT partition 1 is an error" 1 "" "$REFUSED" -- "$VLST" 'X:\'
DOSDRIVE_X="$mbr" expect_streams_input "vrem: the damaged FAT partition 1 is an error" y 1 "" "$REFUSED" \
    -- "$VREM" 'X:\A.TMP'
check "nothing changed on the disk" test "$(md5sum < "$mbr")" = "$before"
DOSDRIVE_X="$mbr" DOSDRIVE_X_PARTITION=2 expect_streams "partition 2 named: deleted there" 0 \
    $'\n1 files, 0 directories deleted.\n' "" -- "$VREM" 'X:\A.TMP' /verify=disabled
check "A.TMP is gone from partition 2" test -z "$(mdir -b -i "$mbr@@$((22528 * 512))" ::/ 2> /dev/null)"
finish
