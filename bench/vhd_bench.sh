#!/usr/bin/env bash
# Speed of the tools on a dynamic VHD against the same volume as a raw image.
#
#   bench/vhd_bench.sh [BUILD_DIR] [RUNS]     (defaults: build, 11)
#
# Makes a FAT16 image of 10,000 files in 100 directories (under a scratch
# directory, removed at the end) and a dynamic VHD of it (qemu-img convert
# -O vpc -o subformat=dynamic), then times on each, RUNS times:
#   vlst X:\... /full /nopause
#   vrem X:\... (answer y), on a fresh copy each run, copied and synced
#   outside the timing
# and prints the medians (wall, user, system seconds, peak memory) side by
# side with the ratio VHD over raw (1.00: the same).
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
runs=${2:-11}
source "$here/median.sh"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1 TZ=UTC
for tool in mkfs.fat mcopy qemu-img /usr/bin/time; do
    command -v $tool >/dev/null || { echo "$tool is needed (dosfstools, mtools, qemu-utils, time)" >&2; exit 1; }
done
[ -x "$build/vlst" ] && [ -x "$build/vrem" ] || { echo "no vlst/vrem in $build" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vhd_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

echo "making the images (10,000 files in 100 directories)..."
make_source_tree
mkfs.fat -F 16 -C pristine.img 65536 > /dev/null
mcopy -s -i pristine.img src/* ::/
qemu-img convert -f raw -O vpc -o subformat=dynamic pristine.img pristine.vhd
printf 'y' > yes

# timed TIMES_FILE OUTPUT_FILE COMMAND...: runs COMMAND with its output in
# OUTPUT_FILE and appends "wall user system peak-KiB" of the run to
# TIMES_FILE (seconds to the millisecond from bash's time; the peak from
# /usr/bin/time).
timed() {
    local times=$1 output=$2 t; shift 2
    local TIMEFORMAT='%3R %3U %3S'
    t=$( { time /usr/bin/time -f '%M' -o "$work/peak" "$@" > "$output" 2>&1; } 2>&1 ) ||
        bench_fail "$1 exited with status $? (run $i)" "$output"
    echo "$t $(tail -n 1 "$work/peak")" >> "$times"
}
# The two kinds take turns, so a busy moment of the machine falls on both.
for i in $(seq 1 "$runs"); do
    for kind in img vhd; do
        DOSDRIVE_X="$work/pristine.$kind" timed "vlst.$kind" "list.$kind" "$build/vlst" 'X:\...' /full /nopause
    done
done
cmp -s list.img list.vhd || bench_fail "the listings differ"
grep -q '^Grand total of 101 directories, 10100 files' list.img || bench_fail "the listing is not the whole tree"
for i in $(seq 1 "$runs"); do
    for kind in img vhd; do
        cp pristine.$kind run.$kind && sync run.$kind
        DOSDRIVE_X="$work/run.$kind" timed "vrem.$kind" vrem.out "$build/vrem" 'X:\...' < yes
        grep -q '^10000 files, 100 directories deleted' vrem.out || bench_fail "vrem on .$kind did not delete everything"
    done
done
echo "vlst X:\\... /full (10,000 files)"
compare_times "dynamic VHD" vlst.vhd "raw image" vlst.img
echo
echo "vrem X:\\... (10,000 files, 100 directories)"
compare_times "dynamic VHD" vrem.vhd "raw image" vrem.img
