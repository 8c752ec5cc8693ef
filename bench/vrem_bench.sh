#!/bin/bash
# Deleting a tree of 100,000 files in 1,000 directories: vrem against rm -rf
# of an identical copy, as a ratio of wall times (vrem / rm; lower is better).
#
#   bash bench/vrem_bench.sh [BUILD_DIR]      (default: build)
#
# VREM_BENCH_GROUPS (default 10) sets the number of groups of 100 directories
# and 10,000 files, for a quick trial run.
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
VREM="$BUILD_DIR/vrem"
[ -x "$VREM" ] || { echo "no vrem in $BUILD_DIR"; exit 1; }
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vrembench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/vrem" "$WORK/rm"
NGROUPS=${VREM_BENCH_GROUPS:-10}

# 10 groups of 100 directories (the group itself and 99 below it), 100 small
# files in each: 1,000 directories and 100,000 files below TREE.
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
make_tree "$WORK/vrem/TREE"
cp -a "$WORK/vrem/TREE" "$WORK/rm/TREE"
files=$(find "$WORK/vrem/TREE" -type f | wc -l)
dirs=$(find "$WORK/vrem/TREE" -type d | wc -l)
echo "tree: $files files, $dirs directories (TREE included)"
sync

# Each tree is read once just before its run, so that both start with their
# directories and inodes in memory: the figure compares the two deleters, not
# how much of the tree the kernel happened to keep cached.
warm() { find "$1" -ls >/dev/null; }

# Prints "wall user sys" seconds of one command; its output goes to file $1.
timed() {
    local out=$1; shift
    local TIMEFORMAT='%R %U %S'
    { time "$@" >"$out" </dev/null 2>&1; } 2>&1
}
run_vrem() { cd "$WORK/vrem" && DOSDRIVE_C="$WORK/vrem" "$VREM" 'C:\TREE...' /verify=disabled; }

warm "$WORK/vrem/TREE"
read -r vrem_wall vrem_user vrem_sys < <(timed "$WORK/vrem.out" run_vrem)
warm "$WORK/rm/TREE"
read -r rm_wall rm_user rm_sys < <(timed "$WORK/rm.out" rm -rf "$WORK/rm/TREE")

out=$(cat "$WORK/vrem.out")
echo "vrem: ${out//$'\n'/ }"
if [ -e "$WORK/vrem/TREE" ]; then echo "vrem left the tree in place"; exit 1; fi
if [ -e "$WORK/rm/TREE" ]; then echo "rm left the tree in place"; exit 1; fi
printf '%-7s %8s %8s %8s\n' "" wall user sys
printf '%-7s %8.2f %8.2f %8.2f\n' vrem "$vrem_wall" "$vrem_user" "$vrem_sys"
printf '%-7s %8.2f %8.2f %8.2f\n' "rm -rf" "$rm_wall" "$rm_user" "$rm_sys"
awk -v a="$vrem_wall" -v b="$rm_wall" -v c="$vrem_user" -v d="$vrem_sys" -v e="$rm_user" -v f="$rm_sys" \
    'BEGIN { printf "ratio of wall times vrem / rm -rf: %.2f (goal 1.2 or better)\n", a / b;
             if (e + f > 0) printf "ratio of CPU times (user + sys):   %.2f\n", (c + d) / (e + f) }'
