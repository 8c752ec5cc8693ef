#!/usr/bin/env bash
# What linking the C++ runtime into the programs saves a short run: vlst of
# a small directory from a build that links libstdc++ as a shared library
# (the default, and the package) against one that links it in
# (-DVTOOLS_STATIC_RUNTIME=ON), and ls -l of the same directory.
#
#   bench/startup_bench.sh SHARED_BUILD STATIC_BUILD
#
# e.g. cmake -S . -B build-static -DVTOOLS_STATIC_RUNTIME=ON && cmake --build build-static --target vlst
#
# A short run lasts about a millisecond, less than /usr/bin/time resolves:
# each sample is a batch of STARTUP_BENCH_BATCH runs (default 300) from one
# shell loop, the same loop for each program; the three take turns,
# STARTUP_BENCH_RUNS samples each (default 7). The figures are the medians
# of the batches (wall, user, system seconds, peak memory), side by side, as
# ratios (lower is better), and per run in milliseconds.
set -u
here=$(cd "$(dirname "$0")" && pwd)
shared=$(cd "${1:?usage: startup_bench.sh SHARED_BUILD STATIC_BUILD}" && pwd) || exit 1
static=$(cd "${2:?usage: startup_bench.sh SHARED_BUILD STATIC_BUILD}" && pwd) || exit 1
[ -x "$shared/vlst" ] && [ -x "$static/vlst" ] || { echo "no vlst in $shared or $static" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }
# shellcheck source=bench/median.sh
. "$here/median.sh"
ldd "$shared/vlst" | grep -q 'libstdc++' || bench_fail "$shared/vlst does not load libstdc++: not a shared-runtime build"
ldd "$static/vlst" | grep -q 'libstdc++' && bench_fail "$static/vlst loads libstdc++: not a static-runtime build"
runs=${STARTUP_BENCH_RUNS:-7}
batch=${STARTUP_BENCH_BATCH:-300}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/startupbench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/dir"
for f in A.TXT B.TXT C.TXT README.MD; do echo "$f" > "$scratch/dir/$f"; done
export DOSDRIVE_C="$scratch/dir" TZ=UTC
cd "$scratch/dir" || exit 1
# The listing is the one timed: it ends with the free space.
"$shared/vlst" /nopause < /dev/null | tail -n 1 | grep -q 'bytes free' || bench_fail "vlst does not list $scratch/dir"

# batch FILE COMMAND...: one sample, $batch runs of COMMAND.
batch() {
    local file=$1; shift
    timed_run "$file" /dev/null bash -c 'n=$1; shift; for ((i = 0; i < n; i++)); do "$@" > /dev/null || exit 1; done' \
        _ "$batch" "$@" || bench_fail "$1 failed (sample $i)"
}
for i in $(seq 1 "$runs"); do
    batch "$scratch/shared" "$shared/vlst" /nopause
    batch "$scratch/static" "$static/vlst" /nopause
    batch "$scratch/ls" ls -l
done

per_run() {  # FILE: the median batch's processor time per run, in ms
    awk -v u="$(median "$1" 2)" -v s="$(median "$1" 3)" -v n="$batch" 'BEGIN { printf "%.2f", (u + s) * 1000 / n }'
}
echo "load: $(uptime | sed 's/.*load/load/')"
echo "each sample: $batch runs in a shell loop"
compare_times "vlst, C++ runtime shared" "$scratch/shared" "vlst, C++ runtime linked in" "$scratch/static"
echo
compare_times "vlst, C++ runtime shared" "$scratch/shared" "ls -l" "$scratch/ls"
echo
echo "processor time per run (user + system, ms): shared $(per_run "$scratch/shared")," \
    "linked in $(per_run "$scratch/static"), ls -l $(per_run "$scratch/ls")"
