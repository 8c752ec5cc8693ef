#!/usr/bin/env bash
# Speed of the tools on FAT32 image drives against mtools on the same image.
#
#   bench/fat32_bench.sh [BUILD_DIR]     (default: build)
#
# Under a scratch directory (removed at the end) it makes:
# - a 2 GB sparse FAT32 image of 10,000 files in 100 directories, and times
#     vlst X:\... /full /nopause      against   mdir -/
#     vrem X:\... (answer y)          against   mdeltree of the 100 directories
#   (each delete on a fresh copy, copied outside the timing);
# - a 32 GB sparse FAT32 image of 4 KiB clusters (a 32 MB FAT) holding one
#   directory of 50 files, and times
#     vlst X:\ONE /nopause            against   mdir ::/ONE
# Each figure is the median of FAT32_BENCH_RUNS runs (default 5), the tools
# taking turns: wall, user and system seconds and peak memory, side by side,
# and the tool's over mtools' as ratios (below 1: the tool is faster).
# vrem's deletes include its flushes (fdatasync between its ordered groups
# and at its end, what makes them crash-safe); mdel and mdeltree flush
# nothing, and their writes reach the disk after their time is taken.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
runs=${FAT32_BENCH_RUNS:-5}
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1 TZ=UTC
for tool in mkfs.fat mcopy mdir mdeltree mmd fsck.fat /usr/bin/time; do
    command -v $tool >/dev/null || { echo "$tool is needed (dosfstools, mtools, time)" >&2; exit 1; }
done
[ -x "$build/vlst" ] && [ -x "$build/vrem" ] || { echo "no vlst/vrem in $build" >&2; exit 1; }
source "$here/median.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/fat32_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'y' > yes

# timed FILE COMMAND...: runs the command once (input from yes, output
# dropped) and appends "wall user system peak-KiB" to FILE; the wall time
# is taken to the microsecond, the others come from /usr/bin/time.
timed() {
    local file=$1 start end; shift
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$work/one.time" "$@" < yes > /dev/null 2> "$work/one.err"
    local status=$?
    end=$(date +%s%N)
    [ "$status" -eq 0 ] || { echo "$* ended with status $status" >&2; tail -2 "$work/one.err" >&2; exit 1; }
    printf '%s %s\n' "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }')" \
        "$(tail -1 "$work/one.time")" >> "$file"
}

echo "making the 2 GB FAT32 image (10,000 files in 100 directories)..."
make_source_tree
mkfs.fat -F 32 -C big.img $((2 * 1024 * 1024)) > /dev/null
mcopy -s -i big.img src/* ::/
fsck.fat -n -v big.img | grep -q '32 bit entries' || { echo "big.img is not FAT32" >&2; exit 1; }
dirs=()
for d in $(seq -w 1 100); do dirs+=("::/D$d"); done

# The drive is mapped in the script's environment (not through env(1)),
# so both sides are timed as one program each.
export DOSDRIVE_X="$work/big.img"
list_vlst=("$build/vlst" 'X:\...' /full /nopause)
list_mdir=(mdir -/ -i "$work/big.img" ::/)
# The listings agree on the file count before they are timed.
vfiles=$("${list_vlst[@]}" | grep -o -i 'F[0-9]*\.TXT' | wc -l)
mfiles=$("${list_mdir[@]}" | grep -c 'F[0-9]*  *TXT')
[ "$vfiles" = 10000 ] && [ "$mfiles" = 10000 ] ||
    bench_fail "the listings show $vfiles (vlst) and $mfiles (mdir) files"
for i in $(seq 1 "$runs"); do
    timed vlst_full.times "${list_vlst[@]}"
    timed mdir_full.times "${list_mdir[@]}"
done

export DOSDRIVE_X="$work/run.img"
del_vrem=("$build/vrem" 'X:\...')
del_mdeltree=(mdeltree -i "$work/run.img" "${dirs[@]}")
for i in $(seq 1 "$runs"); do
    for tool in vrem mdeltree; do
        # The copy reaches the disk before the timing: a flush in the timed
        # run would otherwise also write the copy out.
        cp --sparse=always big.img run.img && sync run.img
        if [ "$tool" = vrem ]; then timed vrem.times "${del_vrem[@]}"; else timed mdeltree.times "${del_mdeltree[@]}"; fi
        fsck.fat -n run.img > /dev/null || bench_fail "$tool left an unclean volume"
        left=$(mdir -/ -b -i run.img ::/ 2>/dev/null | grep -c 'TXT$')
        [ "$left" -eq 0 ] || bench_fail "$tool left $left files"
    done
done
rm -f run.img

echo "making the 32 GB sparse FAT32 image (4 KiB clusters, one directory of 50 files)..."
mkfs.fat -F 32 -s 8 -C huge.img $((32 * 1024 * 1024)) > /dev/null
mmd -i huge.img ::/ONE
mcopy -i huge.img src/D001/F0[0-4]?.TXT src/D001/F050.TXT ::/ONE/
export DOSDRIVE_X="$work/huge.img"
one_vlst=("$build/vlst" 'X:\ONE' /nopause)
one_mdir=(mdir -i "$work/huge.img" ::/ONE)
vfiles=$("${one_vlst[@]}" | grep -o -i 'F[0-9]*\.TXT' | wc -l)
mfiles=$("${one_mdir[@]}" | grep -c 'F[0-9]*  *TXT')
[ "$vfiles" = 50 ] && [ "$mfiles" = 50 ] || bench_fail "the listings show $vfiles (vlst) and $mfiles (mdir) files"
for i in $(seq 1 "$runs"); do
    timed vlst_one.times "${one_vlst[@]}"
    timed mdir_one.times "${one_mdir[@]}"
done

echo
echo "== vlst X:\\... /full /nopause vs mdir -/ (2 GB FAT32, 10,000 files)"
compare_times "vlst" vlst_full.times "mdir -/" mdir_full.times
echo
echo "== vrem X:\\... vs mdeltree (2 GB FAT32, 10,000 files in 100 directories)"
compare_times "vrem" vrem.times "mdeltree" mdeltree.times
echo
echo "== vlst X:\\ONE vs mdir (32 GB sparse FAT32, 4 KiB clusters, 50 files)"
compare_times "vlst" vlst_one.times "mdir" mdir_one.times
echo
echo "load: $(uptime)"
