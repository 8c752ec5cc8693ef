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
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
[ -x "$BUILD_DIR/vlst" ] && [ -x "$BUILD_DIR/vrem" ] || { echo "no vlst/vrem in $BUILD_DIR"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)"; exit 1; }
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/median.sh
. "$here/median.sh"
RUNS=${DEPTH_BENCH_RUNS:-5}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/depthbench.XXXXXX")
trap 'chmod -R u+rwx "$WORK" 2> /dev/null; rm -rf "$WORK"' EXIT

# chain DIR LEVELS: DIR/D/D/... LEVELS deep, F.TXT in each, made by one
# shell walking down (no path longer than a name is ever used).
chain() {
    mkdir -p "$1" && (cd "$1" && for _ in $(seq "$2"); do mkdir D && printf 'x' > F.TXT && cd D || exit 1; done)
}
# Removing such a chain needs the same care: rm -rf copes.
drop() { rm -rf "$1"; }

cpu() { awk '{ print $2 + $3, $4 }' "$1"; }
for n in 2500 5000; do
    chain "$WORK/list$n" "$n"
    : > "$WORK/vlst$n.times"; : > "$WORK/vrem$n.times"
    for _ in $(seq "$RUNS"); do
        (ulimit -n 64; DOSDRIVE_D="$WORK/list$n" /usr/bin/time -f '%e %U %S %M' -a -o "$WORK/vlst$n.times" \
            "$BUILD_DIR/vlst" 'D:\...' /nopause > /dev/null 2>&1 < /dev/null)
        chain "$WORK/del$n" "$n"
        (ulimit -n 64; DOSDRIVE_D="$WORK/del$n" /usr/bin/time -f '%e %U %S %M' -a -o "$WORK/vrem$n.times" \
            "$BUILD_DIR/vrem" 'D:\...' /verify=disabled > /dev/null 2>&1 < /dev/null)
        [ -e "$WORK/del$n/D" ] && { echo "vrem left the chain of $n in place"; exit 1; }
        drop "$WORK/del$n"
    done
done
printf '%-28s %10s %10s\n' "median of $RUNS runs" "CPU s" "peak KiB"
for tool in vlst vrem; do
    for n in 2500 5000; do
        cpu "$WORK/$tool$n.times" > "$WORK/$tool$n.cpu"
        printf '%-28s %10s %10s\n' "$tool, $n levels" "$(median "$WORK/$tool$n.cpu" 1)" "$(median "$WORK/$tool$n.cpu" 2)"
    done
done
for tool in vlst vrem; do
    awk -v a="$(median "$WORK/${tool}5000.cpu" 1)" -v b="$(median "$WORK/${tool}2500.cpu" 1)" -v t="$tool" \
        'BEGIN { printf "%-28s %10s\n", t " CPU 5,000 / 2,500", (b > 0 ? sprintf("%.2f", a / b) : "n/a") }'
done
