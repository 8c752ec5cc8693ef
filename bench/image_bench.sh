#!/usr/bin/env bash
# Speed of the tools on an image drive against mtools on the same image.
#
#   bench/image_bench.sh [BUILD_DIR [BASE_BUILD_DIR]]     (default: build)
#
# With BASE_BUILD_DIR, that build's vlst and vrem run too, in the same
# turns, and the last lines give this build's times over the base's.
# Makes a FAT16 image of 10,000 files in 100 directories (under a scratch
# directory, removed at the end), then times, on identical copies:
#   vlst X:\... /full          against   mdir -/
#   vrem X:\... (answer y)     against   mdeltree of the 100 directories
# and, on images of N = 2,000, 8,000 and 20,000 files in one directory:
#   vrem X:\BIG\*.*           against   mdel ::/BIG/*
# and against mdel followed by a sync of the image (vrem has its changes on
# the disk when it ends; mdel leaves them in the page cache). Each figure is
# the median of IMAGE_BENCH_RUNS runs (default 5), each delete on a fresh
# copy made outside the timing, the tools taking turns; the ratios are the
# tool's time over mtools' (below 1: faster). The last line gives how the
# one-directory delete grows: time at 20,000 over time at 2,000 (10 is
# linear).
# vrem's deletes include its flushes (fdatasync between its ordered groups
# and at its end, what makes them crash-safe); mdel and mdeltree flush
# nothing, and their writes reach the disk after their time is taken.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
source "$here/median.sh"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1 TZ=UTC
for tool in mkfs.fat mcopy mdir mdeltree; do
    command -v $tool >/dev/null || { echo "$tool is needed (dosfstools, mtools)" >&2; exit 1; }
done
[ -x "$build/vlst" ] && [ -x "$build/vrem" ] || { echo "no vlst/vrem in $build" >&2; exit 1; }
base=""
if [ -n "${2:-}" ]; then
    base=$(cd "$2" && pwd) || exit 1
    [ -x "$base/vlst" ] && [ -x "$base/vrem" ] || { echo "no vlst/vrem in $base" >&2; exit 1; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/image_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

echo "making the image (10,000 files in 100 directories)..."
make_source_tree
mkfs.fat -F 16 -C pristine.img 65536 > /dev/null
mcopy -s -i pristine.img src/* ::/
dirs=$(for d in $(seq -w 1 100); do printf '::/D%s ' "$d"; done)
printf 'y' > yes

runs=${IMAGE_BENCH_RUNS:-5}
now() { date +%s%N; }
# timed NAME COMMAND...: one run's wall time, in microseconds, appended to
# NAME.us.
timed() {
    local name=$1 start; shift
    start=$(now); "$@" > /dev/null 2>&1 < yes
    echo $(( ($(now) - start) / 1000 )) >> "$name.us"
}
# median_us NAME: the median of NAME.us.
median_us() { median "$1.us" 1; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

list_vlst() { DOSDRIVE_X="$work/pristine.img" "$1/vlst" 'X:\...' /full /nopause; }  # BUILD
list_mdir() { mdir -/ -i "$work/pristine.img" ::/; }
# A fresh copy of IMAGE as run.img, on the disk before the timing.
fresh() { cp "$1" run.img && sync run.img; }
checked() {  # TOOL: the volume the run left is clean
    fsck.fat -n run.img > /dev/null || echo "warning: $1 left an unclean volume" >&2
}
tree_vrem() { DOSDRIVE_X="$work/run.img" "$1/vrem" 'X:\...' < yes > vrem.out 2>&1; }  # BUILD
# shellcheck disable=SC2086
tree_mdeltree() { mdeltree -i run.img $dirs; }
rm -f ./*.us
for i in $(seq 1 "$runs"); do
    timed vlst list_vlst "$build"
    timed mdir list_mdir
    fresh pristine.img && timed vrem tree_vrem "$build" && checked vrem
    grep -q '^10000 files, 100 directories deleted' vrem.out || echo "warning: vrem did not delete everything" >&2
    fresh pristine.img && timed mdeltree tree_mdeltree && checked mdeltree
    if [ -n "$base" ]; then
        timed base_vlst list_vlst "$base"
        fresh pristine.img && timed base_vrem tree_vrem "$base" && checked "base vrem"
    fi
done
t_vlst=$(median_us vlst); t_mdir=$(median_us mdir)
t_vrem=$(median_us vrem); t_mdel=$(median_us mdeltree)

printf '%-34s %12s %12s %8s\n' "median of $runs, 10,000 files" "tool" "mtools" "ratio"
printf '%-34s %12s %12s %8s\n' "vlst /full vs mdir -/" "$(ms "$t_vlst")" "$(ms "$t_mdir")" "$(ratio "$t_vlst" "$t_mdir")"
printf '%-34s %12s %12s %8s\n' "vrem X:\\... vs mdeltree" "$(ms "$t_vrem")" "$(ms "$t_mdel")" "$(ratio "$t_vrem" "$t_mdel")"

# Deleting every file of one large directory.
declare -A t_big t_base_big
for n in 2000 8000 20000; do
    rm -rf big && mkdir big
    (cd big && for i in $(seq 1 "$n"); do printf 'f%s\n' "$i" > "F$i.DAT"; done)
    rm -f big.img && mkfs.fat -F 16 -C big.img 65536 > /dev/null
    mmd -i big.img ::/BIG
    mcopy -i big.img big/* ::/BIG/
    big_vrem() { DOSDRIVE_X="$work/run.img" "$1/vrem" 'X:\BIG\*.*' < yes > vrem.out 2>&1; }  # BUILD
    big_mdel() { mdel -i run.img '::/BIG/*'; }
    big_mdel_sync() { mdel -i run.img '::/BIG/*' && sync run.img; }
    rm -f big_vrem.us big_mdel.us big_sync.us big_base.us
    for i in $(seq 1 "$runs"); do
        fresh big.img && timed big_vrem big_vrem "$build" && checked vrem
        grep -q "^$n files" vrem.out || echo "warning: vrem did not delete the $n files" >&2
        fresh big.img && timed big_mdel big_mdel && checked mdel
        fresh big.img && timed big_sync big_mdel_sync && checked mdel
        [ -n "$base" ] && fresh big.img && timed big_base big_vrem "$base" && checked "base vrem"
    done
    [ -n "$base" ] && t_base_big[$n]=$(median_us big_base)
    t_vrem_n=$(median_us big_vrem); t_mdel_n=$(median_us big_mdel); t_sync_n=$(median_us big_sync)
    t_big[$n]=$t_vrem_n
    printf '%-34s %12s %12s %8s\n' "vrem $n in one dir vs mdel" "$(ms "$t_vrem_n")" "$(ms "$t_mdel_n")" \
        "$(ratio "$t_vrem_n" "$t_mdel_n")"
    printf '%-34s %12s %12s %8s\n' "vrem $n in one dir vs mdel + sync" "$(ms "$t_vrem_n")" "$(ms "$t_sync_n")" \
        "$(ratio "$t_vrem_n" "$t_sync_n")"
done
printf '%-34s %12s\n' "growth 20,000 / 2,000 (vrem)" "$(ratio "${t_big[20000]}" "${t_big[2000]}")"
if [ -n "$base" ]; then
    printf '%-34s %12s %12s %8s\n' "this build over the base" "this" "base" "ratio"
    printf '%-34s %12s %12s %8s\n' "vlst /full, 10,000 files" "$(ms "$t_vlst")" "$(ms "$(median_us base_vlst)")" \
        "$(ratio "$t_vlst" "$(median_us base_vlst)")"
    printf '%-34s %12s %12s %8s\n' "vrem X:\\..., 10,000 files" "$(ms "$t_vrem")" "$(ms "$(median_us base_vrem)")" \
        "$(ratio "$t_vrem" "$(median_us base_vrem)")"
    for n in 2000 8000 20000; do
        printf '%-34s %12s %12s %8s\n' "vrem $n in one dir" "$(ms "${t_big[$n]}")" "$(ms "${t_base_big[$n]}")" \
            "$(ratio "${t_big[$n]}" "${t_base_big[$n]}")"
    done
fi
