# Helpers of the secure delete tests, sourced after lib.sh: a tree whose
# names and contents that must vanish hold the marker "ZQX", FAT images made
# of it by mkfs.fat and mtools, and the forensic judges (sleuthkit's fls,
# istat, fsstat and blkls) of what a delete left behind.

# Checks for the tools these tests use (and EXTRA ones), then makes the
# scratch directory $WORK and goes there.
secure_scratch() {  # [EXTRA_TOOL...]
    export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
    local tool
    for tool in mkfs.fat fsck.fat mcopy fls blkls istat fsstat "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, sleuthkit, $*)"; exit 1; }
    done
    make_scratch
    WORK=$SCRATCH
    cd "$WORK" || exit 1
}

# Every name and every content that must vanish holds "ZQX" (never as the
# first character, which an ordinary delete replaces); nothing that stays does.
random_text() {  # SIZE: random bytes without the letters z and Z
    head -c $(($1 * 2)) /dev/urandom | tr -d 'zZ' | head -c "$1"
}
marker_text() {  # SIZE TAG
    local line="CZQXDATA-$2-" out=""
    while [ ${#out} -lt "$1" ]; do out+=$line; done
    printf '%s' "${out:0:$1}"
}

make_tree() {
    rm -rf "$WORK/src"
    mkdir -p "$WORK/src/X/DZQXD1/Dir ZQX Deep Long Name" "$WORK/src/X/EZQXEMPT" "$WORK/src/KEEP"
    cd "$WORK/src" || exit 1
    marker_text 700 alpha > X/SZQXA001.TXT
    marker_text 3000 longalpha > "X/Secret ZQX Long Alpha.txt"
    marker_text 1 b > X/DZQXD1/SZQXB002.DAT
    marker_text 5000 bravo > "X/DZQXD1/Dir ZQX Deep Long Name/Another ZQX Long Bravo.doc"
    random_text 4000 > KEEP/KEEP1.TXT
    random_text 3000 > "KEEP/Kept Long Name.bin"
    random_text 100 > ROOTKEEP.TXT
    random_text 1500 > old.txt
    cd "$WORK" || exit 1
}

# Formats IMAGE of SIZE_KB kilobytes (a test may define it otherwise).
format_image() {  # IMAGE MKFS_OPTIONS...
    local img=$1; shift
    mkfs.fat "$@" -C "$img" "$SIZE_KB" >/dev/null
}

make_image() {  # IMAGE MKFS_OPTIONS... ; FILLER_KB (environment, optional)
    local img=$1; shift
    rm -f "$img"
    format_image "$img" "$@" || exit 1
    if [ -n "${FILLER_KB:-}" ]; then
        head -c "${FILLER_KB}K" /dev/zero > "$WORK/filler.bin"
        mcopy -i "$img" "$WORK/filler.bin" ::/FILLER.BIN
    fi
    mcopy -s -i "$img" "$WORK/src/KEEP" "$WORK/src/ROOTKEEP.TXT" ::/
    mmd -i "$img" ::/X
    # An entry deleted earlier by another program, in a directory the walk works in.
    mcopy -i "$img" "$WORK/src/old.txt" ::/X/OLDZQX1.TXT
    mdel -i "$img" ::/X/OLDZQX1.TXT
    mcopy -s -i "$img" "$WORK/src/X/"* ::/X/
}

count_markers() {  # FILE: occurrences of the marker, as text or as a long name
    local a b
    a=$(LC_ALL=C grep -a -o -i 'zqx' "$1" | wc -l)
    b=$(LC_ALL=C grep -a -o -i -P 'z\x00q\x00x\x00' "$1" | wc -l)
    echo $((a + b))
}

# fls -r -d -l: deleted entries with their names and sizes.
deleted_listing() { fls -r -d -l "$1" > "$WORK/fls.out" 2>&1; }

# Deleted entries that show a size or a cluster. istat maps a first cluster
# of 0 to a sector before the cluster area (the FAT16 root area); only a
# sector inside the cluster area is a cluster.
entries_with_content() {  # IMAGE
    local n=0 inode size area
    area=$(fsstat "$1" | sed -n 's/^\*\* Cluster Area: \([0-9]*\) - .*/\1/p')
    while IFS=$'\t' read -r head _ _ _ _ _ size _; do
        inode=$(printf '%s' "$head" | sed -n 's/.* \([0-9][0-9]*\):$/\1/p')
        [ -n "$inode" ] || continue
        if [ "$size" != 0 ] ||
           istat "$1" "$inode" | sed -n '/^Sectors:/,$p' | tr -s ' ' '\n' |
               awk -v a="$area" '/^[0-9]+$/ && $1 >= a { f = 1 } END { exit !f }'; then
            n=$((n + 1))
        fi
    done < "$WORK/fls.out"
    echo "$n"
}

kept_files_identical() {  # IMAGE
    rm -rf "$WORK/out"; mkdir "$WORK/out"
    mcopy -s -n -i "$1" ::/KEEP ::/ROOTKEEP.TXT "$WORK/out/" 2>/dev/null
    diff -r "$WORK/src/KEEP" "$WORK/out/KEEP" >/dev/null && cmp -s "$WORK/src/ROOTKEEP.TXT" "$WORK/out/ROOTKEEP.TXT"
}

# The forensic run of one secure delete of A:\X..., and the test of one volume
# made by make_image: every schedule of passes, then the ordinary-delete control.
DONE=$'\n4 files, 4 directories deleted.\n'

secure_run() {  # LABEL IMAGE OPTIONS... (the drive: $LETTER, A by default)
    local label=$1 img=$2 letter=${LETTER:-A}; shift 2
    expect "$label: vrem $*" 0 "$DONE" -- both env "DOSDRIVE_$letter=$img" "$VREM" "$letter:\\X..." "$@" /verify=disabled
    deleted_listing "$img"
    check "$label: fls lists no deleted entry with a marker name" test "$(count_markers "$WORK/fls.out")" -eq 0
    check "$label: fls lists no deleted entry with a size or a cluster" test "$(entries_with_content "$img")" -eq 0
    blkls "$img" > "$WORK/blkls.out"
    check "$label: no marker in the unallocated blocks" test "$(count_markers "$WORK/blkls.out")" -eq 0
    check "$label: no marker anywhere in the image" test "$(count_markers "$img")" -eq 0
    fsck.fat -n "$img" > "$WORK/fsck.out" 2>&1
    check "$label: fsck.fat -n is clean" test $? -eq 0
    check "$label: the files outside the selection are byte-identical" kept_files_identical "$img"
}

volume_test() {  # LABEL MKFS_OPTIONS...
    local label=$1; shift
    local img="$WORK/vol.img" opts
    make_tree
    for opts in "/secure" "/secure=3" "/patterns=0,255" "/patterns=7 /secure=4"; do
        make_image "$img" "$@"
        check "$label: the markers are on the image before the delete" test "$(count_markers "$img")" -gt 0
        # shellcheck disable=SC2086
        secure_run "$label $opts" "$img" $opts
    done

    # The control: an ordinary delete leaves names and contents recoverable.
    make_image "$img" "$@"
    DOSDRIVE_A="$img" expect "$label ordinary delete" 0 "$DONE" -- both "$VREM" 'A:\X...' /verify=disabled
    deleted_listing "$img"
    check "$label ordinary delete: fls lists deleted entries with marker names" \
        test "$(count_markers "$WORK/fls.out")" -gt 0
    check "$label ordinary delete: fls lists deleted entries with sizes or clusters" \
        test "$(entries_with_content "$img")" -gt 0
    blkls "$img" > "$WORK/blkls.out"
    check "$label ordinary delete: the contents are in the unallocated blocks" \
        test "$(count_markers "$WORK/blkls.out")" -gt 0
    fsck.fat -n "$img" > "$WORK/fsck.out" 2>&1
    check "$label ordinary delete: fsck.fat -n is clean" test $? -eq 0
    check "$label ordinary delete: the files outside the selection are byte-identical" kept_files_identical "$img"
}
