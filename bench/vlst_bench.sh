#!/usr/bin/env bash
# Speed and memory of vlst against ls -lR on a large tree.
#
#   bench/vlst_bench.sh [BUILD_DIR [BASE_BUILD_DIR]]     (default: build)
#
# Builds once, under bench/work/ (not tracked), a tree TREE of 100,000 files
# in 1,000 directories plus one directory TREE/BIG of 50,000 files, maps
# bench/work as drive C: and lists, to /dev/null, the whole of TREE with vlst
# and ls -lR, and BIG alone with vlst and ls -l, taking turns. Each figure is
# the median of VLST_BENCH_RUNS runs (default 5): wall, user and system
# seconds and peak memory (/usr/bin/time), side by side, and vlst's over
# ls's as ratios (lower is better). With BASE_BUILD_DIR, that build's vlst
# runs too, in the same turns, and the two builds are compared side by side.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
vlst="$build/vlst"
[ -x "$vlst" ] || { echo "no vlst in $build" >&2; exit 1; }
base_vlst=""
if [ -n "${2:-}" ]; then
    base_vlst="$(cd "$2" && pwd)/vlst" || exit 1
    [ -x "$base_vlst" ] || { echo "no vlst in $2" >&2; exit 1; }
fi
work="$here/work"
tree="$work/TREE"

if [ ! -f "$work/.tree_done" ]; then
    echo "building the tree under $work (once)..."
    rm -rf "$tree"
    mkdir -p "$tree"
    (
        cd "$tree" || exit 1
        for d in $(seq -w 0 999); do echo "D$d"; done | xargs mkdir
        for d in $(seq -w 0 999); do
            for f in $(seq -w 0 99); do echo "D$d/F$f.TXT"; done
        done | xargs touch
        # Some sizes and long host names, so that the fields and the 8.3
        # aliases are exercised too.
        for d in $(seq -w 0 999); do echo "D$d/Long file name $d.text"; done | xargs -d '\n' touch
        for d in $(seq -w 0 99); do truncate -s $((10#$d * 1000 + 7)) "D0$d/F00.TXT"; done
        mkdir BIG
        for f in $(seq -w 0 49999); do echo "BIG/F$f.DAT"; done | xargs touch
    ) || exit 1
    touch "$work/.tree_done"
fi
files=$(find "$tree" -type f | wc -l)
dirs=$(find "$tree" -type d | wc -l)
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }
# shellcheck source=bench/median.sh
. "$here/median.sh"
runs=${VLST_BENCH_RUNS:-5}

export DOSDRIVE_C="$work"
export TZ=UTC
cd "$work" || exit 1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vlstbench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Warm the cache once so that every run reads the same in-memory metadata.
ls -lR "$tree" > /dev/null 2>&1

# timed FILE COMMAND...: appends "wall user system peak-KiB" of one run;
# a run that fails stops the benchmark.
timed() {
    local file=$1; shift
    timed_run "$file" /dev/null "$@" || bench_fail "$1 exited with status $? (run $i)"
}
for i in $(seq 1 "$runs"); do
    timed "$scratch/vlst_tree" "$vlst" 'C:\TREE\...' /full /nopause
    timed "$scratch/ls_tree" ls -lR "$tree"
    timed "$scratch/vlst_big" "$vlst" 'C:\TREE\BIG' /full /nopause
    timed "$scratch/ls_big" ls -l "$tree/BIG"
    if [ -n "$base_vlst" ]; then
        timed "$scratch/base_tree" "$base_vlst" 'C:\TREE\...' /full /nopause
        timed "$scratch/base_big" "$base_vlst" 'C:\TREE\BIG' /full /nopause
    fi
done
lines=$("$vlst" 'C:\TREE\...' /full /nopause < /dev/null | wc -l)
big_lines=$("$vlst" 'C:\TREE\BIG' /full /nopause < /dev/null | wc -l)
# The listings timed are whole: the tree's ends with its grand total.
"$vlst" 'C:\TREE\...' /full /nopause < /dev/null | tail -n 3 | grep -q "^Grand total of $((dirs)) directories, " ||
    bench_fail "vlst does not list the whole tree ($dirs directories)"

echo "tree: $files files in $dirs directories; vlst printed $lines lines ($big_lines for BIG)"
echo "load: $(uptime | sed 's/.*load/load/')"
compare_times "vlst 'C:\\TREE\\...' /full /nopause" "$scratch/vlst_tree" "ls -lR TREE" "$scratch/ls_tree"
echo
compare_times "vlst 'C:\\TREE\\BIG' /full /nopause" "$scratch/vlst_big" "ls -l TREE/BIG" "$scratch/ls_big"
if [ -n "$base_vlst" ]; then
    echo
    compare_times "vlst 'C:\\TREE\\...' /full /nopause" "$scratch/vlst_tree" "the base vlst" "$scratch/base_tree"
    echo
    compare_times "vlst 'C:\\TREE\\BIG' /full /nopause" "$scratch/vlst_big" "the base vlst" "$scratch/base_big"
fi
