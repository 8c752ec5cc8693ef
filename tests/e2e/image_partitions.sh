#!/bin/bash
# Image drives on partitioned disks made by sfdisk: logical partitions in an
# MBR extended partition and GPT basic-data partitions, each picked by
# DOSDRIVE_X_PARTITION; a change stays inside its partition; the backup GPT
# header serves when the primary is damaged; partitions that leave the
# image or overlap another are refused with the reason.
# Sanitizer build: yes (MBR, extended and GPT partition tables, damaged and overlapping ones).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in sfdisk mkfs.fat mcopy fsck.fat; do
    command -v $tool >/dev/null || { echo "$tool is needed (fdisk, dosfstools, mtools)"; exit $SKIP; }
done

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1
Q=$'    Are you sure (Y or [N])? '
BASIC=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7

# A FAT volume of KB kilobytes at sector START of the disk, holding TAG.TXT
# (TAG sorts before SUB),
# A.TMP, SUB\B.TMP and SUB\KEEP.DAT; their bytes differ from volume to
# volume, so a change in the wrong one shows.
make_volume() {  # DISK START KB FAT_OPTIONS TAG
    local disk=$1 start=$2 kb=$3 options=$4 tag=$5
    local at="$disk@@$((start * 512))"
    mkfs.fat $options --offset="$start" "$disk" "$kb" >/dev/null 2>&1 || { echo "mkfs.fat failed"; exit 1; }
    mkdir -p "$WORK/src/$tag/SUB"
    printf '%s\r\n' "$tag" > "$WORK/src/$tag/$tag.TXT"
    head -c 3000 /dev/urandom > "$WORK/src/$tag/A.TMP"
    head -c 7000 /dev/urandom > "$WORK/src/$tag/SUB/B.TMP"
    head -c 1234 /dev/urandom > "$WORK/src/$tag/SUB/KEEP.DAT"
    # One by one, so the entries lie in this order on every host.
    mcopy -i "$at" "$WORK/src/$tag/A.TMP" "$WORK/src/$tag/$tag.TXT" ::/ &&
        mmd -i "$at" ::/SUB &&
        mcopy -i "$at" "$WORK/src/$tag/SUB/B.TMP" "$WORK/src/$tag/SUB/KEEP.DAT" ::/SUB/ || { echo "mtools failed"; exit 1; }
}

# The bytes of COUNT sectors from sector START of the disk.
sectors() {  # DISK START COUNT
    dd if="$1" bs=512 skip="$2" count="$3" status=none
}

# Groups digits by three with commas, as the listings do.
commas() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

# What vlst /size shows of a volume made by make_volume (with TAG.TXT of
# LEN bytes, after A.TMP and SUB\B.TMP were deleted when DELETED is set),
# the free line's figures taken from mdir and fsck.fat on a copy.
listing() {  # DISK START COUNT TAG DELETED
    local disk=$1 start=$2 count=$3 tag=$4 deleted=$5
    sectors "$disk" "$start" "$count" > "$WORK/vol.img"
    local free clusters spc bps len=$(( ${#tag} + 2 ))
    free=$(mdir -i "$WORK/vol.img" ::/ | sed -n 's/ bytes free//p' | tr -d ' ')
    clusters=$(fsck.fat -n "$WORK/vol.img" | sed -n 's/.*, [0-9]*\/\([0-9]*\) clusters$/\1/p')
    spc=$(minfo -i "$WORK/vol.img" | sed -n 's/^cluster size: \([0-9]*\) sectors$/\1/p')
    bps=$(minfo -i "$WORK/vol.img" | sed -n 's/^sector size: \([0-9]*\) bytes$/\1/p')
    local cb=$((spc * bps))
    local name=$(echo "$tag" | tr A-Z a-z)
    local txt_alloc=$(( (len + cb - 1) / cb * cb ))
    local out=$'\nDirectory X:\\\n\n'
    if [ -z "$deleted" ]; then
        out+=$(printf '%-14s%9s' a.tmp 3,000)$'\n'
        out+=$(printf '%-14s%9s' "$name.txt" "$len")$'\n'
        out+=$'SUB.              <DIR>\n\n'
        out+="Total of 3 files, $(commas $((3000 + len))) bytes, $(commas $(( (3000 + cb - 1) / cb * cb + txt_alloc ))) allocated."$'\n'
        out+=$'\nDirectory X:\\SUB\n\n'
        out+=$(printf '%-14s%9s' b.tmp 7,000)$'\n'$(printf '%-14s%9s' keep.dat 1,234)$'\n\n'
        out+="Total of 2 files, 8,234 bytes, $(commas $(( (7000 + cb - 1) / cb * cb + (1234 + cb - 1) / cb * cb ))) allocated."$'\n'
        out+=$'\n'"Grand total of 2 directories, 5 files, $(commas $((11234 + len))) bytes, "
        out+="$(commas $(( (3000 + cb - 1) / cb * cb + txt_alloc + (7000 + cb - 1) / cb * cb + (1234 + cb - 1) / cb * cb ))) allocated"$'\n'
    else
        out+=$(printf '%-14s%9s' "$name.txt" "$len")$'\n'
        out+=$'SUB.              <DIR>\n\n'
        out+="Total of 2 files, $len bytes, $(commas $txt_alloc) allocated."$'\n'
        out+=$'\nDirectory X:\\SUB\n\n'
        out+=$(printf '%-14s%9s' keep.dat 1,234)$'\n\n'
        out+="Total of 1 files, 1,234 bytes, $(commas $(( (1234 + cb - 1) / cb * cb ))) allocated."$'\n'
        out+=$'\n'"Grand total of 2 directories, 3 files, $(commas $((1234 + len))) bytes, "
        out+="$(commas $(( txt_alloc + (1234 + cb - 1) / cb * cb ))) allocated"$'\n'
    fi
    out+="$(commas "$free") bytes free out of $(commas $((clusters * cb))) bytes total."$'\n'
    printf '%s' "$out"
}

# vrem of *.TMP in the whole partition; then the partition passes fsck.fat,
# holds exactly its other files, and every byte outside it is unchanged.
delete_in() {  # NAME DISK PARTITION START COUNT TAG
    local name=$1 disk=$2 number=$3 start=$4 count=$5 tag=$6
    cp --sparse=always "$disk" "$WORK/before.img"
    DOSDRIVE_X="$disk" DOSDRIVE_X_PARTITION=$number expect_input "$name: vrem *.TMP in partition $number" "y" 0 \
        $'\nDelete  X:\\...*.TMP\n\nRecursive delete:   Verify = NONE\n\n'"$Q"$'y\n\n2 files, 0 directories deleted.\n' \
        -- both "$VREM" 'X:\...*.TMP'
    sectors "$disk" "$start" "$count" > "$WORK/vol.img"
    fsck.fat -n "$WORK/vol.img" > "$WORK/fsck.out" 2>&1
    check "$name: fsck.fat clean on partition $number" test $? -eq 0
    rm -rf "$WORK/out"; mkdir "$WORK/out"
    mcopy -s -n -i "$WORK/vol.img" ::/ "$WORK/out/" 2>/dev/null
    rm -rf "$WORK/want"; mkdir -p "$WORK/want/SUB"
    cp "$WORK/src/$tag/$tag.TXT" "$WORK/want/"; cp "$WORK/src/$tag/SUB/KEEP.DAT" "$WORK/want/SUB/"
    check "$name: partition $number holds exactly the files left" diff -r "$WORK/want" "$WORK/out"
    local end=$((start + count)) total=$(( $(stat -c %s "$disk") / 512 ))
    check "$name: every sector before partition $number unchanged" \
        cmp -s <(sectors "$WORK/before.img" 0 "$start") <(sectors "$disk" 0 "$start")
    check "$name: every sector after partition $number unchanged" \
        cmp -s <(sectors "$WORK/before.img" "$end" $((total - end))) <(sectors "$disk" "$end" $((total - end)))
}

list_is() {  # NAME DISK PARTITION START COUNT TAG [DELETED]
    local name=$1 disk=$2 number=$3
    local want; want=$(listing "$disk" "$4" "$5" "$6" "$7"; echo x); want=${want%x}
    if [ -n "$number" ]; then
        DOSDRIVE_X="$disk" DOSDRIVE_X_PARTITION=$number expect "$name" 0 "$want" -- both "$VLST" 'X:\...' /size /nopause
    else
        DOSDRIVE_X="$disk" expect "$name" 0 "$want" -- both "$VLST" 'X:\...' /size /nopause
    fi
}

# ---------------------------------------------------------------- MBR
# A Linux primary, then an extended partition holding a FAT16 and a FAT12
# logical partition (5 and 6).
mbr="$WORK/mbr.img"
truncate -s 24M "$mbr"
sfdisk -q "$mbr" <<'EOF' || { echo "sfdisk failed"; exit 1; }
label: dos
unit: sectors
start=2048, size=4096, type=83
start=8192, size=40960, type=f
start=10240, size=16384, type=6
start=28672, size=16384, type=e
EOF
make_volume "$mbr" 10240 8192 "-F 16 -s 1" P5
make_volume "$mbr" 28672 8192 "-F 12" P6
cp --sparse=always "$mbr" "$WORK/mbr-fresh.img"

list_is "mbr: the first FAT partition is the default" "$mbr" "" 10240 16384 P5
list_is "mbr: partition 5" "$mbr" 5 10240 16384 P5
list_is "mbr: partition 6" "$mbr" 6 28672 16384 P6
DOSDRIVE_X="$mbr" DOSDRIVE_X_PARTITION=1 expect "mbr: a Linux partition without FAT is refused" 1 \
    "DOSDRIVE_X=$mbr: partition 1 (type 83h) holds no FAT volume."$'\n' -- both "$VLST" 'X:\' /nopause
DOSDRIVE_X="$mbr" DOSDRIVE_X_PARTITION=7 expect "mbr: partition 7 does not exist" 1 \
    "DOSDRIVE_X=$mbr: partition 7 does not exist."$'\n' -- both "$VLST" 'X:\' /nopause

delete_in "mbr" "$mbr" 5 10240 16384 P5
list_is "mbr: partition 5 after the delete" "$mbr" 5 10240 16384 P5 deleted
delete_in "mbr" "$mbr" 6 28672 16384 P6
list_is "mbr: partition 6 after the delete" "$mbr" 6 28672 16384 P6 deleted

# ---------------------------------------------------------------- GPT
gpt="$WORK/gpt.img"
truncate -s 32M "$gpt"
sfdisk -q "$gpt" <<EOF || { echo "sfdisk failed"; exit 1; }
label: gpt
unit: sectors
start=2048, size=16384, type=$BASIC
start=18432, size=8192, type=$BASIC
EOF
make_volume "$gpt" 2048 8192 "-F 16 -s 1" G1
make_volume "$gpt" 18432 4096 "-F 12" G2
cp --sparse=always "$gpt" "$WORK/gpt-fresh.img"

list_is "gpt: the first basic-data partition is the default" "$gpt" "" 2048 16384 G1
list_is "gpt: partition 1" "$gpt" 1 2048 16384 G1
list_is "gpt: partition 2" "$gpt" 2 18432 8192 G2
DOSDRIVE_X="$gpt" DOSDRIVE_X_PARTITION=3 expect "gpt: partition 3 does not exist" 1 \
    "DOSDRIVE_X=$gpt: partition 3 does not exist."$'\n' -- both "$VLST" 'X:\' /nopause
delete_in "gpt" "$gpt" 2 18432 8192 G2
list_is "gpt: partition 2 after the delete" "$gpt" 2 18432 8192 G2 deleted
list_is "gpt: partition 1 untouched" "$gpt" 1 2048 16384 G1

# A damaged primary header: a byte of its revision field zeroed (the
# checksum fails), or its signature; the backup header at the disk's end
# serves, and the listing is the same.
for what in revision:10 signature:0; do
    damaged="$WORK/gpt-${what%%:*}.img"
    cp --sparse=always "$WORK/gpt-fresh.img" "$damaged"
    printf '\0' | dd of="$damaged" bs=1 seek=$((512 + ${what##*:})) conv=notrunc status=none
    list_is "gpt: damaged primary ${what%%:*}: the backup is used" "$damaged" 2 18432 8192 G2
done
# Both headers damaged: refused.
last=$(( $(stat -c %s "$damaged") / 512 - 1 ))
printf '\0' | dd of="$damaged" bs=1 seek=$((last * 512 + 10)) conv=notrunc status=none
DOSDRIVE_X="$damaged" expect "gpt: both headers damaged" 1 \
    "DOSDRIVE_X=$damaged: its GPT is damaged: the primary header: it has no signature; the backup header: its checksum is wrong."$'\n' \
    -- both "$VLST" 'X:\' /nopause

# ---------------------------------------------------------------- refusals
# The image ends inside partition 6; partition 5 is still usable.
cut="$WORK/cut.img"
cp --sparse=always "$WORK/mbr-fresh.img" "$cut"
truncate -s $((30000 * 512)) "$cut"
DOSDRIVE_X="$cut" DOSDRIVE_X_PARTITION=6 expect "a partition beyond the image's end is refused" 1 \
    "DOSDRIVE_X=$cut: partition 6 lies outside the image (it ends at sector 45056, the image has 30000 sectors of 512 bytes)."$'\n' \
    -- both "$VLST" 'X:\' /nopause
list_is "the partition inside a cut image is still the default" "$cut" "" 10240 16384 P5

# Primary partition 1 grown to 20000 sectors: it overlaps the extended
# partition and partition 5.
over="$WORK/over.img"
cp --sparse=always "$WORK/mbr-fresh.img" "$over"
printf '\x20\x4e\x00\x00' | dd of="$over" bs=1 seek=$((446 + 12)) conv=notrunc status=none
before=$(md5sum < "$over")
DOSDRIVE_X="$over" DOSDRIVE_X_PARTITION=5 expect "overlapping partitions are refused" 1 \
    "DOSDRIVE_X=$over: partition 5 overlaps partition 1."$'\n' -- both "$VLST" 'X:\' /nopause
printf 'y' | DOSDRIVE_X="$over" DOSDRIVE_X_PARTITION=5 "$VREM" 'X:\...*.TMP' > "$WORK/over.out" 2>&1
check "vrem on an overlapping partition ends with status 1" test $? -eq 1
check "vrem on an overlapping partition changes nothing" test "$(md5sum < "$over")" = "$before"
# The first FAT partition is the default even when it cannot be used: it is
# refused with its reason, never silently replaced by the next one.
DOSDRIVE_X="$over" expect "the default, an overlapping FAT partition, is refused" 1 \
    "DOSDRIVE_X=$over: partition 5 overlaps partition 1."$'\n' -- both "$VLST" 'X:\' /nopause
list_is "the partition that overlaps nothing, named" "$over" 6 28672 16384 P6

finish
