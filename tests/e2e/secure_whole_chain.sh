#!/bin/bash
# /secure wipes what the volume holds for a file: every cluster of its chain
# as the FAT gives it, also when the chain is longer than the file's size
# (three clusters, size 100: what a crash while the file grew may leave), on
# any drive letter from A to Z. Afterwards no byte of the secret is left in
# the image, and fsck.fat finds the volume clean.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat fsck.fat mcopy mshowfat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools)"; exit $SKIP; }
done
make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# A FAT16 image of 2048-byte clusters holding NAME: three clusters of secret
# lines, with the entry's size set to 100 (its chain left as it is).
long_chain_image() {  # IMAGE NAME11 DOSNAME
    local img=$1
    rm -f "$img"
    mkfs.fat -F 16 -s 4 -C "$img" 20480 > /dev/null
    for ((i = 0; i < 360; i++)); do printf 'SECRET LINE %04d\n' "$i"; done | head -c 6144 > secret.txt
    mcopy -i "$img" secret.txt "::/$3"
    local range
    range=$(mshowfat -i "$img" "::/$3" | sed -n 's/.*<\([0-9]*\)-\([0-9]*\)>.*/\1 \2/p')
    check "$3: a chain of three clusters" test $(( ${range#* } - ${range% *} )) -eq 2
    local at
    at=$(grep -obUa "$2" "$img" | head -n 1 | cut -d: -f1)
    printf '\144\0\0\0' | dd of="$img" bs=1 seek=$((at + 28)) conv=notrunc status=none
    check "$3: its size is now 100" test "$(mdir -i "$img" "::/$3" | grep -c 'TXT *100 ')" -eq 1
}

for letter in A M N Q Z; do
    img=$WORK/$letter.img
    long_chain_image "$img" "SECRET  TXT" SECRET.TXT
    export "DOSDRIVE_$letter=$img"
    expect "drive $letter: /secure deletes the file" 0 $'\n1 files, 0 directories deleted.\n' -- \
        both "$VREM" "$letter:\\SECRET.TXT" /secure /verify=disabled
    check "drive $letter: no secret line is left in the image" test "$(grep -ac 'SECRET LINE' "$img")" -eq 0
    check "drive $letter: all three clusters hold F6h" test "$(tr -cd '\366' < "$img" | wc -c)" -ge 6144
    fsck.fat -n "$img" > fsck.out 2>&1
    check "drive $letter: fsck.fat finds the volume clean" test $? -eq 0
    unset "DOSDRIVE_$letter"
done

# /secure=3 too: random, random, F6h over the whole chain.
img=$WORK/three.img
long_chain_image "$img" "SECRET  TXT" SECRET.TXT
export DOSDRIVE_Q=$img
expect "/secure=3 deletes the file" 0 $'\n1 files, 0 directories deleted.\n' -- \
    both "$VREM" 'Q:\SECRET.TXT' /secure=3 /verify=disabled
check "/secure=3: no secret line is left in the image" test "$(grep -ac 'SECRET LINE' "$img")" -eq 0
finish
