#!/bin/bash
# System calls vrem makes on a host drive, counted by strace: per deleted
# file (10,000 files in one directory, all deleted) and per entry that the
# pattern does not select (10,000 entries of which one matches *.TMP). The
# calls of the same command on an empty directory (its start-up, and opening
# and reading the directory) are subtracted from each count; the directory
# reads themselves (getdents64) are not counted. Every run's status and what
# it left are checked: a failed run stops the benchmark with status 1 before
# any figure is printed.
#
#   bash bench/syscall_bench.sh [BUILD_DIR]     (default: build)
#
# getxattrat (user.DOSATTRIB) is counted by its number where strace does not
# know its name.
set -u
BUILD_DIR=$(cd "${1:-build}" && pwd) || exit 1
VREM="$BUILD_DIR/vrem"
[ -x "$VREM" ] || { echo "no vrem in $BUILD_DIR"; exit 1; }
command -v strace > /dev/null || { echo "strace is needed"; exit 1; }
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/median.sh
. "$here/median.sh"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/syscallbench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
N=10000

# calls LOG NAME...: how many calls of those names the log holds.
calls() {
    local log=$1; shift
    local pattern
    pattern=$(printf '%s|' "$@"); pattern=${pattern%|}
    grep -cE "^[0-9]+ +($pattern)\(" "$log"
}
# counted LOG NAME: the calls of that name the log holds (getxattrat under
# each of the names strace may give it).
counted() {
    if [ "$2" = getxattrat ]; then calls "$1" getxattrat getxattr lgetxattr syscall_0x1d0
    else calls "$1" "$2"; fi
}
report() {  # LABEL LOG EMPTY-LOG PER
    local per=$4
    printf '%s (per %s):\n' "$1" "$per"
    for name in newfstatat statx getxattrat unlinkat openat; do
        local n
        n=$(( $(counted "$2" "$name") - $(counted "$3" "$name") ))
        printf '    %-12s %8d calls  %6.2f\n' "$name" "$n" "$(awk -v n="$n" -v d="$N" 'BEGIN { print n / d }')"
    done
}

# traced NAME SPEC: vrem SPEC on drive C: = $WORK/NAME under strace, its
# calls in $WORK/NAME.log, its output in $WORK/NAME.out; a vrem that fails
# stops the benchmark.
traced() {
    DOSDRIVE_C="$WORK/$1" strace -f -o "$WORK/$1.log" "$VREM" "$2" /verify=disabled > "$WORK/$1.out" 2>&1 < /dev/null ||
        bench_fail "vrem '$2' in $1 exited with status $?" "$WORK/$1.out"
}
# entries DIR PATTERN: how many names in $WORK/DIR match the shell pattern.
entries() { find "$WORK/$1" -mindepth 1 -maxdepth 1 -name "$2" | wc -l; }

mkdir "$WORK/empty_all" "$WORK/empty_one" || exit 1
traced empty_all 'C:\*.*'
traced empty_one 'C:\*.TMP'

mkdir "$WORK/all" && (cd "$WORK/all" && seq -w 1 $N | sed 's/^/F/;s/$/.TXT/' | xargs touch) || exit 1
traced all 'C:\*.*'
[ "$(entries all '*')" = 0 ] || bench_fail "vrem 'C:\\*.*' left $(entries all '*') of the $N files" "$WORK/all.out"

mkdir "$WORK/one" && (cd "$WORK/one" && seq -w 1 $((N - 1)) | sed 's/^/F/;s/$/.DAT/' | xargs touch && touch ONE.TMP) ||
    exit 1
traced one 'C:\*.TMP'
[ -e "$WORK/one/ONE.TMP" ] && bench_fail "vrem 'C:\\*.TMP' left ONE.TMP" "$WORK/one.out"
[ "$(entries one 'F*.DAT')" = $((N - 1)) ] ||
    bench_fail "vrem 'C:\\*.TMP' left $(entries one 'F*.DAT') of the $((N - 1)) other files" "$WORK/one.out"
report "vrem 'C:\\*.*', $N files deleted" "$WORK/all.log" "$WORK/empty_all.log" "deleted file"
report "vrem 'C:\\*.TMP', $((N - 1)) entries not selected" "$WORK/one.log" "$WORK/empty_one.log" "entry"
