#!/usr/bin/env bash
# How a secure delete grows with the size of one directory: vrem /secure
# deleting every file of one FAT32 directory of N files, N = 2,000, 4,000,
# 8,000 and 16,000 (8.3 names, one 4 KiB cluster each), beside a plain vrem
# delete of the same files and mdel followed by a sync of the image.
#
#   bench/secure_dir_bench.sh [BUILD_DIR [BASE_BUILD_DIR]]     (default: build)
#
# With BASE_BUILD_DIR, that build's vrem /secure runs too, in the same turns,
# and the last lines set this build against it.
# Each figure is the median of SECURE_DIR_BENCH_RUNS runs (default 5, at
# least 5), each on a fresh copy of the image made outside the timing, the
# tools taking turns. For each run it takes the wall time and the bytes the
# run's read system calls returned (rchar of /proc/PID/io, read once the
# program has ended: nothing is traced, so the time is the program's own),
# and prints per N: the medians of both, the bytes read per file deleted,
# and the ratios of /secure over the plain delete and over mdel + sync.
# The closing lines give the growth from 2,000 to 16,000 files: of the time
# (8 is linear) and of the bytes read per file (1 is flat).
# Every run is checked (its status, its count of what it deleted, fsck.fat
# -n on the volume it left, an empty directory): a failed run stops the
# benchmark with status 1 before any figure is printed.
# SECURE_DIR_BENCH_SIZES (default "2000 4000 8000 16000") sets the sizes;
# the first and the last are the ends of the growth lines.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
source "$here/median.sh"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1 TZ=UTC
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
for tool in mkfs.fat fsck.fat mcopy mmd mdel mdir perl truncate; do
    command -v $tool > /dev/null || { echo "$tool is needed (dosfstools, mtools, perl, coreutils)" >&2; exit 1; }
done
[ -x "$build/vrem" ] || { echo "no vrem in $build" >&2; exit 1; }
base=""
if [ -n "${2:-}" ]; then
    base=$(cd "$2" && pwd) || exit 1
    [ -x "$base/vrem" ] || { echo "no vrem in $base" >&2; exit 1; }
fi
perl -e 'require "syscall.ph"' 2> /dev/null || { echo "perl's syscall.ph is needed (perl)" >&2; exit 1; }
runs=${SECURE_DIR_BENCH_RUNS:-5}
[ "$runs" -ge 5 ] || runs=5
read -r -a sizes <<< "${SECURE_DIR_BENCH_SIZES:-2000 4000 8000 16000}"

work=$(mktemp -d "${TMPDIR:-/tmp}/secure_dir_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
: > none

# measured NAME COMMAND...: one run; appends "wall-us read-bytes" to
# NAME.runs when the command ends with status 0 (its output in NAME.out);
# returns the command's status.
measured() {
    local name=$1 line status; shift
    line=$(perl "$here/measured_run.pl" none "$name.out" "$@") || bench_fail "cannot run $1" "$name.out"
    status=${line##* }
    [ "$status" = 0 ] && echo "${line% *}" >> "$name.runs"
    return "$status"
}
# A fresh copy of big.img as run.img, on the disk before the timing.
fresh() { cp --sparse=always big.img run.img && sync run.img || bench_fail "could not copy big.img"; }
checked() {  # WHAT RUN: the volume the run left is clean, BIG is empty or gone
    fsck.fat -n run.img > fsck.out 2>&1 || bench_fail "$1 left an unclean volume (run $2)" fsck.out
    mdir -b -i run.img ::/BIG > left.out 2>&1 && [ -s left.out ] && bench_fail "$1 left files in BIG (run $2)" left.out
    return 0
}
deleted_all() {  # WHAT RUN OUTPUT N: vrem's count says it deleted the N files and BIG
    grep -q "^$4 files, 1 directories deleted\.\$" "$3" || bench_fail "$1 did not delete the $4 files and BIG (run $2)" "$3"
}
us() { median "$1.runs" 1; }
bytes() { median "$1.runs" 2; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_file() { awk -v b="$1" -v n="$2" 'BEGIN { printf "%.0f", b / n }'; }

secure_vrem() { DOSDRIVE_X="$work/run.img" measured "$1" "$2/vrem" 'X:\BIG\*.*' /secure /verify=disabled; }  # NAME BUILD
plain_vrem() { DOSDRIVE_X="$work/run.img" measured "$1" "$2/vrem" 'X:\BIG\*.*' /verify=disabled; }  # NAME BUILD
mdel_sync() { measured mdel sh -c 'mdel -i run.img "::/BIG/*" && sync run.img'; }

printf '%-30s %12s %12s %12s %12s %10s %10s\n' "median of $runs, FAT32" "secure" "bytes read" "read/file" "plain vrem" \
    "mdel+sync" "sec/plain"
declare -A t_secure b_secure t_base b_base
for n in "${sizes[@]}"; do
    # N files of a few bytes each in src/, and a 512 MiB FAT32 volume of
    # 4 KiB clusters (131,000 clusters) with them in BIG.
    rm -rf src && mkdir src
    perl -e 'for my $i (1 .. $ARGV[0]) { my $f = sprintf("src/F%07d.DAT", $i); open(my $o, ">", $f) or die "$f: $!\n"; print $o "file $i\n"; close($o) }' "$n"
    rm -f big.img && truncate -s 512M big.img && mkfs.fat -F 32 -s 8 big.img > /dev/null || bench_fail "mkfs.fat failed"
    mmd -i big.img ::/BIG && mcopy -i big.img src/* ::/BIG/ || bench_fail "mcopy failed"
    rm -f ./*.runs
    for i in $(seq 1 "$runs"); do
        fresh
        secure_vrem secure "$build" || bench_fail "vrem /secure ($n files) exited with status $? (run $i)" secure.out
        checked "vrem /secure" "$i"; deleted_all "vrem /secure" "$i" secure.out "$n"
        fresh
        plain_vrem plain "$build" || bench_fail "vrem ($n files) exited with status $? (run $i)" plain.out
        checked vrem "$i"; deleted_all vrem "$i" plain.out "$n"
        fresh
        mdel_sync || bench_fail "mdel + sync ($n files) exited with status $? (run $i)" mdel.out
        checked "mdel + sync" "$i"
        if [ -n "$base" ]; then
            fresh
            secure_vrem base "$base" || bench_fail "the base vrem /secure ($n files) exited with status $? (run $i)" base.out
            checked "the base vrem /secure" "$i"; deleted_all "the base vrem /secure" "$i" base.out "$n"
        fi
    done
    t_secure[$n]=$(us secure); b_secure[$n]=$(bytes secure)
    if [ -n "$base" ]; then t_base[$n]=$(us base); b_base[$n]=$(bytes base); fi
    printf '%-30s %12s %12s %12s %12s %10s %10s\n' "vrem /secure, $n files" "$(ms "${t_secure[$n]}")" \
        "${b_secure[$n]}" "$(per_file "${b_secure[$n]}" "$n")" "$(ms "$(us plain)")" "$(ms "$(us mdel)")" \
        "$(ratio "${t_secure[$n]}" "$(us plain)")"
done
first=${sizes[0]}
last=${sizes[${#sizes[@]} - 1]}
printf '%-30s %12s\n' "growth $last / $first: time" "$(ratio "${t_secure[$last]}" "${t_secure[$first]}")"
printf '%-30s %12s\n' "growth $last / $first: read/file" \
    "$(ratio "$(per_file "${b_secure[$last]}" "$last")" "$(per_file "${b_secure[$first]}" "$first")")"
if [ -n "$base" ]; then
    printf '%-30s %12s %12s %8s %12s %12s\n' "this build over the base" "this" "base" "ratio" "read/file" "base"
    for n in "${sizes[@]}"; do
        printf '%-30s %12s %12s %8s %12s %12s\n' "vrem /secure, $n files" "$(ms "${t_secure[$n]}")" \
            "$(ms "${t_base[$n]}")" "$(ratio "${t_secure[$n]}" "${t_base[$n]}")" \
            "$(per_file "${b_secure[$n]}" "$n")" "$(per_file "${b_base[$n]}" "$n")"
    done
    printf '%-30s %12s\n' "base growth $last / $first: time" "$(ratio "${t_base[$last]}" "${t_base[$first]}")"
fi
