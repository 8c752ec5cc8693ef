#!/bin/bash
# Deleting a tree of 100,000 files in 1,000 directories: vrem against rm -rf,
# side by side. The tree is made once; each run deletes a fresh hard-link
# copy of it (cp -al, made outside the timing and read once so that its
# directories and inodes are in memory), vrem and rm taking turns.
#
#   bash bench/vrem_bench.sh [BUILD_DIR]      (default: build)
#
# VREM_BENCH_GROUPS (default 10) sets the number of groups of 100 directories
# and 10,000 files; VREM_BENCH_RUNS (default 5) the runs of each tool. Every
# figure is the median of the runs: wall, user and system seconds and peak
# memory (/usr/bin/time), and vrem's over rm's as ratios (lower is better).
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
VREM="$BUILD_DIR/vrem"
[ -x "$VREM" ] || { echo "no vrem in $BUILD_DIR"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)"; exit 1; }
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/median.sh
. "$here/median.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vrembench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/vrem" "$WORK/rm"
NGROUPS=${VREM_BENCH_GROUPS:-10}
RUNS=${VREM_BENCH_RUNS:-5}

# NGROUPS groups of 100 directories (the group itself and 99 below it), 100
# small files in each.
make_tree() {
    local top=$1 g s d
    for g in $(seq -w 0 $((NGROUPS - 1))); do
        mkdir -p "$top/G$g"
        for s in $(seq -w 1 99); do mkdir "$top/G$g/S$s"; done
        for d in "$top/G$g" "$top/G$g"/S*; do
            (cd "$d" && printf 'x\n' | tee F{000..099}.TXT >/dev/null)
        done
    done
}
echo "generating the tree ..."
make_tree "$WORK/PRISTINE"
files=$(find "$WORK/PRISTINE" -type f | wc -l)
dirs=$(find "$WORK/PRISTINE" -type d | wc -l)
echo "tree: $files files, $dirs directories; $RUNS runs of each; load: $(uptime | sed 's/.*load/load/')"
sync

fresh() {  # a hard-link copy of the tree at $1/TREE, read once
    cp -al "$WORK/PRISTINE" "$1/TREE" && find "$1/TREE" -ls > /dev/null
}

: > "$WORK/vrem.times"
: > "$WORK/rm.times"
for i in $(seq 1 "$RUNS"); do
    fresh "$WORK/vrem" || exit 1
    (cd "$WORK/vrem" && DOSDRIVE_C="$WORK/vrem" /usr/bin/time -f '%e %U %S %M' -a -o "$WORK/vrem.times" \
        "$VREM" 'C:\TREE...' /verify=disabled > "$WORK/vrem.out" 2>&1 < /dev/null)
    [ -e "$WORK/vrem/TREE" ] && { echo "vrem left the tree in place:"; cat "$WORK/vrem.out"; exit 1; }
    fresh "$WORK/rm" || exit 1
    /usr/bin/time -f '%e %U %S %M' -a -o "$WORK/rm.times" rm -rf "$WORK/rm/TREE"
    [ -e "$WORK/rm/TREE" ] && { echo "rm left the tree in place"; exit 1; }
done
out=$(cat "$WORK/vrem.out")
echo "vrem: ${out//$'\n'/ }"
compare_times "vrem 'C:\\TREE...'" "$WORK/vrem.times" "rm -rf" "$WORK/rm.times"
