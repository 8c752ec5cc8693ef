#!/bin/bash
# A crafted image whose subdirectory's cluster chain runs through every
# cluster of the volume (no loop, no end before the last cluster): vlst,
# vrem and topicin report a damaged directory and end nonzero, with memory
# bounded (a directory is read only up to 65,536 entries), on volumes of
# 512- and 4096-byte sectors.
# Sanitizer build: yes (a crafted chain through the whole volume).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mmd mshowfat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools)"; exit $SKIP; }
done
TIME=/usr/bin/time
[ -x "$TIME" ] || { echo "/usr/bin/time is needed (time)"; exit $SKIP; }
LIMIT_KB=200000  # far below cluster size x chain length, above any sanitizer's overhead

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1
le16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u8() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

# Links every cluster from DIR's first one to the last into DIR's chain, in
# every FAT copy.
crafted() {  # IMAGE SECTOR_BYTES
    local img=$1 bps=$2
    rm -f "$img"
    mkfs.fat -F 16 -S "$bps" -s 1 -C "$img" $(( bps == 512 ? 30000 : 40000 )) > /dev/null || return 1
    mmd -i "$img" ::/DIR || return 1
    local first reserved fats spf total root clusters
    first=$(mshowfat -i "$img" ::/DIR | sed 's/.*<\([0-9]*\)[->].*/\1/')
    reserved=$(le16 "$img" 14); fats=$(u8 "$img" 16); spf=$(le16 "$img" 22)
    total=$(le16 "$img" 19); [ "$total" -eq 0 ] && total=$(le32 "$img" 32)
    root=$(( $(le16 "$img" 17) * 32 / bps ))
    clusters=$(( total - reserved - fats * spf - root ))  # one sector per cluster
    local last=$(( clusters + 1 ))
    awk -v first="$first" -v last="$last" 'BEGIN {
        for (c = first; c <= last; c++) {
            v = c < last ? c + 1 : 65535
            printf "\\x%02x\\x%02x", v % 256, int(v / 256)
        }
    }' > chain.esc
    printf '%b' "$(cat chain.esc)" > chain.bin
    for ((k = 0; k < fats; k++)); do
        dd if=chain.bin of="$img" bs=1 seek=$(( (reserved + k * spf) * bps + 2 * first )) conv=notrunc status=none
    done
    echo "$clusters"
}

for bps in 512 4096; do
    img="$WORK/chain$bps.img"
    clusters=$(crafted "$img" "$bps")
    check "$bps-byte sectors: image crafted" test -n "$clusters"
    echo "$bps-byte sectors: DIR's chain runs through $clusters clusters"
    export DOSDRIVE_X="$img"
    for tool in vlst vrem topicin; do
        case $tool in
            vlst) cmd=("$VLST" 'X:\DIR' /nopause) ;;
            vrem) cmd=("$VREM" 'X:\DIR\...' /verify=disabled) ;;
            topicin) printf 'T000001\r\nA topic.\r\n' > NEW.HLP; cmd=("$TOPICIN" new 'X:\DIR' /W- /Q+) ;;
        esac
        "$TIME" -f '%M' -o rss.txt timeout 60 "${cmd[@]}" > out.txt 2>&1
        status=$?
        rss=$(tail -1 rss.txt)
        check "$bps-byte sectors, $tool: nonzero status ($status)" test "$status" -ne 0 -a "$status" -ne 124
        # vlst and vrem name the DOS error; topicin ends with it as a
        # failed file operation (a read fault is not a missing file).
        case $tool in
            topicin) want='^Runtime error 100 opening X:\\DIR\\DOSHELP\.HLP$' ;;
            *) want='^Unable to read directory X:\\DIR: read fault$' ;;
        esac
        check "$bps-byte sectors, $tool: the damaged directory is reported" grep -q -e "$want" out.txt
        check "$bps-byte sectors, $tool: memory bounded (${rss} KB)" test "${rss:-999999999}" -lt "$LIMIT_KB"
        grep -q -e "$want" out.txt || cat out.txt
    done
    unset DOSDRIVE_X
done

finish
