#!/bin/bash
# Damaged volumes cost little and change nothing. An image cut short of the
# volume its boot sector describes is refused by vlst, vrem and topicin
# before anything is listed or changed (status 1, the image unchanged). On a
# sparse 130 GiB FAT32 image of 268 million clusters whose root, directory
# and file chains point at themselves, every tool ends with a read fault
# within a few MB of memory: a chain walk stops at the most clusters its
# object may have, not at the volume's cluster count.
# Sanitizer build: yes (damaged volumes and chains that point at themselves).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy mmd; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools)"; exit $SKIP; }
done
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "/usr/bin/time is needed (time)"; exit $SKIP; }
LIMIT_KB=64000  # a walk to the volume's cluster count takes over 1 GB here

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1
printf 'T000001\r\nA topic.\r\n' > NEW.HLP

# ---- truncated images
mkfs.fat -F 16 -C whole.img 20480 > /dev/null
printf 'kept\r\n' > kept.txt
mmd -i whole.img ::/SUB
mcopy -i whole.img kept.txt ::/KEPT.TXT
mcopy -i whole.img kept.txt ::/SUB/IN.TXT
printf 'T000002\r\nOld.\r\n' > old.hlp
mcopy -i whole.img old.hlp ::/DOSHELP.HLP
for size in 100K 200K $((20480 * 1024 - 1)); do
    cp whole.img cut.img
    truncate -s "$size" cut.img
    cp cut.img before.img
    held=$(stat -c %s cut.img)
    said="DOSDRIVE_D=$WORK/cut.img: the image is shorter than its volume: $held bytes held, 20971520 described by its boot sector (truncated?)."$'\n'
    export DOSDRIVE_D="$WORK/cut.img"
    expect "cut to $size: vlst refuses" 1 "$said" -- both "$VLST" 'D:\' /nopause
    expect "cut to $size: vrem refuses" 1 "$said" -- both "$VREM" 'D:\...' /verify=disabled
    expect "cut to $size: vrem /secure refuses" 1 "$said" -- both "$VREM" 'D:\KEPT.TXT' /secure /verify=disabled
    expect "cut to $size: topicin refuses" 1 "$said" -- both "$TOPICIN" 'C:\NEW.HLP' 'D:\' /W- /Q+
    check "cut to $size: the image is unchanged" cmp -s cut.img before.img
done
unset DOSDRIVE_D

# ---- looping chains on a sparse 130 GiB FAT32 volume of 512-byte clusters
# put FILE OFFSET BYTES VALUE: VALUE little-endian in BYTES bytes at OFFSET.
put() {
    local f=$1 at=$2 n=$3 v=$4 esc="" k
    for ((k = 0; k < n; k++)); do esc+=$(printf '\\%03o' $(( (v >> (8 * k)) & 255 ))); done
    printf "$esc" | dd of="$f" bs=1 seek="$at" conv=notrunc status=none
}
puts() { printf '%s' "$4" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
SPF=2129921 TOTAL=272629760  # sectors per FAT, sectors: 268,369,886 clusters
ROOT_AT=$(( (32 + 2 * SPF) * 512 ))
# fat IMAGE CLUSTER VALUE: the entry in both FATs.
fat() { local f; for f in $((32 * 512)) $(( (32 + SPF) * 512 )); do put "$1" $((f + 4 * $2)) 4 "$3"; done; }
# entry IMAGE INDEX NAME11 ATTR CLUSTER SIZE: an entry of the root cluster.
entry() {
    local at=$((ROOT_AT + 32 * $2))
    puts "$1" "$at" x "$3"; put "$1" $((at + 11)) 1 "$4"
    put "$1" $((at + 20)) 2 $(( $5 >> 16 )); put "$1" $((at + 26)) 2 $(( $5 & 65535 )); put "$1" $((at + 28)) 4 "$6"
}
img=$WORK/loops.img
truncate -s $((TOTAL * 512)) "$img"
put "$img" 0 3 $((0x9058EB)); puts "$img" 3 x "MSWIN4.1"
put "$img" 11 2 512; put "$img" 13 1 1; put "$img" 14 2 32; put "$img" 16 1 2
put "$img" 21 1 $((0xF8)); put "$img" 24 2 32; put "$img" 26 2 64
put "$img" 32 4 $TOTAL; put "$img" 36 4 $SPF; put "$img" 44 4 2; put "$img" 48 2 1; put "$img" 50 2 6
put "$img" 64 1 $((0x80)); put "$img" 66 1 $((0x29)); put "$img" 67 4 $((0x1234ABCD))
puts "$img" 71 x "NO NAME    FAT32   "; put "$img" 510 2 $((0xAA55))
# FSInfo with a free count, so that no listing scans the 1 GB FAT.
put "$img" 512 4 $((0x41615252)); put "$img" $((512 + 484)) 4 $((0x61417272))
put "$img" $((512 + 488)) 4 268369880; put "$img" $((512 + 492)) 4 6; put "$img" $((512 + 508)) 4 $((0xAA550000))
fat "$img" 0 $((0x0FFFFFF8)); fat "$img" 1 $((0x0FFFFFFF)); fat "$img" 2 $((0x0FFFFFFF))
fat "$img" 3 3; fat "$img" 4 4; fat "$img" 5 5
entry "$img" 0 "DIR        " 16 3 0
entry "$img" 1 "LOOP    DAT" 32 4 1000
entry "$img" 2 "DOSHELP HLP" 32 5 100
cp --sparse=always "$img" "$WORK/rootloop.img"
fat "$WORK/rootloop.img" 2 2
check "the crafted image is sparse (under 1 MB on disk)" test "$(du -k "$img" | cut -f1)" -lt 1024

# bounded NAME STATUS STDERR -- COMMAND...: the status, standard error, and
# a peak memory below LIMIT_KB (the time is shown, not judged).
bounded() {
    local name=$1 want_status=$2 want_err=$3; shift 4
    "$TIME" -f '%e %M' -o time.out "$@" > /dev/null 2> err.out < /dev/null
    local status=$?
    read -r secs kb < <(tail -n 1 time.out)
    echo "$name: ${secs} s, ${kb} KB"
    check "$name: status $want_status" test "$status" -eq "$want_status"
    check "$name: message" test "$(cat err.out)" = "$want_err"
    check "$name: peak memory under $LIMIT_KB KB" test "$kb" -lt "$LIMIT_KB"
}
export DOSDRIVE_D=$img
bounded "vlst of a directory whose chain loops" 2 'Unable to read directory D:\DIR: read fault' -- "$VLST" 'D:\DIR' /nopause
bounded "vrem of a file whose chain loops" 2 $'\nUnable to delete D:\\LOOP.DAT: read fault' -- "$VREM" 'D:\LOOP.DAT' /verify=disabled
bounded "vrem /secure of a file whose chain loops" 2 'Error overwriting file D:\LOOP.DAT: read fault' -- "$VREM" 'D:\LOOP.DAT' /secure=1 /verify=disabled
bounded "vrem of a directory whose chain loops" 2 'Unable to read directory D:\DIR: read fault' -- "$VREM" 'D:\DIR\...' /verify=disabled
bounded "topicin on a help file whose chain loops" 100 'Runtime error 100 reading D:\DOSHELP.HLP' -- "$TOPICIN" 'C:\NEW.HLP' 'D:\' /W- /Q+
export DOSDRIVE_D=$WORK/rootloop.img
bounded "vlst of a root whose chain loops" 2 'Unable to read directory D:\: read fault' -- "$VLST" 'D:\' /nopause
finish
