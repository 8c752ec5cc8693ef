#!/bin/bash
# System calls vrem makes on a host drive, counted by strace: per deleted
# file (10,000 files in one directory, all deleted) and per entry that the
# pattern does not select (10,000 entries of which one matches *.TMP), each
# beyond the directory reads (getdents64) and the calls of the start-up.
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
report() {  # LABEL LOG PER
    local per=$3
    printf '%s (per %s):\n' "$1" "$per"
    for name in newfstatat statx getxattrat unlinkat openat; do
        local n
        if [ "$name" = getxattrat ]; then n=$(calls "$2" getxattrat getxattr lgetxattr syscall_0x1d0)
        else n=$(calls "$2" "$name"); fi
        printf '    %-12s %8d calls  %6.2f\n' "$name" "$n" "$(awk -v n="$n" -v d="$N" 'BEGIN { print n / d }')"
    done
}

mkdir "$WORK/all" && (cd "$WORK/all" && seq -w 1 $N | sed 's/^/F/;s/$/.TXT/' | xargs touch)
DOSDRIVE_C="$WORK/all" strace -f -o "$WORK/all.log" "$VREM" 'C:\*.*' /verify=disabled > /dev/null 2>&1 < /dev/null
report "vrem 'C:\\*.*', $N files deleted" "$WORK/all.log" "deleted file"

mkdir "$WORK/one" && (cd "$WORK/one" && seq -w 1 $((N - 1)) | sed 's/^/F/;s/$/.DAT/' | xargs touch && touch ONE.TMP)
DOSDRIVE_C="$WORK/one" strace -f -o "$WORK/one.log" "$VREM" 'C:\*.TMP' /verify=disabled > /dev/null 2>&1 < /dev/null
report "vrem 'C:\\*.TMP', $((N - 1)) entries not selected" "$WORK/one.log" "entry"
