#!/bin/bash
# vrem --long-names /secure on FAT12, FAT16 and FAT32 images made by mtools:
# files selected by their long names alone (their 8.3 aliases hold nothing
# of the pattern), and a tree named by its directory's long name, leave
# nothing behind that sleuthkit finds: no deleted entry whose name (long or
# short) holds the marker, no entry with a size or a cluster, no marker in
# the unallocated blocks or anywhere in the image; fsck.fat is clean and
# every other file is byte-identical. The same runs without /secure leave
# the names and contents found, so each judge is seen to fail.
# Sanitizer build: no.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/secure_helpers.bash"
source "$HERE/long_names_helpers.bash"
secure_scratch mdir mmd truncate
# A long name with a letter outside ASCII: mtools and vrem read it as UTF-8.
export LC_ALL=C.UTF-8

# Every name and content that must vanish holds the marker "ZQX"; the 8.3
# aliases mcopy gives (SECRET~1.TXT, PROJEC~1, ...) hold none of it, so only
# the long names can select these files by "*zqx*".
mkdir -p "$WORK/src/My Documents" "$WORK/src/Project ZQX Old/Deep ZQX Dir" "$WORK/src/Keep"
marker_text 3000 alpha > "$WORK/src/My Documents/Secret ZQX Alpha.txt"
marker_text 700 beta > "$WORK/src/My Documents/Secret ZQX Beta notes.txt"
marker_text 1200 umlaut > "$WORK/src/My Documents/Geheim ZQX Übung.txt"
marker_text 5000 bravo > "$WORK/src/Project ZQX Old/Deep ZQX Dir/Another ZQX Long Bravo.doc"
marker_text 10 charlie > "$WORK/src/Project ZQX Old/Top ZQX File.txt"
random_text 2000 > "$WORK/src/My Documents/Plain Kept File.txt"
random_text 4000 > "$WORK/src/Keep/Kept Long Name.bin"
random_text 100 > "$WORK/src/Keep/KEEP1.TXT"

make_volume() {  # IMAGE 12|16|32
    local img=$1
    rm -f "$img"
    case $2 in
        12) mkfs.fat -F 12 -C "$img" 1440 ;;
        16) mkfs.fat -F 16 -C "$img" 20480 ;;
        32) truncate -s 64M "$img" && mkfs.fat -F 32 -s 1 "$img" ;;
    esac > /dev/null || return 1
    # One file at a time, so that Alpha is SECRET~1.TXT and Beta SECRET~2.TXT.
    local f
    mmd -i "$img" ::/Keep '::/My Documents' '::/Project ZQX Old' '::/Project ZQX Old/Deep ZQX Dir' || return 1
    for f in 'Keep/Kept Long Name.bin' Keep/KEEP1.TXT 'My Documents/Secret ZQX Alpha.txt' \
             'My Documents/Secret ZQX Beta notes.txt' 'My Documents/Geheim ZQX Übung.txt' \
             'My Documents/Plain Kept File.txt' 'Project ZQX Old/Top ZQX File.txt' \
             'Project ZQX Old/Deep ZQX Dir/Another ZQX Long Bravo.doc'; do
        mcopy -i "$img" "$WORK/src/$f" "::/$f" || return 1
    done
}

kept_identical() {  # IMAGE
    rm -rf "$WORK/out"; mkdir "$WORK/out"
    mcopy -s -n -i "$1" ::/Keep "$WORK/out/" 2> /dev/null &&
        mcopy -n -i "$1" '::/My Documents/Plain Kept File.txt' "$WORK/out/" 2> /dev/null &&
        diff -r "$WORK/src/Keep" "$WORK/out/Keep" > /dev/null &&
        cmp -s "$WORK/src/My Documents/Plain Kept File.txt" "$WORK/out/Plain Kept File.txt"
}

# The two runs, with the options given (/secure or none): the files of My
# Documents whose long names hold "zqx", then the tree of "project zqx old"
# typed in other letter cases. vrem names them by their long names.
FILES_SAID=$'\nDirectory X:\\My Documents\n     Geheim ZQX Übung.txt\n     Secret ZQX Alpha.txt\n     Secret ZQX Beta notes.txt\n\n3 files, 0 directories deleted.\n'
TREE_SAID=$'\nDirectory X:\\Project ZQX Old\\Deep ZQX Dir\n     Another ZQX Long Bravo.doc\n\nDirectory X:\\Project ZQX Old\n     Top ZQX File.txt\n\n2 files, 2 directories deleted.\n'
long_name_runs() {  # LABEL IMAGE OPTIONS...
    local label=$1 img=$2; shift 2
    DOSDRIVE_X=$img expect "$label: vrem 'X:\\My Documents\\*zqx*' $*" 0 "$FILES_SAID" \
        -- both "$VREM" 'X:\My Documents\*zqx*' --long-names /list=all /verify=disabled "$@"
    DOSDRIVE_X=$img expect "$label: vrem 'X:\\project zqx OLD...' $*" 0 "$TREE_SAID" \
        -- both "$VREM" 'X:\project zqx OLD...' --long-names /list=all /verify=disabled "$@"
}

for fat in 12 16 32; do
    label="FAT$fat"
    img="$WORK/fat$fat.img"
    check "$label: the volume is made" make_volume "$img" "$fat"
    check "$label: the markers are on the image before the delete" has_marker "$img"
    check "$label: the aliases hold no marker" \
        bash -c '! mdir -i "$1" "::/My Documents" | grep -qi "^[^ ]*zqx"' _ "$img"
    long_name_runs "$label /secure" "$img" /secure
    check "$label /secure: fls reads the image" deleted_listing "$img"
    check "$label /secure: no deleted entry with a marker name in fls's listing" no_marker "$WORK/fls.out"
    check "$label /secure: no deleted entry with a size or a cluster" test "$(entries_with_content "$img")" -eq 0
    check "$label /secure: no marker in the unallocated blocks" unallocated_blocks_are no_marker "$img"
    check "$label /secure: no marker anywhere in the image" no_marker "$img"
    fsck.fat -n "$img" > "$WORK/fsck.out" 2>&1
    check "$label /secure: fsck.fat -n is clean" test $? -eq 0
    check "$label /secure: the other files are byte-identical" kept_identical "$img"

    # The control: the same runs without /secure leave what the judges find.
    check "$label control: the volume is made" make_volume "$img" "$fat"
    long_name_runs "$label control" "$img"
    check "$label control: fls reads the image" deleted_listing "$img"
    check "$label control: fls lists deleted entries with marker names" has_marker "$WORK/fls.out"
    check "$label control: fls lists \"Secret ZQX Alpha.txt\" deleted" grep -q 'Secret ZQX Alpha\.txt' "$WORK/fls.out"
    check "$label control: deleted entries with a size or a cluster" test "$(entries_with_content "$img")" -gt 0
    check "$label control: markers in the unallocated blocks" unallocated_blocks_are has_marker "$img"
    fsck.fat -n "$img" > "$WORK/fsck.out" 2>&1
    check "$label control: fsck.fat -n is clean" test $? -eq 0
    check "$label control: the other files are byte-identical" kept_identical "$img"
done

finish
