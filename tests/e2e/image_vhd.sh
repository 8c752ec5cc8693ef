#!/bin/bash
# Image drives in VHD containers: a raw partitioned disk made with sfdisk,
# mkfs.fat and mcopy, converted by qemu-img into a fixed and a dynamic VHD.
# vlst lists each as it lists the raw disk; vrem, vrem /secure and topicin
# change each as they change a copy of the raw disk; afterwards qemu-img
# converts each back into a raw disk whose volume fsck.fat finds clean and
# whose files mtools copies out equal to the raw copy's. The /secure run
# leaves no byte of the secret in the VHD file; topicin's new file makes the
# dynamic VHD allocate blocks. Other containers, and damaged or hostile VHDs,
# are refused with the reason.
# Sanitizer build: yes (VHD containers, damaged and hostile ones).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in qemu-img sfdisk mkfs.fat mcopy fsck.fat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (qemu-utils, fdisk, dosfstools, mtools)"; exit $SKIP; }
done

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1
START=2048           # the partition's first sector
OFFSET=$((START * 512))

# ---------------------------------------------------------------- fixtures
truncate -s 24M raw.img
sfdisk -q raw.img <<EOF || { echo "sfdisk failed"; exit 1; }
label: dos
unit: sectors
start=$START, size=40960, type=6
EOF
mkfs.fat -F 16 --offset=$START raw.img 20480 > /dev/null 2>&1 || { echo "mkfs.fat failed"; exit 1; }
mkdir -p src/TMP/OLD src/DOCS
printf 'keep me\r\n' > src/README.TXT
awk 'BEGIN { for (i = 0; i < 3000; i++) printf "page %d of the document\r\n", i }' > src/DOCS/MANUAL.TXT
for i in 1 2 3; do printf 'scratch %d\r\n' "$i" > "src/TMP/T$i.TMP"; done
printf 'old\r\n' > src/TMP/OLD/X.TMP
awk 'BEGIN { for (i = 0; i < 400; i++) printf "QvQsecretQvQ-%04d ", i }' > src/SECRET.DAT
# A help file large enough that topicin's new one needs more blocks.
awk 'BEGIN { printf "@ help\r\n"; for (i = 0; i < 20000; i++) printf "T%06d   Topic %d of a large help file.\r\n         More of topic %d.\r\n", i, i, i }' > src/DOSHELP.HLP
mcopy -s -i "raw.img@@$OFFSET" src/README.TXT src/DOCS src/TMP src/SECRET.DAT src/DOSHELP.HLP ::/ || { echo "mcopy failed"; exit 1; }
printf 'T000100\r\nReplaced.\r\n\r\nZZZ\r\nThe last topic.\r\n' > NEW.HLP
for kind in fixed dynamic; do
    qemu-img convert -f raw -O vpc -o subformat=$kind raw.img $kind.vhd || { echo "qemu-img failed"; exit 1; }
done
check "the dynamic VHD is smaller than the raw disk" test "$(stat -c %s dynamic.vhd)" -lt "$(stat -c %s raw.img)"
marker() { grep -c -a -o 'QvQsecretQvQ' "$1"; }

# ---------------------------------------------------------------- listing
DOSDRIVE_D="$WORK/raw.img" "$VLST" 'D:\...' /full /nopause > raw.lst 2>&1
check "raw: vlst lists the tree" grep -q '^manual.txt  *[0-9,]* ' raw.lst
for kind in fixed dynamic; do
    DOSDRIVE_D="$WORK/$kind.vhd" "$VLST" 'D:\...' /full /nopause > $kind.lst 2>&1
    same_text "$kind: vlst lists as on the raw disk" raw.lst $kind.lst
done

# ---------------------------------------------------------------- changes
# The same commands on a copy of the raw disk and on each VHD: the same
# output and status, and the same files afterwards.
cp raw.img ref.img
changes() {  # DRIVE_FILE LABEL
    local f=$1 label=$2
    DOSDRIVE_D="$f" "$VREM" 'D:\TMP...' /verify=disabled > "$label.vrem" 2>&1
    echo "status $?" >> "$label.vrem"
    DOSDRIVE_D="$f" "$VREM" 'D:\SECRET.DAT' /secure=2 /verify=disabled > "$label.secure" 2>&1
    echo "status $?" >> "$label.secure"
    DOSDRIVE_C="$WORK" DOSDRIVE_D="$f" "$TOPICIN" NEW 'D:\' /Q+ /W- > "$label.topicin" 2>&1
    echo "status $?" >> "$label.topicin"
}
changes "$WORK/ref.img" ref
check "raw: vrem deleted the tree" grep -q '^4 files, 2 directories deleted\.$' ref.vrem
check "raw: topicin succeeded" grep -q '^status 0$' ref.topicin
mkdir ref.out
mcopy -s -n -i "ref.img@@$OFFSET" ::/ ref.out/ 2>/dev/null
check "raw: DOSHELP.BAK is the old help file" cmp -s ref.out/DOSHELP.BAK src/DOSHELP.HLP
for kind in fixed dynamic; do
    size_before=$(stat -c %s $kind.vhd)
    check "$kind: the secret is in the VHD file" test "$(marker $kind.vhd)" -gt 0
    changes "$WORK/$kind.vhd" $kind
    for step in vrem secure topicin; do
        check "$kind: $step as on the raw disk" cmp -s ref.$step $kind.$step
    done
    check "$kind: no byte of the secret is left in the VHD file" test "$(marker $kind.vhd)" = 0
    if [ $kind = fixed ]; then
        check "fixed: the file keeps its size" test "$(stat -c %s $kind.vhd)" = "$size_before"
    else
        check "dynamic: the new file allocated blocks" test "$(stat -c %s $kind.vhd)" -gt "$size_before"
    fi
    # qemu-img reads the result without a complaint, and so does fsck.fat.
    qemu-img convert -f vpc -O raw $kind.vhd $kind.raw 2> $kind.qemu
    check "$kind: qemu-img converts it without a word" test $? = 0 -a ! -s $kind.qemu
    dd if=$kind.raw of=$kind.part bs=512 skip=$START count=40960 status=none
    fsck.fat -n $kind.part > $kind.fsck 2>&1
    check "$kind: fsck.fat finds the volume clean" test $? = 0
    mkdir $kind.out
    mcopy -s -n -i "$kind.raw@@$OFFSET" ::/ $kind.out/ 2>/dev/null
    check "$kind: the files are the raw copy's" diff -r ref.out $kind.out
done

# ---------------------------------------------------------------- locks and permissions
# An image without the owner's write bit is read-only, and one another
# program holds is refused: the same on the VHDs as on the raw disk.
guarded() {  # FILE LABEL
    chmod u-w "$1"
    DOSDRIVE_D="$1" "$VREM" 'D:\README.TXT' /verify=disabled > "$2.ro" 2>&1
    echo "status $?" >> "$2.ro"
    chmod u+w "$1"
    flock -x "$1" env DOSDRIVE_D="$1" "$VREM" 'D:\README.TXT' /verify=disabled > "$2.locked" 2>&1
    echo "status $?" >> "$2.locked"
}
cp raw.img guard.img
guarded "$WORK/guard.img" raw
check "raw: a read-only image refuses the delete" grep -q 'access denied' raw.ro
check "raw: a locked image is refused" grep -q 'sharing violation' raw.locked
for kind in fixed dynamic; do
    qemu-img convert -f raw -O vpc -o subformat=$kind raw.img guard.vhd
    guarded "$WORK/guard.vhd" $kind
    sed -i "s|guard.vhd|guard.img|g" $kind.ro $kind.locked
    check "$kind: read-only as the raw disk is" cmp -s raw.ro $kind.ro
    check "$kind: locked as the raw disk is" cmp -s raw.locked $kind.locked
done

# ---------------------------------------------------------------- refusals
for format in qcow2 vmdk vdi; do
    qemu-img convert -f raw -O $format raw.img disk.$format
    name=$format; [ $format = vmdk ] && name=VMDK; [ $format = vdi ] && name=VDI
    DOSDRIVE_D="$WORK/disk.$format" expect "$format is refused" 1 \
        "DOSDRIVE_D=$WORK/disk.$format: a $name image, which drives do not read: qemu-img convert -O raw makes a raw image of it."$'\n' \
        -- both "$VLST" 'D:\' /nopause
done

put_be32() {  # FILE AT VALUE
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($3 >> 24 & 255)) $(($3 >> 16 & 255)) $(($3 >> 8 & 255)) $(($3 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
get_be32() { od -An -v -tu1 -j "$2" -N 4 "$1" | awk '{ printf "%.0f", ((($1 * 256) + $2) * 256 + $3) * 256 + $4 }'; }
# Sets the checksum at FIELD of the SIZE bytes at AT: the one's complement of their byte sum.
reseal() {  # FILE AT SIZE FIELD
    put_be32 "$1" $(($2 + $4)) 0
    put_be32 "$1" $(($2 + $4)) "$(od -An -v -tu1 -j "$2" -N "$3" "$1" |
        awk '{ for (i = 1; i <= NF; i++) s += $i } END { printf "%.0f", 4294967295 - s % 4294967296 }')"
}
fresh() { qemu-img convert -f raw -O vpc -o subformat=dynamic raw.img bad.vhd; END=$(($(stat -c %s bad.vhd) - 512)); }
TABLE=$(get_be32 dynamic.vhd $((512 + 20)))   # the low half of the block table's offset
refused() {  # NAME REASON
    DOSDRIVE_D="$WORK/bad.vhd" expect "$1" 1 "DOSDRIVE_D=$WORK/bad.vhd: $2."$'\n' -- both "$VLST" 'D:\' /nopause
}

fresh
put_be32 bad.vhd $TABLE $((END / 512 + 1))
refused "a block table entry past the end of the file" "its VHD block table points outside the file (block 0)"

fresh
second=$(od -An -v -tu4 --endian=big -j "$TABLE" -N 40 bad.vhd | tr ' ' '\n' | grep -v '^$' | grep -n -v '^4294967295$' | sed -n 2p)
first=$(get_be32 bad.vhd "$TABLE")
put_be32 bad.vhd $((TABLE + 4 * (${second%%:*} - 1))) "$first"
refused "two block table entries at one block" \
    "two entries of its VHD block table point at one block (blocks 0 and $((${second%%:*} - 1)))"

fresh
put_be32 bad.vhd 100 1
put_be32 bad.vhd $((END + 100)) 1
refused "both footers fail their checksum" "its VHD footer fails its checksum, and so does its copy at the start"

fresh
put_be32 bad.vhd $((END + 100)) 1
DOSDRIVE_D="$WORK/bad.vhd" "$VLST" 'D:\...' /full /nopause > bad.lst 2>&1
check "the copy at the start stands in for a damaged footer at the end" cmp -s raw.lst bad.lst

# A differencing VHD: its footers say so, its header names the parent.
fresh
for at in 0 $END; do put_be32 bad.vhd $((at + 60)) 4; reseal bad.vhd $at 512 64; done
printf '\0B\0A\0S\0E\0.\0V\0H\0D' | dd of=bad.vhd bs=1 seek=$((512 + 64)) conv=notrunc status=none
reseal bad.vhd 512 1024 36
refused "a differencing VHD names its parent" \
    'a differencing VHD, whose disk is completed by its parent image "BASE.VHD": qemu-img convert -O raw makes a raw image of the two'

# A block table of 2^32 entries of one sector each, over a disk of 2000 GiB:
# refused at once, in little memory.
fresh
put_be32 bad.vhd $((512 + 28)) 4294967295
put_be32 bad.vhd $((512 + 32)) 512
for at in 0 $END; do put_be32 bad.vhd $((at + 48)) 500; put_be32 bad.vhd $((at + 52)) 0; reseal bad.vhd $at 512 64; done
reseal bad.vhd 512 1024 36
limit=()
grep -q '^SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null || limit=(prlimit --as=268435456 --)
DOSDRIVE_D="$WORK/bad.vhd" expect "a block table of 2^32 entries" 1 \
    "DOSDRIVE_D=$WORK/bad.vhd: its VHD block table is too large (4194304000 entries)."$'\n' \
    -- both timeout 10 "${limit[@]}" "$VLST" 'D:\' /nopause

finish
