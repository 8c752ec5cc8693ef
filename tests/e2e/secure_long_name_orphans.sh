#!/bin/bash
# A secure delete leaves no long name behind in a directory it worked in,
# on FAT12, FAT16 and FAT32 images made by mkfs.fat and mtools, in the root
# and in a subdirectory. The directory holds, besides PLAIN.TXT:
# - secret-plan.doc, deleted earlier by a writer that knew no long names:
#   its 8.3 entry is E5h and its chain free, its long-name slots are live;
# - victim-notes.txt, whose slots' checksums lead to no entry (orphans in
#   front of the file vrem deletes);
# - broken-sequence.txt, whose last slot lost its 40h mark (orphans by
#   their sequence);
# - ordinary-long-name.txt, a file with a valid long name;
# - a hidden file and a directory with valid long names, which vrem
#   'X:\DIR\*.*' leaves alone.
# After vrem 'X:\DIR\*.*' /secure /verify=disabled, no fragment of the
# deleted long names is anywhere on the image (UTF-16LE, as the slots hold
# them), nor their 8.3 names, sleuthkit's fls -r -d lists none of them,
# fsck.fat -n is clean, and the kept entries and their slots are byte for
# byte as they were. Before the run each judge finds the names, so each is
# seen able to fail.
# Sanitizer build: yes (crafted long-name slots: live slots of a deleted entry, wrong checksums, a broken sequence).
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/fat_entries.bash"
source "$HERE/secure_helpers.bash"  # deleted_listing
source "$HERE/claims_helpers.bash"
claims_scratch fls mattrib

GONE_NAMES=(secret-plan.doc victim-notes.txt broken-sequence.txt ordinary-long-name.txt)
GONE_SHORT=('ECRET~1DOC' 'ICTIM~1TXT' 'ROKEN~1TXT' 'RDINA~1TXT')
mkdir -p src
for f in "${GONE_NAMES[@]}" 'Kept Hidden Name.txt' PLAIN.TXT; do
    printf 'the text of %s\n' "$f" > "src/$f"
done

# The directory DIR ("" for the root) of a volume of the type, crafted as
# said above. Sets HIDDEN_AT and FOLDER_AT (the kept entries' offsets).
orphans_volume() {  # IMAGE TYPE DIR
    local img=$1 dir=$2 f at c slot checksum
    new_volume "$img" "$2"
    dir=${3:+::/$3}
    [ -n "$dir" ] && mmd -i "$img" "$dir"
    mmd -i "$img" "${dir:-::}/Kept Folder Long"
    for f in "${GONE_NAMES[@]}" 'Kept Hidden Name.txt' PLAIN.TXT; do
        mcopy -i "$img" "src/$f" "${dir:-::}/$f" || exit 1
    done
    mattrib -i "$img" +h "${dir:-::}/Kept Hidden Name.txt"
    HIDDEN_AT=$(fat "$img" find KEPTHI~1 TXT) && FOLDER_AT=$(fat "$img" find KEPTFO~1 '') || exit 1

    # secret-plan.doc deleted by a writer that knew no long names.
    at=$(fat "$img" find SECRET~1 DOC) || exit 1
    read -r _ c _ < <(fat "$img" get "$at")
    for c in $(chain_of "$img" "$c"); do fat "$img" next "$c" 0 > /dev/null; done
    poke "$img" "$at" e5

    # victim-notes.txt: each slot's checksum one off.
    at=$(fat "$img" find VICTIM~1 TXT) || exit 1
    for slot in $(slots_before "$img" "$at"); do
        checksum=$(od -An -tu1 -N1 -j $((slot + 13)) "$img" | tr -d ' ')
        poke "$img" $((slot + 13)) "$(printf '%02x' $(( (checksum + 1) % 256 )))"
    done

    # broken-sequence.txt: its last slot (the first on disk, 42h) without 40h.
    at=$(fat "$img" find BROKEN~1 TXT) || exit 1
    slot=$(slots_before "$img" "$at" | tail -1)
    [ "$(od -An -tx1 -N1 -j "$slot" "$img" | tr -d ' ')" = 42 ] || { echo "FAIL: broken-sequence.txt has no slot 42h"; exit 1; }
    poke "$img" "$slot" 02
}

# fls -r -d lists a deleted entry of one of the names.
fls_lists_a_name() {  # IMAGE
    deleted_listing "$1" || return 2
    grep -q -i -e secret-plan -e victim-notes -e broken-sequence -e ordinary-long -e 'secret~1' \
        -e 'victim~1' -e 'broken~1' -e 'ordina~1' "$WORK/fls.out"
}
fls_lists_none() {  # IMAGE
    fls_lists_a_name "$1"
    [ $? -eq 1 ]
}
short_name_absent() {  # IMAGE SHORT (the 8.3 name's bytes after the first)
    image_lacks "$1" "$2"
}

orphan_tests() {  # TYPE DIR
    local type=$1 dir=$2 label file_spec k name
    label="FAT$type ${dir:-root}"
    file_spec="X:\\${dir:+$dir\\}*.*"
    orphans_volume orphans.img "$type" "$dir"
    cp orphans.img pristine.img

    # The judges find the names before the run.
    for name in "${GONE_NAMES[@]}"; do
        check "$label: before the run, the image holds $name" long_name_present pristine.img "$name"
    done
    check "$label: before the run, fls lists secret-plan.doc" fls_lists_a_name pristine.img
    check "$label: before the run, fsck.fat finds the orphans" eval '! fsck.fat -n pristine.img > /dev/null 2>&1'

    DOSDRIVE_X="$WORK/orphans.img" expect "$label: vrem '$file_spec' /secure" 0 \
        $'\n4 files, 0 directories deleted.\n' -- both "$VREM" "$file_spec" /secure /verify=disabled
    for k in "${!GONE_NAMES[@]}"; do
        check "$label: no fragment of ${GONE_NAMES[k]} is on the image" long_name_absent orphans.img "${GONE_NAMES[k]}"
        check "$label: nor its 8.3 name" short_name_absent orphans.img "${GONE_SHORT[k]}"
    done
    check "$label: fls lists none of the names" fls_lists_none orphans.img
    check "$label: fsck.fat -n is clean" fsck_clean orphans.img
    check "$label: the hidden file's entry and slots are as they were" \
        test "$(entry_and_slots_hex pristine.img "$HIDDEN_AT")" = "$(entry_and_slots_hex orphans.img "$HIDDEN_AT")"
    check "$label: the folder's entry and slots are as they were" \
        test "$(entry_and_slots_hex pristine.img "$FOLDER_AT")" = "$(entry_and_slots_hex orphans.img "$FOLDER_AT")"
    check "$label: mtools shows both long names" \
        eval "mdir -a -i orphans.img '::/$dir' 2> /dev/null | grep -q ' Kept Hidden Name\.txt\$' &&
              mdir -i orphans.img '::/$dir' 2> /dev/null | grep -q ' Kept Folder Long\$'"
}

for type in 12 16 32; do
    orphan_tests "$type" ""
    orphan_tests "$type" DOCS
done

finish
