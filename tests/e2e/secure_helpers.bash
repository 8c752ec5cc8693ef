# Helpers of the secure delete tests, sourced after lib.sh with $WORK set:
# a tree whose names and contents that must vanish hold the marker "ZQX",
# FAT images made of it by mkfs.fat and mtools, and the forensic judges
# (sleuthkit's fls, istat, fsstat and blkls) of what a delete left behind.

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

make_image() {  # IMAGE MKFS_OPTIONS... ; FILLER_KB (environment, optional)
    local img=$1; shift
    rm -f "$img"
    mkfs.fat "$@" -C "$img" "$SIZE_KB" >/dev/null || exit 1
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

