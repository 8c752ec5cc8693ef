#!/bin/bash
# Deleting a tree of 150,000 files (100,000 in 1,000 directories and one
# directory of 50,000): vrem against rm -rf and against
# `find TREE -newermt 1980-01-01 -delete` (which, as vrem must, looks at
# each file's time before it deletes it), side by side. Then a selection in
# one directory: vrem 'C:\BIG\*.TMP' where 10 of 50,000 entries match,
# against `find BIG -maxdepth 1 -iname '*.tmp' -delete`. The trees are made
# once; each run deletes a fresh hard-link copy (cp -al, made outside the
# timing and read once so that its directories and inodes are in memory),
# the tools taking turns.
#
#   bash bench/vrem_bench.sh [BUILD_DIR [BASE_BUILD_DIR]]   (default: build)
#
# With BASE_BUILD_DIR, that build's vrem runs too, in the same turns: the
# two builds compared side by side. VREM_BENCH_GROUPS (default 10) sets the
# number of groups of 100 directories and 10,000 files, VREM_BENCH_BIG
# (default 50000) the files of the one large directory, VREM_BENCH_RUNS
# (default 5) the runs of each tool. Every figure is the median of the
# runs: wall, user and system seconds and peak memory (/usr/bin/time), and
# vrem's over the other tool's as ratios (lower is better). Every run is
# checked: a command that fails, or leaves other than what it was to leave,
# stops the benchmark with status 1 before any figure is printed.
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
VREM="$BUILD_DIR/vrem"
[ -x "$VREM" ] || { echo "no vrem in $BUILD_DIR"; exit 1; }
BASE_VREM=""
if [ -n "${2:-}" ]; then
    BASE_VREM="$(cd "$2" && pwd)/vrem" || exit 1
    [ -x "$BASE_VREM" ] || { echo "no vrem in $2"; exit 1; }
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)"; exit 1; }
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/median.sh
. "$here/median.sh"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vrembench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
NGROUPS=${VREM_BENCH_GROUPS:-10}
NBIG=${VREM_BENCH_BIG:-50000}
RUNS=${VREM_BENCH_RUNS:-5}

# NGROUPS groups of 100 directories (the group itself and 99 below it), 100
# small files in each; BIG holds NBIG more, 10 of them *.TMP.
make_tree() {
    local top=$1 g s d
    for g in $(seq -w 0 $((NGROUPS - 1))); do
        mkdir -p "$top/G$g"
        for s in $(seq -w 1 99); do mkdir "$top/G$g/S$s"; done
        for d in "$top/G$g" "$top/G$g"/S*; do
            (cd "$d" && printf 'x\n' | tee F{000..099}.TXT >/dev/null)
        done
    done
    mkdir "$top/BIG"
    (cd "$top/BIG" && seq -w 1 $((NBIG - 10)) | sed 's/^/F/;s/$/.DAT/' | xargs touch &&
        seq -w 1 10 | sed 's/^/T/;s/$/.TMP/' | xargs touch)
}
echo "generating the tree ..."
make_tree "$WORK/PRISTINE"
files=$(find "$WORK/PRISTINE" -type f | wc -l)
dirs=$(find "$WORK/PRISTINE" -type d | wc -l)
echo "tree: $files files, $dirs directories; $RUNS runs of each; load: $(uptime | sed 's/.*load/load/')"
sync

fresh() {  # a hard-link copy of the tree at $1/TREE, read once
    { rm -rf "$1" && mkdir -p "$1" && cp -al "$WORK/PRISTINE" "$1/TREE" && find "$1/TREE" -ls > /dev/null; } ||
        bench_fail "could not make the copy of the tree at $1"
}
# timed NAME COMMAND...: one run, its figures appended to $WORK/NAME.times
# when it succeeds, its output in $WORK/NAME.out; returns its status.
timed() {
    local name=$1; shift
    timed_run "$WORK/$name.times" "$WORK/$name.out" "$@"
}
# vrem_in NAME DIR VREM FILE-SPEC: a run of that vrem on drive C: = DIR, from
# DIR; returns its status.
vrem_in() {
    local name=$1 dir=$2 vrem=$3 spec=$4
    (cd "$dir" && timed "$name" env DOSDRIVE_C="$dir" "$vrem" "$spec" /verify=disabled)
}
# what NAME: the command of the run NAME, for messages.
what() {
    case $1 in
        vrem) echo "vrem 'C:\\TREE...'" ;;
        base) echo "the base vrem 'C:\\TREE...'" ;;
        rm) echo "rm -rf" ;;
        find) echo "find -newermt -delete" ;;
        vrem_sel) echo "vrem 'C:\\TREE\\BIG\\*.TMP'" ;;
        base_sel) echo "the base vrem 'C:\\TREE\\BIG\\*.TMP'" ;;
        find_sel) echo "find -iname -delete" ;;
    esac
}
# failed NAME STATUS: the run NAME exited with STATUS.
failed() { bench_fail "$(what "$1") exited with status $2 (run $i)" "$WORK/$1.out"; }
# gone NAME DIR: the run NAME deleted the whole tree under DIR.
gone() {
    [ -e "$2/TREE" ] && bench_fail "$(what "$1") left the tree in place (run $i)" "$WORK/$1.out"
    return 0
}
# selected NAME DIR: the run NAME deleted the 10 *.TMP of BIG under DIR and
# nothing else there.
selected() {
    local tmp dat
    tmp=$(find "$2/TREE/BIG" -maxdepth 1 -iname '*.tmp' | wc -l)
    dat=$(find "$2/TREE/BIG" -maxdepth 1 -type f -name 'F*.DAT' | wc -l)
    [ "$tmp" = 0 ] || bench_fail "$(what "$1") left $tmp of the *.TMP in BIG (run $i)" "$WORK/$1.out"
    [ "$dat" = $((NBIG - 10)) ] ||
        bench_fail "$(what "$1") left $dat of the $((NBIG - 10)) .DAT files of BIG (run $i)" "$WORK/$1.out"
}

for t in vrem base rm find vrem_sel base_sel find_sel; do : > "$WORK/$t.times"; done
for i in $(seq 1 "$RUNS"); do
    fresh "$WORK/v"
    vrem_in vrem "$WORK/v" "$VREM" 'C:\TREE...' || failed vrem $?
    gone vrem "$WORK/v"
    if [ -n "$BASE_VREM" ]; then
        fresh "$WORK/b"
        vrem_in base "$WORK/b" "$BASE_VREM" 'C:\TREE...' || failed base $?
        gone base "$WORK/b"
    fi
    fresh "$WORK/r"
    timed rm rm -rf "$WORK/r/TREE" || failed rm $?
    gone rm "$WORK/r"
    fresh "$WORK/f"
    timed find find "$WORK/f/TREE" -newermt 1980-01-01 -delete || failed find $?
    gone find "$WORK/f"
    # The selection: 10 of the large directory's entries.
    fresh "$WORK/v"
    vrem_in vrem_sel "$WORK/v" "$VREM" 'C:\TREE\BIG\*.TMP' || failed vrem_sel $?
    selected vrem_sel "$WORK/v"
    if [ -n "$BASE_VREM" ]; then
        fresh "$WORK/b"
        vrem_in base_sel "$WORK/b" "$BASE_VREM" 'C:\TREE\BIG\*.TMP' || failed base_sel $?
        selected base_sel "$WORK/b"
    fi
    fresh "$WORK/f"
    timed find_sel find "$WORK/f/TREE/BIG" -maxdepth 1 -iname '*.tmp' -delete || failed find_sel $?
    selected find_sel "$WORK/f"
done
out=$(cat "$WORK/vrem.out")
echo "vrem: ${out//$'\n'/ }"
compare_times "vrem 'C:\\TREE...'" "$WORK/vrem.times" "rm -rf" "$WORK/rm.times"
compare_times "vrem 'C:\\TREE...'" "$WORK/vrem.times" "find -newermt -delete" "$WORK/find.times"
[ -n "$BASE_VREM" ] && compare_times "vrem 'C:\\TREE...'" "$WORK/vrem.times" "base vrem" "$WORK/base.times"
compare_times "vrem 'C:\\TREE\\BIG\\*.TMP'" "$WORK/vrem_sel.times" "find -iname -delete" "$WORK/find_sel.times"
[ -n "$BASE_VREM" ] && compare_times "vrem 'C:\\TREE\\BIG\\*.TMP'" "$WORK/vrem_sel.times" "base vrem" "$WORK/base_sel.times"
exit 0
