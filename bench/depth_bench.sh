#!/bin/bash
# How the cost of a deep tree grows with its depth: vlst and vrem on chains
# of 2,500 and 5,000 directories (one file in each), with at most 64 open
# descriptors (ulimit -n 64). Each figure is the median of the runs: CPU
# seconds (user + system) and peak memory (/usr/bin/time); the last lines
# give the CPU time at 5,000 levels over that at 2,500 (2 is linear, 4 the
# square). A run that fails, or a listing that does not end with the totals
# of the whole chain, stops the benchmark with status 1 before any figure.
#
#   bash bench/depth_bench.sh [BUILD_DIR]      (default: build)
#
# DEPTH_BENCH_RUNS (default 5) sets the runs of each.
set -u
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)"; exit 1; }
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
[ -x "$BUILD_DIR/vlst" ] && [ -x "$BUILD_DIR/vrem" ] || { echo "no vlst/vrem in $BUILD_DIR"; exit 1; }
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/median.sh
. "$here/median.sh"
RUNS=${DEPTH_BENCH_RUNS:-5}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/depthbench.XXXXXX")
trap 'chmod -R u+rwx "$WORK" 2> /dev/null; rm -rf "$WORK"' EXIT

# chain DIR LEVELS: DIR/D/D/... LEVELS deep, F.TXT in each, made by one
# process walking down (no path longer than a name is ever used; a shell's
# cd keeps the whole path, and its cost grows with the depth).
chain() {
    mkdir -p "$1" && python3 -c '
import os, sys
os.chdir(sys.argv[1])
for _ in range(int(sys.argv[2])):
    os.mkdir("D")
    with open("F.TXT", "w") as f:
        f.write("x")
    os.chdir("D")
' "$1" "$2"
}
# Removing such a chain needs the same care: rm -rf copes.
drop() { rm -rf "$1"; }

# measured TIMES COMMAND...: runs the command, its output in $WORK/run.out
# and $WORK/run.err, and when it exits with status 0 appends "CPU-seconds
# peak-KiB" to TIMES: the CPU time of the run (user and system, to the
# millisecond, as the shell's times gives its children's, where
# /usr/bin/time rounds to 10 ms) and its peak memory (/usr/bin/time).
# Returns the command's status: a run that gives up early (as under the
# limit of descriptors) must not count as a fast one.
measured() {
    local file=$1; shift
    (
        /usr/bin/time -f '%M' -o "$WORK/peak" "$@" > "$WORK/run.out" 2> "$WORK/run.err" < /dev/null
        status=$?
        times > "$WORK/times"  # not in a pipe: that would be a subshell without children
        [ "$status" = 0 ] || exit "$status"
        awk -v peak="$(tail -n 1 "$WORK/peak")" 'NR == 2 {
            split($1, u, /[ms]/); split($2, s, /[ms]/)
            printf "%.3f %s\n", u[1] * 60 + u[2] + s[1] * 60 + s[2], peak }' "$WORK/times" >> "$file"
    )
}
# listed_all LEVELS: vlst's output ends with its totals, the whole chain
# listed: LEVELS directories (the last D is empty and not listed) of two
# entries each (F.TXT and D), then the free space.
listed_all() {
    local n=$1
    tail -n 2 "$WORK/run.out" | cut -c 1-200 > "$WORK/run.end"  # the lines of deep directories are long
    head -n 1 "$WORK/run.end" | grep -q "^Grand total of $n directories, $((2 * n)) files," &&
        tail -n 1 "$WORK/run.end" | grep -q ' bytes free out of ' ||
        bench_fail "vlst did not list the whole chain of $n" "$WORK/run.end"
}

for n in 2500 5000; do
    chain "$WORK/list$n" "$n"
    : > "$WORK/vlst$n.cpu"; : > "$WORK/vrem$n.cpu"
    for _ in $(seq "$RUNS"); do
        (ulimit -n 64; DOSDRIVE_D="$WORK/list$n" measured "$WORK/vlst$n.cpu" "$BUILD_DIR/vlst" 'D:\...' /nopause) ||
            bench_fail "vlst 'D:\\...' on the chain of $n exited with status $?" "$WORK/run.err"
        listed_all "$n"
        chain "$WORK/del$n" "$n"
        (ulimit -n 64; DOSDRIVE_D="$WORK/del$n" measured "$WORK/vrem$n.cpu" "$BUILD_DIR/vrem" 'D:\...' /verify=disabled) ||
            bench_fail "vrem 'D:\\...' on the chain of $n exited with status $?" "$WORK/run.err"
        if [ -e "$WORK/del$n/D" ]; then
            cat "$WORK/run.out" "$WORK/run.err" > "$WORK/run.all"
            bench_fail "vrem left the chain of $n in place" "$WORK/run.all"
        fi
        drop "$WORK/del$n"
    done
done
printf '%-28s %10s %10s\n' "median of $RUNS runs" "CPU s" "peak KiB"
for tool in vlst vrem; do
    for n in 2500 5000; do
        printf '%-28s %10s %10s\n' "$tool, $n levels" "$(median "$WORK/$tool$n.cpu" 1)" "$(median "$WORK/$tool$n.cpu" 2)"
    done
done
for tool in vlst vrem; do
    awk -v a="$(median "$WORK/${tool}5000.cpu" 1)" -v b="$(median "$WORK/${tool}2500.cpu" 1)" -v t="$tool" \
        'BEGIN { printf "%-28s %10s\n", t " CPU 5,000 / 2,500", (b > 0 ? sprintf("%.2f", a / b) : "n/a") }'
done
