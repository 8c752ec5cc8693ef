#!/bin/bash
# vrem on image drives: exactly the selected files go (long-named ones with
# their long names), emptied directories are removed, every other file stays
# byte for byte, and fsck.fat finds nothing to repair.
# Sanitizer build: yes (directory entries and long names read and rewritten).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || { echo "mkfs.fat and mtools are needed"; exit $SKIP; }

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# The host tree copied onto each image (lower-case names come back the same).
make_tree() {
    rm -rf "$WORK/src"; mkdir -p "$WORK/src"
    cd "$WORK/src" || exit 1
    mkdir -p keep/sub del/sub1 del/sub2 del/sub3 del/deep/er/still
    for f in keep/k1.txt keep/sub/x.tmp del/a.tmp del/b.txt del/sub1/c.tmp del/sub1/d.dat del/sub2/e.tmp \
             del/deep/er/still/f.tmp r.tmp; do
        head -c $((RANDOM * 3 + 1)) /dev/urandom > "$f"
    done
    head -c 5000 /dev/urandom > "keep/Keep Long Name.document"
    head -c 9000 /dev/urandom > "del/A Long Temporary Name.tmp"
    head -c 100 /dev/urandom > "del/sub3/h.tmp"
    cd "$WORK" || exit 1
}

make_image() {  # IMAGE SIZE_KB
    rm -f "$1"
    mkfs.fat -C "$1" "$2" >/dev/null
    mcopy -s -i "$1" "$WORK/src/"* ::/
    mattrib -i "$1" +h ::/del/sub3/h.tmp
}

# The image's files, copied out with mtools.
copy_out() {  # IMAGE
    rm -rf "$WORK/out"; mkdir "$WORK/out"
    mcopy -s -n -i "$1" ::/ "$WORK/out/" 2>/dev/null
}

Q=$'    Are you sure (Y or [N])? '
for size in 1440 30000; do
    make_tree
    img="$WORK/image$size.img"
    make_image "$img" "$size"

    # ---- *.TMP in the DEL tree
    DOSDRIVE_X="$img" expect_input "$size: *.TMP under DEL" "y" 0 \
        $'\nDelete  X:\\DEL...*.TMP\n\nRecursive delete:   Verify = NONE\n\n'"$Q"$'y\n\n5 files, 4 directories deleted.\n' \
        -- both "$VREM" 'X:\DEL\...*.TMP'
    copy_out "$img"
    rm -f "$WORK/src/del/a.tmp" "$WORK/src/del/sub1/c.tmp" "$WORK/src/del/sub2/e.tmp" \
          "$WORK/src/del/deep/er/still/f.tmp" "$WORK/src/del/A Long Temporary Name.tmp"
    rmdir "$WORK/src/del/sub2" "$WORK/src/del/deep/er/still" "$WORK/src/del/deep/er" "$WORK/src/del/deep" 2>/dev/null
    check "$size: what is left is exactly the unselected files, byte for byte" diff -r "$WORK/src" "$WORK/out"
    fsck.fat -n "$img" > "$WORK/fsck.out"
    check "$size: fsck.fat clean after the pattern delete" test $? -eq 0
    check "$size: no long name left behind" sh -c "! mdir -/ -a -i '$img' ::/ | grep -q 'Long Temporary'"

    # ---- the whole disk: only the hidden file and its directories stay
    DOSDRIVE_X="$img" expect_input "$size: whole disk" "y" 0 \
        $'\nDelete  X:\\...*.*\n\nCAUTION:  Scope is the WHOLE DISK.\n\nRecursive delete:   Verify = NONE\n\n'"$Q"$'y\n\n6 files, 3 directories deleted.\n' \
        -- both "$VREM" 'X:\...'
    copy_out "$img"
    check "$size: only the hidden file remains" test "$(cd "$WORK/out" && find . -type f)" = "./del/sub3/h.tmp"
    check "$size: the hidden file is intact" cmp -s "$WORK/src/del/sub3/h.tmp" "$WORK/out/del/sub3/h.tmp"
    fsck.fat -n "$img" > "$WORK/fsck.out"
    check "$size: fsck.fat clean after the whole-disk delete" test $? -eq 0
    check "$size: fsck counts 3 entries in use" grep -q ': 3 files, ' "$WORK/fsck.out"
done

# ---- a read-only image: refused before the question, nothing deleted
make_tree
img="$WORK/readonly.img"
make_image "$img" 1440
chmod a-w "$img"
before=$(md5sum < "$img")
DOSDRIVE_X="$img" expect_input "read-only image: refused before the question" "y" 1 \
    $'\nError on drive X: access denied\n' -- both "$VREM" 'X:\DEL\...*.TMP'
check "read-only image unchanged" test "$(md5sum < "$img")" = "$before"
chmod u+w "$img"

finish
