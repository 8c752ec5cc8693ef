#!/bin/bash
# The secure delete's overwrite against its peer doing the same work:
# vrem /secure=3 on 64 files of 1 MiB in a FAT16 image, against
# shred -n 3 --remove=unlink on the same 64 files in a host directory of the
# same filesystem. Both write three passes over every file and flush every
# pass of every file before the next (a pass that is not on the disk before
# the next one is written may never reach it), then delete the files.
# Medians of at least five runs, each on a fresh copy; printed side by side
# with the ratio vrem / shred (lower is better, the goal is 1.2 or below).
#
#   bash bench/secure_bench.sh [BUILD_DIR]      (default: build)
#
# SECURE_BENCH_RUNS (default 5) sets the number of runs, SECURE_BENCH_MB
# (default 64) the amount of file data in MiB (a multiple of 8).
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/median.sh"
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
VREM="$BUILD_DIR/vrem"
[ -x "$VREM" ] || { echo "no vrem in $BUILD_DIR"; exit 1; }
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy fsck.fat shred /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, coreutils, time)"; exit 1; }
done

RUNS=${SECURE_BENCH_RUNS:-5}
[ "$RUNS" -ge 5 ] || RUNS=5
MB=${SECURE_BENCH_MB:-64}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/securebench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# The files: 8 directories of MB/8 files of 1 MiB each, below DATA; the
# image twice the data's size, FAT16.
mkdir -p "$WORK/src/DATA"
head -c 1M /dev/urandom > "$WORK/one.bin"
for d in 1 2 3 4 5 6 7 8; do
    mkdir "$WORK/src/DATA/D$d"
    for f in $(seq 1 $((MB / 8))); do cp "$WORK/one.bin" "$WORK/src/DATA/D$d/F$f.BIN"; done
done
PRISTINE="$WORK/pristine.img"
mkfs.fat -F 16 -C "$PRISTINE" $((MB * 2 * 1024)) >/dev/null || exit 1
mcopy -s -i "$PRISTINE" "$WORK/src/DATA" ::/ || exit 1
echo "files: $MB of 1 MiB in 8 directories; image: $(du -h --apparent-size "$PRISTINE" | cut -f1) FAT16"
echo "filesystem of both: $(df -T "$WORK" | awk 'NR == 2 { print $2 }')"

IMG="$WORK/volume.img"
HOST="$WORK/host"
: > "$WORK/vrem.times"
: > "$WORK/shred.times"
expected=$'\n'"$MB files, 9 directories deleted."
for ((run = 1; run <= RUNS; run++)); do
    cp "$PRISTINE" "$IMG"
    rm -rf "$HOST"; cp -r "$WORK/src" "$HOST"
    sync
    DOSDRIVE_A="$IMG" /usr/bin/time -a -o "$WORK/vrem.times" -f '%e %U %S %M' \
        "$VREM" 'A:\DATA...' /secure=3 /verify=disabled > "$WORK/vrem.out" 2>&1 < /dev/null
    [ "$(cat "$WORK/vrem.out")" = "$expected" ] || { echo "vrem did not report the expected deletion:"; cat "$WORK/vrem.out"; exit 1; }
    fsck.fat -n "$IMG" > "$WORK/fsck.out" 2>&1 || bench_fail "fsck.fat finds the image vrem left damaged (run $run)" "$WORK/fsck.out"
    sync
    /usr/bin/time -a -o "$WORK/shred.times" -f '%e %U %S %M' \
        sh -c 'find "$1" -type f -exec shred -n 3 --remove=unlink {} + && rm -r "$1"' sh "$HOST/DATA" \
        > "$WORK/shred.out" 2>&1 < /dev/null || { echo "shred failed:"; cat "$WORK/shred.out"; exit 1; }
done
compare_times "vrem /secure=3 (FAT16 image)" "$WORK/vrem.times" "shred -n 3 --remove=unlink (host)" "$WORK/shred.times"
