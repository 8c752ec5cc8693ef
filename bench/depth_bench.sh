#!/bin/bash
# How the cost of a deep tree grows with its depth: vlst and vrem on chains
# of 2,500 and 5,000 directories (one file in each), with at most 64 open
# descriptors (ulimit -n 64). Each figure is the median of the runs: CPU
# seconds (user + system) and peak memory (/usr/bin/time); the last lines
# give the CPU time at 5,000 levels over that at 2,500 (2 is linear, 4 the
# square).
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

# measured TIMES COMMAND...: runs the command and appends "CPU-seconds
# peak-KiB" to TIMES: the CPU time of the run (user and system, to the
# millisecond, as the shell's times gives its children's, where
# /usr/bin/time rounds to 10 ms) and its peak memory (/usr/bin/time).
measured() {
    local file=$1; shift
    (
        /usr/bin/time -f '%M' -o "$WORK/peak" "$@" > /dev/null 2>&1 < /dev/null
        times > "$WORK/times"  # not in a pipe: that would be a subshell without children
        awk -v peak="$(cat "$WORK/peak")" 'NR == 2 {
            split($1, u, /[ms]/); split($2, s, /[ms]/)
            printf "%.3f %s\n", u[1] * 60 + u[2] + s[1] * 60 + s[2], peak }' "$WORK/times"
    ) >> "$file"
}

for n in 2500 5000; do
    chain "$WORK/list$n" "$n"
    : > "$WORK/vlst$n.cpu"; : > "$WORK/vrem$n.cpu"
    for _ in $(seq "$RUNS"); do
        (ulimit -n 64; DOSDRIVE_D="$WORK/list$n" measured "$WORK/vlst$n.cpu" "$BUILD_DIR/vlst" 'D:\...' /nopause)
        chain "$WORK/del$n" "$n"
        (ulimit -n 64; DOSDRIVE_D="$WORK/del$n" measured "$WORK/vrem$n.cpu" "$BUILD_DIR/vrem" 'D:\...' /verify=disabled)
        [ -e "$WORK/del$n/D" ] && { echo "vrem left the chain of $n in place"; exit 1; }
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
