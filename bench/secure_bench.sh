#!/bin/bash
# The secure delete's overwrite: vrem /secure=3 on 64 MiB of files in a FAT16
# image, against dd writing the same 3 x 64 MiB into a file of the same
# filesystem with a flush after each pass -- the physical limit of three
# flushed passes. Printed as a ratio of wall times (vrem / dd; lower is
# better, the goal is 1.5 or below).
#
#   bash bench/secure_bench.sh [BUILD_DIR]      (default: build)
#
# SECURE_BENCH_MB (default 64) sets the amount of file data, in MiB (a
# multiple of 8).
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
VREM="$BUILD_DIR/vrem"
[ -x "$VREM" ] || { echo "no vrem in $BUILD_DIR"; exit 1; }
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy dd; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, coreutils)"; exit 1; }
done

MB=${SECURE_BENCH_MB:-64}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/securebench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The image: twice the data's size, FAT16; the data as 8 directories of
# files of 1 MiB each, below DATA.
IMG="$WORK/volume.img"
mkfs.fat -F 16 -C "$IMG" $((MB * 2 * 1024)) >/dev/null || exit 1
mkdir -p "$WORK/src/DATA"
head -c 1M /dev/urandom > "$WORK/one.bin"
for d in 1 2 3 4 5 6 7 8; do
    mkdir "$WORK/src/DATA/D$d"
    for f in $(seq 1 $((MB / 8))); do cp "$WORK/one.bin" "$WORK/src/DATA/D$d/F$f.BIN"; done
done
mcopy -s -i "$IMG" "$WORK/src/DATA" ::/ || exit 1
rm -rf "$WORK/src"
echo "image: $(du -h --apparent-size "$IMG" | cut -f1) FAT16, $MB MiB in $((MB)) files of 1 MiB in 8 directories"

# The reference: a file of the same size in the same filesystem, written
# three times over with a flush after each pass.
head -c "${MB}M" /dev/zero > "$WORK/target.bin"
sync

timed() {  # prints the wall seconds of the command; its output goes to $1
    local out=$1; shift
    local TIMEFORMAT='%R'
    { time "$@" >"$out" </dev/null 2>&1; } 2>&1
}
run_vrem() { DOSDRIVE_A="$IMG" "$VREM" 'A:\DATA...' /secure=3 /verify=disabled; }
run_dd() {
    local pass
    for pass in 1 2 3; do
        dd if=/dev/zero of="$WORK/target.bin" bs=1M count="$MB" conv=notrunc,fdatasync status=none || return 1
    done
}

vrem_wall=$(timed "$WORK/vrem.out" run_vrem)
sync
dd_wall=$(timed "$WORK/dd.out" run_dd)

out=$(cat "$WORK/vrem.out")
echo "vrem: ${out//$'\n'/ }"
expected=$'\n'"$MB files, 9 directories deleted."
[ "$out" = "$expected" ] || { echo "vrem did not report the expected deletion"; exit 1; }
fsck.fat -n "$IMG" >/dev/null 2>&1 || echo "warning: fsck.fat finds the image damaged"

awk -v v="$vrem_wall" -v d="$dd_wall" -v mb="$MB" 'BEGIN {
    printf "vrem /secure=3:            %7.2f s  (%.0f MiB/s of passes)\n", v, 3 * mb / v
    printf "dd, 3 flushed passes:      %7.2f s  (%.0f MiB/s)\n", d, 3 * mb / d
    printf "ratio vrem / dd:           %7.2f  (goal 1.5 or below)\n", v / d
}'
