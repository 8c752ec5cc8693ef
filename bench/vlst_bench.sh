#!/usr/bin/env bash
# Speed and memory of vlst against ls -lR on a large tree.
#
#   bench/vlst_bench.sh [BUILD_DIR]     (default: build)
#
# Builds once, under bench/work/ (not tracked), a tree TREE of 100,000 files
# in 1,000 directories plus one directory BIG of 50,000 files, maps bench/work
# as drive C: and runs a full recursive listing of TREE with vlst and ls -lR
# (both to /dev/null), printing wall time and peak memory side by side and
# vlst's figures as ratios of ls's.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
vlst="$build/vlst"
[ -x "$vlst" ] || { echo "no vlst in $build" >&2; exit 1; }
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

# measure LABEL COMMAND...: prints "seconds kilobytes" of one run.
measure() {
    if [ -x /usr/bin/time ]; then
        local report
        report=$(mktemp)
        /usr/bin/time -f "%e %M" -o "$report" "$@" > /dev/null 2> /dev/null < /dev/null
        tail -n 1 "$report"
        rm -f "$report"
    else
        local start end
        start=$(date +%s.%N)
        "$@" > /dev/null 2>&1 < /dev/null
        end=$(date +%s.%N)
        echo "$(echo "$end - $start" | bc) ?"
    fi
}

export DOSDRIVE_C="$work"
export TZ=UTC
cd "$work" || exit 1
# Warm the cache once so that both runs read the same in-memory metadata.
ls -lR "$tree" > /dev/null 2>&1

read -r v_time v_mem <<< "$(measure "$vlst" 'C:\TREE\...' /full /nopause)"
read -r l_time l_mem <<< "$(measure ls -lR "$tree")"
lines=$("$vlst" 'C:\TREE\...' /full /nopause < /dev/null | wc -l)

echo "tree: $files files in $dirs directories; vlst printed $lines lines"
printf '%-34s %10s %12s\n' "command" "wall s" "peak KiB"
printf '%-34s %10s %12s\n' "vlst 'C:\\TREE\\...' /full /nopause" "$v_time" "$v_mem"
printf '%-34s %10s %12s\n' "ls -lR TREE" "$l_time" "$l_mem"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
echo "ratios vlst/ls: time $(ratio "$v_time" "$l_time"), memory $(ratio "$v_mem" "$l_mem")"
