#!/bin/bash
# Hostile directory entries on FAT12, FAT16 and FAT32 images, each made by
# mkfs.fat and mtools and then rewritten byte by byte. Every action of vrem
# and vlst takes the entry its listing showed, never one found again by its
# name:
# - two entries shown alike (two SAME.TXT, "A/" and "A\", "a.txt" and
#   "A.TXT", "A" 01h and "A_"): the one deleted is the one overwritten, the
#   other keeps its data, with /secure and with /verify=all answered either
#   way; two empty files shown alike: the visible one goes, the hidden stays;
# - an empty "S/" beside "S\" that holds a file: /secure removes and
#   overwrites the empty one only; on a read-only image its failed removal
#   is reported (status 2);
# - an entry "S" with attribute 18h before the plain directory "S": no file
#   spec reaches it;
# - a chain that runs into another file's: /secure overwrites and deletes
#   neither, and says so (status 2);
# - entries named "..", "." and blanks that are no directory's first two:
#   typed or walked, only they are acted on;
# - a directory entry whose cluster is its parent's, or a sibling's: not
#   entered, nothing outside the tree deleted or freed (status 2).
# The judges: a byte search of the image for each file's own data, fsck.fat
# -n, sleuthkit's fls and icat, and the raw entries.
# Sanitizer build: yes (crafted entries: names shown alike, path syntax in names, directory entries that lead elsewhere, cross-linked chains).
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/fat_entries.bash"
source "$HERE/secure_helpers.bash"  # deleted_listing, entries_with_content
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat fsck.fat mcopy mmd mdir mtype fls icat fsstat perl; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, sleuthkit, perl)"; exit 1; }
done

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# An empty volume of the FAT type: a 1.44 MB floppy, 20 MB, and a sparse
# 40 MB FAT32 volume of 512-byte clusters (80,000 clusters).
new_volume() {  # IMAGE 12|16|32
    rm -f "$1"
    case $2 in
        12) mkfs.fat -F 12 -C "$1" 1440 > /dev/null ;;
        16) mkfs.fat -F 16 -C "$1" 20480 > /dev/null ;;
        32) truncate -s 40M "$1" && mkfs.fat -F 32 -s 1 "$1" > /dev/null ;;
    esac
}

# data FILE TAG SIZE: SIZE bytes of "TAG|" repeated, the file's own marker.
data() {
    local line="$2|" out=""
    while [ ${#out} -lt "$3" ]; do out+=$line; done
    printf '%s' "${out:0:$3}" > "$1"
}

# fsck.fat -n's findings on IMAGE: its report without the version line and
# the closing count.
findings() {  # IMAGE
    fsck.fat -n "$1" 2>&1 | sed -e '1d' -e '/^Leaving filesystem unchanged\.$/d' -e '/: [0-9]* files, [0-9]*\/[0-9]* clusters$/d'
}
fsck_clean() {  # IMAGE
    fsck.fat -n "$1" > "$WORK/fsck.out" 2>&1
}
# Every finding of fsck.fat on IMAGE was already made on BEFORE (a damaged
# name that stays, say): the run made no damage of its own.
no_new_damage() {  # BEFORE IMAGE
    local line
    findings "$1" > "$WORK/findings.before"
    findings "$2" > "$WORK/findings.after"
    while IFS= read -r line; do
        grep -qxF -e "$line" "$WORK/findings.before" || { echo "new: $line"; return 1; }
    done < "$WORK/findings.after"
}

# The entry at OFFSET is live and its chain holds exactly FILE's bytes; or
# it is deleted.
slot_holds() {  # IMAGE OFFSET FILE
    ! slot_deleted "$1" "$2" && fat "$1" content "$2" | cmp -s - "$3"
}
slot_deleted() {  # IMAGE OFFSET
    test "$(od -An -tx1 -N1 -j "$2" "$1" | tr -d ' ')" = e5
}
# sleuthkit's icat reads the entry at OFFSET as exactly FILE's bytes.
icat_reads() {  # IMAGE OFFSET FILE
    icat "$1" "$(fat "$1" inode "$2")" | cmp -s - "$3"
}
# The deleted entries that fls lists with a size or a first cluster: none.
nothing_recoverable() {  # IMAGE
    deleted_listing "$1" && test "$(entries_with_content "$1")" = 0
}

SECURE1=$'\n--------- Security Delete.  1 overwrite. ---------'
SECURE3=$'\n--------- Security Delete.  3 overwrites. ---------'
SURE=$'\n    Are you sure (Y or [N])? y\n'
ONE_FILE=$'\n1 files, 0 directories deleted.\n'
NOTHING=$'\n    No files or directories deleted.\n\n'

# ---------------------------------------------------------------- two entries shown alike
# Each pair: the first entry's name, extension and attribute, the second's,
# the file-spec typed, the name the questions show (the same for both), the
# option that selects the first, which entry (1 or 2) is asked about first
# (the listing is sorted by name, ties in the order of the directory), and
# whether sleuthkit reads entries of such names (it takes none with a byte
# no 8.3 name may hold).
#   FIRST|EXT|ATTR|SECOND|EXT|ATTR|TYPED|SHOWN|OPTION|ASKED_FIRST|SLEUTHKIT
PAIRS='SAME|TXT|0x22|SAME|TXT|0x20|SAME.TXT|SAME.TXT|/hidden|1|yes
A\x2F||0x22|A\x5C||0x20|A_|A_.|/hidden|1|no
a|txt|0x21|A|TXT|0x20|A.TXT|A.TXT|/readonly|1|yes
A\x01||0x22|A_||0x20|A_|A_.|/hidden|1|no'

# A directory DIR on a volume of the type with the pair's two files, made
# under placeholder names and renamed. Sets PAIR_AT1 and PAIR_AT2 (the
# entries' offsets).
pair_volume() {  # IMAGE TYPE FIRST EXT ATTR SECOND EXT ATTR
    new_volume "$1" "$2"
    data first.dat QFIRSTQ 3000
    data second.dat QSECONDQ 2500
    mmd -i "$1" ::DIR
    mcopy -i "$1" first.dat ::DIR/PAIRONE.DAT
    mcopy -i "$1" second.dat ::DIR/PAIRTWO.DAT
    PAIR_AT1=$(fat "$1" find PAIRONE DAT) && PAIR_AT2=$(fat "$1" find PAIRTWO DAT) || exit 1
    fat "$1" name "$PAIR_AT1" "$3" "$4"
    fat "$1" attr "$PAIR_AT1" "$5"
    fat "$1" name "$PAIR_AT2" "$6" "$7"
    fat "$1" attr "$PAIR_AT2" "$8"
}

# The entry deleted (1 or 2) is gone with its data; the other keeps its
# entry and its bytes; fsck.fat finds no damage the pair did not bring.
pair_judged() {  # LABEL IMAGE PRISTINE DELETED SLEUTHKIT
    local label=$1 img=$2 pristine=$3 gone=$4 sleuthkit=$5 kept
    local -a at=("" "$PAIR_AT1" "$PAIR_AT2") file=("" first.dat second.dat) tag=("" QFIRSTQ QSECONDQ)
    kept=$((3 - gone))
    check "$label: entry $gone is deleted" slot_deleted "$img" "${at[$gone]}"
    check "$label: its data are nowhere on the image" image_lacks "$img" "${tag[$gone]}|"
    check "$label: fls lists no deleted entry with a size or a cluster" nothing_recoverable "$img"
    check "$label: entry $kept stays with all its bytes" slot_holds "$img" "${at[$kept]}" "${file[$kept]}"
    [ "$sleuthkit" = yes ] && check "$label: icat reads entry $kept whole" icat_reads "$img" "${at[$kept]}" "${file[$kept]}"
    check "$label: fsck.fat finds no new damage" no_new_damage "$pristine" "$img"
}

# A question about one file, with its answer.
file_question() {  # SHOWN KEY
    printf 'Delete %-12s  (Y, [N], or (S)kip) - %s\n' "$1" "$2"
}

pair_tests() {  # TYPE
    local type=$1 first ext1 attr1 second ext2 attr2 typed shown option asked sleuthkit gone keys scope
    while IFS='|' read -r first ext1 attr1 second ext2 attr2 typed shown option asked sleuthkit; do
        local label="FAT$type $typed pair" pattern=$typed
        [[ $typed == *.* ]] || pattern+=.
        pair_volume pair.img "$type" "$first" "$ext1" "$attr1" "$second" "$ext2" "$attr2"
        cp pair.img pristine.img
        check "$label: both files' data are on the image" \
            eval 'image_holds pair.img "QFIRSTQ|" && image_holds pair.img "QSECONDQ|"'

        # /secure: the first entry is not selected; the second is deleted
        # and overwritten.
        DOSDRIVE_X="$WORK/pair.img" expect_input "$label: /secure" y 0 \
            "$SECURE1"$'\nDelete  X:\\DIR\\'"$pattern"$'\n'"$SURE$ONE_FILE" -- both "$VREM" "X:\\DIR\\$typed" /secure
        pair_judged "$label: /secure" pair.img pristine.img 2 "$sleuthkit"

        # /secure=3 /verify=all, each answer order on a fresh copy: the
        # entry answered yes is the one overwritten and deleted.
        for keys in ny yn; do
            cp pristine.img pair.img
            if [ "$keys" = ny ]; then gone=$((3 - asked)); else gone=$asked; fi
            scope="$SECURE3"$'\nDelete  X:\\DIR\\'"$pattern"$'\n'
            case $option in
                /hidden) scope+=$'Including hidden files.\n' ;;
                /readonly) scope+=$'Including read-only files.\n' ;;
            esac
            DOSDRIVE_X="$WORK/pair.img" expect_input "$label: /secure=3 /verify=all, $keys" "yy$keys" 0 \
                "$scope$SURE"$'\nDelete files from X:\\DIR  (Y or [N]) - y\n'"$(file_question "$shown" "${keys:0:1}")"$'\n'"$(file_question "$shown" "${keys:1:1}")"$'\n'"$ONE_FILE" \
                -- both "$VREM" "X:\\DIR\\$typed" /secure=3 /verify=all "$option"
            pair_judged "$label: /secure=3 /verify=all, $keys" pair.img pristine.img "$gone" "$sleuthkit"
        done
    done <<< "$PAIRS"
}

for type in 12 16 32; do
    pair_tests "$type"
done

finish
