#!/usr/bin/env bash
# Speed of the tools on an image drive against mtools on the same image.
#
#   bench/image_bench.sh [BUILD_DIR]     (default: build)
#
# Makes a FAT16 image of 10,000 files in 100 directories (under a scratch
# directory, removed at the end), then times, on identical copies:
#   vlst X:\... /full          against   mdir -/
#   vrem X:\... (answer y)     against   mdeltree of the 100 directories
# and, on images of N = 2,000, 8,000 and 20,000 files in one directory:
#   vrem X:\BIG\*.*           against   mdel ::/BIG/*
# Each figure is the best of 5 runs (listing) or of 3 fresh copies (delete);
# the ratios are the tool's time over mtools' (below 1: faster). The last
# line gives how the one-directory delete grows: time at 20,000 over time at
# 2,000 (10 is linear).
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

work=$(mktemp -d "${TMPDIR:-/tmp}/image_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

echo "making the image (10,000 files in 100 directories)..."
make_source_tree
mkfs.fat -F 16 -C pristine.img 65536 > /dev/null
mcopy -s -i pristine.img src/* ::/
dirs=$(for d in $(seq -w 1 100); do printf '::/D%s ' "$d"; done)
printf 'y' > yes

now() { date +%s%N; }
# best N COMMAND...: the shortest wall time of N runs, in milliseconds.
best() {
    local n=$1 i start t min=""; shift
    for i in $(seq 1 "$n"); do
        start=$(now); "$@" > /dev/null 2>&1 < yes; t=$(( ($(now) - start) / 1000 ))
        if [ -z "$min" ] || [ "$t" -lt "$min" ]; then min=$t; fi
    done
    echo "$min"
}
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

list_vlst() { DOSDRIVE_X="$work/pristine.img" "$build/vlst" 'X:\...' /full /nopause; }
list_mdir() { mdir -/ -i "$work/pristine.img" ::/; }
t_vlst=$(best 5 list_vlst)
t_mdir=$(best 5 list_mdir)

# Deletion: a fresh copy per run, copied outside the timing.
delete_best() {  # vrem|mdeltree
    local i start t min=""
    for i in 1 2 3; do
        cp pristine.img run.img && sync run.img  # on the disk before the timing
        start=$(now)
        if [ "$1" = vrem ]; then
            DOSDRIVE_X="$work/run.img" "$build/vrem" 'X:\...' < yes > vrem.out 2>&1
        else
            # shellcheck disable=SC2086
            mdeltree -i run.img $dirs > /dev/null 2>&1
        fi
        t=$(( ($(now) - start) / 1000 ))
        if [ -z "$min" ] || [ "$t" -lt "$min" ]; then min=$t; fi
        fsck.fat -n run.img > /dev/null || echo "warning: $1 left an unclean volume" >&2
    done
    echo "$min"
}
t_vrem=$(delete_best vrem)
grep -q '^10000 files, 100 directories deleted' vrem.out || echo "warning: vrem did not delete everything" >&2
t_mdel=$(delete_best mdeltree)

printf '%-34s %12s %12s %8s\n' "operation (10,000 files)" "tool" "mtools" "ratio"
printf '%-34s %12s %12s %8s\n' "vlst /full vs mdir -/" "$(ms "$t_vlst")" "$(ms "$t_mdir")" "$(ratio "$t_vlst" "$t_mdir")"
printf '%-34s %12s %12s %8s\n' "vrem X:\\... vs mdeltree" "$(ms "$t_vrem")" "$(ms "$t_mdel")" "$(ratio "$t_vrem" "$t_mdel")"

# Deleting every file of one large directory.
declare -A t_big
for n in 2000 8000 20000; do
    rm -rf big && mkdir big
    (cd big && for i in $(seq 1 "$n"); do printf 'f%s\n' "$i" > "F$i.DAT"; done)
    rm -f big.img && mkfs.fat -F 16 -C big.img 65536 > /dev/null
    mmd -i big.img ::/BIG
    mcopy -i big.img big/* ::/BIG/
    one_best() {  # vrem|mdel
        local i start t min=""
        for i in 1 2 3; do
            cp big.img run.img && sync run.img
            start=$(now)
            if [ "$1" = vrem ]; then
                DOSDRIVE_X="$work/run.img" "$build/vrem" 'X:\BIG\*.*' < yes > vrem.out 2>&1
            else
                mdel -i run.img '::/BIG/*' > /dev/null 2>&1
            fi
            t=$(( ($(now) - start) / 1000 ))
            if [ -z "$min" ] || [ "$t" -lt "$min" ]; then min=$t; fi
            fsck.fat -n run.img > /dev/null || echo "warning: $1 left an unclean volume" >&2
        done
        echo "$min"
    }
    t_vrem_n=$(one_best vrem)
    grep -q "^$n files" vrem.out || echo "warning: vrem did not delete the $n files" >&2
    t_mdel_n=$(one_best mdel)
    t_big[$n]=$t_vrem_n
    printf '%-34s %12s %12s %8s\n' "vrem $n in one dir vs mdel" "$(ms "$t_vrem_n")" "$(ms "$t_mdel_n")" \
        "$(ratio "$t_vrem_n" "$t_mdel_n")"
done
printf '%-34s %12s\n' "growth 20,000 / 2,000 (vrem)" "$(ratio "${t_big[20000]}" "${t_big[2000]}")"
