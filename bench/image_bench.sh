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
# Every run is checked (its exit status, fsck.fat -n on the volume a delete
# left, and what it deleted): a failed run stops the benchmark with status 1
# before any figure is printed.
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
# NAME.us when the command succeeds (its standard error in NAME.err);
# returns the command's status.
timed() {
    local name=$1 start status; shift
    start=$(now); "$@" > /dev/null 2> "$name.err" < yes
    status=$?
    [ "$status" = 0 ] && echo $(( ($(now) - start) / 1000 )) >> "$name.us"
    return "$status"
}
# failed WHAT STATUS RUN [OUTPUT-FILE]: the command WHAT exited with STATUS.
failed() { bench_fail "$1 exited with status $2 (run $3)" "${4:-}"; }
# median_us NAME: the median of NAME.us.
median_us() { median "$1.us" 1; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

list_vlst() { DOSDRIVE_X="$work/pristine.img" "$1/vlst" 'X:\...' /full /nopause; }  # BUILD
list_mdir() { mdir -/ -i "$work/pristine.img" ::/; }
# A fresh copy of IMAGE as run.img, on the disk before the timing.
fresh() { cp "$1" run.img && sync run.img || bench_fail "could not copy $1 to run.img"; }
checked() {  # TOOL RUN: the volume the run left is clean
    fsck.fat -n run.img > fsck.out 2>&1 || bench_fail "$1 left an unclean volume (run $2)" fsck.out
}
# emptied DIR TOOL RUN: the run left nothing in the image's DIR (:: for the
# root).
emptied() {
    mdir -b -i run.img "$1" > left.out 2>&1 || bench_fail "mdir cannot read $1 after $2 (run $3)" left.out
    [ -s left.out ] && bench_fail "$2 left entries in $1 (run $3)" left.out
    return 0
}
tree_vrem() { DOSDRIVE_X="$work/run.img" "$1/vrem" 'X:\...' < yes > vrem.out 2>&1; }  # BUILD
# shellcheck disable=SC2086
tree_mdeltree() { mdeltree -i run.img $dirs; }
rm -f ./*.us
# tree_deleted TOOL RUN: vrem's report says it deleted the whole tree.
tree_deleted() {
    grep -q '^10000 files, 100 directories deleted' vrem.out ||
        bench_fail "$1 did not delete the 10,000 files and 100 directories (run $2)" vrem.out
}
for i in $(seq 1 "$runs"); do
    timed vlst list_vlst "$build" || failed "vlst X:\\... /full" $? "$i" vlst.err
    timed mdir list_mdir || failed "mdir -/" $? "$i" mdir.err
    fresh pristine.img
    timed vrem tree_vrem "$build" || failed "vrem X:\\..." $? "$i" vrem.out
    checked vrem "$i"
    tree_deleted vrem "$i"
    fresh pristine.img
    timed mdeltree tree_mdeltree || failed mdeltree $? "$i" mdeltree.err
    checked mdeltree "$i"
    emptied ::/ mdeltree "$i"
    if [ -n "$base" ]; then
        timed base_vlst list_vlst "$base" || failed "the base vlst X:\\... /full" $? "$i" base_vlst.err
        fresh pristine.img
        timed base_vrem tree_vrem "$base" || failed "the base vrem X:\\..." $? "$i" vrem.out
        checked "the base vrem" "$i"
        tree_deleted "the base vrem" "$i"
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
    # big_deleted TOOL RUN: vrem deleted the N files and BIG, which they left
    # empty: the root holds nothing.
    big_deleted() {
        grep -q "^$n files, 1 directories deleted" vrem.out ||
            bench_fail "$1 did not delete the $n files and BIG (run $2)" vrem.out
        emptied ::/ "$1" "$2"
    }
    for i in $(seq 1 "$runs"); do
        fresh big.img
        timed big_vrem big_vrem "$build" || failed "vrem X:\\BIG\\*.* ($n files)" $? "$i" vrem.out
        checked vrem "$i"
        big_deleted vrem "$i"
        fresh big.img
        timed big_mdel big_mdel || failed "mdel ($n files)" $? "$i" big_mdel.err
        checked mdel "$i"
        emptied ::/BIG mdel "$i"
        fresh big.img
        timed big_sync big_mdel_sync || failed "mdel + sync ($n files)" $? "$i" big_sync.err
        checked "mdel + sync" "$i"
        emptied ::/BIG "mdel + sync" "$i"
        if [ -n "$base" ]; then
            fresh big.img
            timed big_base big_vrem "$base" || failed "the base vrem X:\\BIG\\*.* ($n files)" $? "$i" vrem.out
            checked "the base vrem" "$i"
            big_deleted "the base vrem" "$i"
        fi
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
