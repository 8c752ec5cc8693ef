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
#   overwrites the empty one only; a read-only image is refused before the
#   question;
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

# The entry at OFFSET is live and its chain holds exactly FILE's bytes.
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
    [ "$sleuthkit" = yes ] && check "$label: fls lists no deleted entry with a size or a cluster" nothing_recoverable "$img"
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

        # The control: an ordinary delete of the same file leaves its data,
        # and the judges find them.
        cp pristine.img pair.img
        DOSDRIVE_X="$WORK/pair.img" expect_input "$label: ordinary delete" y 0 \
            $'\nDelete  X:\\DIR\\'"$pattern"$'\n'"$SURE$ONE_FILE" -- both "$VREM" "X:\\DIR\\$typed"
        check "$label: ordinary delete: entry 2 is deleted" slot_deleted pair.img "$PAIR_AT2"
        check "$label: ordinary delete: its data stay on the image" image_holds pair.img "QSECONDQ|"
        [ "$sleuthkit" = yes ] && check "$label: ordinary delete: fls lists it with its size" \
            eval 'deleted_listing pair.img && test "$(entries_with_content pair.img)" = 1'
        check "$label: ordinary delete: entry 1 stays with all its bytes" slot_holds pair.img "$PAIR_AT1" first.dat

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

# ---------------------------------------------------------------- two empty files shown alike
# A hidden "A:B.TXT" and a visible "A/B.TXT" in the root, both of size 0
# and cluster 0: only their places tell them apart.
empty_pair_tests() {  # TYPE
    local type=$1 label="FAT$1 two empty files" at1 at2
    new_volume empty.img "$type"
    : > empty.dat
    mcopy -i empty.img empty.dat ::/EMPTYONE.TXT
    mcopy -i empty.img empty.dat ::/EMPTYTWO.TXT
    at1=$(fat empty.img find EMPTYONE TXT) && at2=$(fat empty.img find EMPTYTWO TXT) || exit 1
    fat empty.img name "$at1" 'A:B' TXT
    fat empty.img attr "$at1" 0x22
    fat empty.img name "$at2" 'A/B' TXT
    cp empty.img pristine.img
    DOSDRIVE_A="$WORK/empty.img" expect_input "$label: vrem 'A:\\A_B.TXT'" y 0 \
        $'\nDelete  A:\\A_B.TXT\n'"$SURE$ONE_FILE" -- both "$VREM" 'A:\A_B.TXT'
    check "$label: the visible one is deleted" slot_deleted empty.img "$at2"
    check "$label: the hidden one stays as it was" cmp -s <(dd if=empty.img bs=1 skip="$at1" count=32 status=none) \
        <(dd if=pristine.img bs=1 skip="$at1" count=32 status=none)
    check "$label: fsck.fat finds no new damage" no_new_damage pristine.img empty.img
}

# ---------------------------------------------------------------- "S\" and an empty "S/"
# DIR holds "S\" with KEEP.DAT, then "S/", empty but for an entry deleted
# earlier, whose name is the marker QDELQ. Sets S_KEEP, S_EMPTY (the
# directories' entries) and KEEP_AT (KEEP.DAT's).
slash_volume() {  # IMAGE TYPE
    new_volume "$1" "$2"
    data keep.dat QKEEPQ 1200
    : > gone.dat
    mmd -i "$1" ::DIR ::DIR/SQKEEP ::DIR/SQEMPTY
    mcopy -i "$1" keep.dat ::DIR/SQKEEP/KEEP.DAT
    mcopy -i "$1" gone.dat ::DIR/SQEMPTY/QDELQ.TXT
    mdel -i "$1" ::DIR/SQEMPTY/QDELQ.TXT
    S_KEEP=$(fat "$1" find SQKEEP '') && S_EMPTY=$(fat "$1" find SQEMPTY '') && KEEP_AT=$(fat "$1" find KEEP DAT) || exit 1
    fat "$1" name "$S_KEEP" 'S\x5C' ''
    fat "$1" name "$S_EMPTY" 'S\x2F' ''
}

# The entry at OFFSET, its first cluster and that cluster's FAT entry are
# as on BEFORE.
entry_untouched() {  # BEFORE IMAGE OFFSET
    local cluster
    read -r _ cluster _ < <(fat "$2" get "$3")
    cmp -s <(dd if="$1" bs=1 skip="$3" count=32 status=none) <(dd if="$2" bs=1 skip="$3" count=32 status=none) &&
        cmp -s <(cluster_bytes "$1" "$cluster") <(cluster_bytes "$2" "$cluster") &&
        test "$(fat "$1" next "$cluster")" = "$(fat "$2" next "$cluster")"
}
# Every byte of cluster N of IMAGE is BYTE (two hex digits).
cluster_is() {  # IMAGE N BYTE
    test "$(cluster_bytes "$1" "$2" | od -An -v -tx1 | tr -s ' \n' '\n' | sed '/^$/d' | sort -u)" = "$3"
}

slash_tests() {  # TYPE
    local type=$1 label="FAT$1 S\\ and an empty S/" cluster
    slash_volume slash.img "$type"
    cp slash.img pristine.img
    read -r _ cluster _ < <(fat slash.img get "$S_EMPTY")
    check "$label: the deleted entry's name is on the image" image_holds slash.img 'DELQ   TXT'
    DOSDRIVE_X="$WORK/slash.img" expect_input "$label: vrem 'X:\\DIR...\\*.TXT' /secure" y 0 \
        "$SECURE1"$'\nDelete  X:\\DIR...*.TXT\n\nRecursive delete:   Verify = NONE\n'"$SURE"$'\n0 files, 1 directories deleted.\n' \
        -- both "$VREM" 'X:\DIR...\*.TXT' /secure
    check "$label: the empty S/ is removed" slot_deleted slash.img "$S_EMPTY"
    check "$label: its cluster is overwritten" cluster_is slash.img "$cluster" f6
    check "$label: its cluster is free" test "$(fat slash.img next "$cluster")" = 0
    check "$label: the name deleted in it is gone" image_lacks slash.img 'DELQ   TXT'
    check "$label: S\\ is as it was" entry_untouched pristine.img slash.img "$S_KEEP"
    check "$label: KEEP.DAT keeps all its bytes" slot_holds slash.img "$KEEP_AT" keep.dat
    check "$label: fsck.fat finds no new damage" no_new_damage pristine.img slash.img
}

# The same on a read-only image, run by a user whom permission bits bind:
# the drive is refused before the question, nothing is touched.
read_only_tests() {  # TYPE
    local type=$1 label="FAT$1 read-only image, S\\ and an empty S/"
    slash_volume ro.img "$type"
    cp ro.img pristine.img
    chmod a-w ro.img
    DOSDRIVE_X="$WORK/ro.img" expect_input "$label: vrem 'X:\\DIR...\\*.TXT'" y 1 \
        $'\nError on drive X: access denied\n' -- both "${AS_USER[@]}" "$VREM" 'X:\DIR...\*.TXT'
    check "$label: the image is unchanged" cmp -s pristine.img ro.img
    chmod u+w ro.img
}

# The bytes SIZE takes on IMAGE: whole clusters.
allocated() {  # IMAGE SIZE
    local bytes; bytes=$(fat "$1" bytes)
    echo $(( (($2 + bytes - 1) / bytes) * bytes ))
}

# ---------------------------------------------------------------- an entry "S" of attribute 18h
# DIR holds "S" with attribute 18h (volume label and directory), holding
# KEEP.DAT, then the plain directory "S" holding TWO.TXT. Sets S_LABEL,
# S_PLAIN, KEEP_AT and TWO_AT.
label_volume() {  # IMAGE TYPE
    new_volume "$1" "$2"
    data keep.dat QKEEPQ 1200
    data two.dat QTWOQ 1500
    mmd -i "$1" ::DIR ::DIR/SQLABEL ::DIR/SQPLAIN
    mcopy -i "$1" keep.dat ::DIR/SQLABEL/KEEP.DAT
    mcopy -i "$1" two.dat ::DIR/SQPLAIN/TWO.TXT
    S_LABEL=$(fat "$1" find SQLABEL '') && S_PLAIN=$(fat "$1" find SQPLAIN '') &&
        KEEP_AT=$(fat "$1" find KEEP DAT) && TWO_AT=$(fat "$1" find TWO TXT) || exit 1
    fat "$1" name "$S_LABEL" S ''
    fat "$1" attr "$S_LABEL" 0x18
    fat "$1" name "$S_PLAIN" S ''
}

# The plain S is gone (with /secure, its cluster overwritten), the 18h
# entry and what it holds are as they were.
label_judged() {  # LABEL IMAGE plain|secure
    local cluster
    read -r _ cluster _ < <(fat pristine.img get "$S_PLAIN")
    check "$1: the 18h entry and its cluster are as they were" entry_untouched pristine.img "$2" "$S_LABEL"
    check "$1: KEEP.DAT keeps all its bytes" slot_holds "$2" "$KEEP_AT" keep.dat
    check "$1: the plain S is removed" slot_deleted "$2" "$S_PLAIN"
    check "$1: the plain S's cluster is free" test "$(fat "$2" next "$cluster")" = 0
    if [ "$3" = secure ]; then
        check "$1: the plain S's cluster is overwritten" cluster_is "$2" "$cluster" f6
        check "$1: TWO.TXT's data are nowhere on the image" image_lacks "$2" 'QTWOQ|'
    else
        check "$1: TWO.TXT is deleted" slot_deleted "$2" "$TWO_AT"
    fi
    check "$1: fsck.fat finds no new damage" no_new_damage pristine.img "$2"
    check "$1: mtools reads DIR" eval "mdir -i '$2' ::DIR > /dev/null"
}

label_tests() {  # TYPE
    local type=$1 label="FAT$1 S of attribute 18h"
    label_volume label.img "$type"
    cp label.img pristine.img
    DOSDRIVE_X="$WORK/label.img" expect "$label: vlst 'X:\\DIR\\S\\*.*'" 0 \
        $'\nDirectory X:\\DIR\\S\n\ntwo.txt        \n\nTotal of 1 files, 1,500 bytes, '"$(grouped "$(allocated label.img 1500)")"$' allocated.\n'"$(free_line label.img)"$'\n' \
        -- both "$VLST" 'X:\DIR\S\*.*' /nopause
    DOSDRIVE_X="$WORK/label.img" expect_input "$label: vrem 'X:\\DIR\\S'" y 0 \
        $'\nDelete  X:\\DIR\\S.\n'"$SURE"$'\n1 files, 1 directories deleted.\n' -- both "$VREM" 'X:\DIR\S'
    label_judged "$label: vrem 'X:\\DIR\\S'" label.img plain
    cp pristine.img label.img
    DOSDRIVE_X="$WORK/label.img" expect_input "$label: vrem 'X:\\DIR\\S\\*.*' /secure" y 0 \
        "$SECURE1"$'\nDelete  X:\\DIR\\S\\*.*\n'"$SURE"$'\n1 files, 1 directories deleted.\n' \
        -- both "$VREM" 'X:\DIR\S\*.*' /secure
    label_judged "$label: vrem 'X:\\DIR\\S\\*.*' /secure" label.img secure
}

# ---------------------------------------------------------------- a cross-link
# A.TXT's chain runs into B.TXT's first cluster; F.TXT's into the cluster
# of the empty directory E. Sets A_AT, B_AT, E_AT, F_AT.
cross_volume() {  # IMAGE TYPE
    local a b e f
    new_volume "$1" "$2"
    data a.dat QAAQ 300
    data b.dat QBBQ 3000
    data f.dat QFFQ 300
    mcopy -i "$1" a.dat ::/A.TXT
    mcopy -i "$1" b.dat ::/B.TXT
    mcopy -i "$1" f.dat ::/F.TXT
    mmd -i "$1" ::E
    A_AT=$(fat "$1" find A TXT) && B_AT=$(fat "$1" find B TXT) && E_AT=$(fat "$1" find E '') &&
        F_AT=$(fat "$1" find F TXT) || exit 1
    read -r _ a _ < <(fat "$1" get "$A_AT")
    read -r _ b _ < <(fat "$1" get "$B_AT")
    read -r _ e _ < <(fat "$1" get "$E_AT")
    read -r _ f _ < <(fat "$1" get "$F_AT")
    fat "$1" next "$a" "$b" > /dev/null
    fat "$1" next "$f" "$e" > /dev/null
}

cross_tests() {  # TYPE
    local type=$1 label="FAT$1 cross-linked" pair file other
    cross_volume cross.img "$type"
    cp cross.img pristine.img
    check "$label: fsck.fat sees the cross-link" eval "! fsck_clean cross.img"
    # Each file's chain claims clusters of the other's: neither is
    # overwritten, nor deleted.
    for pair in 'A.TXT B.TXT' 'B.TXT A.TXT'; do
        read -r file other <<< "$pair"
        cp pristine.img cross.img
        DOSDRIVE_X="$WORK/cross.img" expect_input "$label: vrem 'X:\\$file' /secure" y 2 \
            "$SECURE1"$'\nDelete  X:\\'"$file"$'\n'"$SURE"$'X:\\'"$file shares clusters with X:\\$other: not overwritten"$'\n'"$NOTHING" \
            -- both "$VREM" "X:\\$file" /secure
        check "$label: $file: A.TXT's entry and first cluster are as they were" entry_untouched pristine.img cross.img "$A_AT"
        check "$label: $file: B.TXT keeps all its bytes" slot_holds cross.img "$B_AT" b.dat
        check "$label: $file: mtools reads B.TXT whole" eval "mtype -i cross.img ::/B.TXT | cmp -s - b.dat"
        check "$label: $file: the image is unchanged" cmp -s pristine.img cross.img
    done
    cp pristine.img cross.img
    DOSDRIVE_X="$WORK/cross.img" expect_input "$label: vrem 'X:\\E...' /secure" y 2 \
        "$SECURE1"$'\nDelete  X:\\E...*.*\n\nRecursive delete:   Verify = NONE\n'"$SURE"$'X:\\E shares clusters with X:\\F.TXT: not overwritten\n'"$NOTHING" \
        -- both "$VREM" 'X:\E...' /secure
    check "$label: E: its entry and cluster are as they were" entry_untouched pristine.img cross.img "$E_AT"
    check "$label: E: F.TXT's entry and first cluster are as they were" entry_untouched pristine.img cross.img "$F_AT"
    check "$label: E: fsck.fat finds no new damage" no_new_damage pristine.img cross.img
}

# ---------------------------------------------------------------- "..", "." and blank names
# TOP holds KEEP.TXT and X; X holds A.TXT and an entry named NAME (8 bytes
# of name, blank extension) that is not one of its first two: a directory
# holding IN.TXT, or a file. Sets TOP_AT, X_AT, KEEP_AT, A_AT, N_AT, IN_AT.
dots_volume() {  # IMAGE TYPE NAME dir|file
    new_volume "$1" "$2"
    data keep.dat QKEEPQ 1200
    data a.dat QAAQ 1300
    data in.dat QINQ 1400
    data n.dat QNNQ 1500
    mmd -i "$1" ::TOP ::TOP/X
    mcopy -i "$1" keep.dat ::TOP/KEEP.TXT
    mcopy -i "$1" a.dat ::TOP/X/A.TXT
    IN_AT=
    if [ "$4" = dir ]; then
        mmd -i "$1" ::TOP/X/NQ
        mcopy -i "$1" in.dat ::TOP/X/NQ/IN.TXT
        IN_AT=$(fat "$1" find IN TXT) || exit 1
    else
        mcopy -i "$1" n.dat ::TOP/X/NQ
    fi
    TOP_AT=$(fat "$1" find TOP '') && X_AT=$(fat "$1" find X '') && KEEP_AT=$(fat "$1" find KEEP TXT) &&
        A_AT=$(fat "$1" find A TXT) && N_AT=$(fat "$1" find NQ '') || exit 1
    fat "$1" name "$N_AT" "$3" ''
}

# What stays outside X: TOP's entry and KEEP.TXT, and a TOP that mtools
# and vlst read.
outside_x_kept() {  # LABEL IMAGE
    check "$1: TOP's entry is as it was" cmp -s <(dd if=pristine.img bs=1 skip="$TOP_AT" count=32 status=none) \
        <(dd if="$2" bs=1 skip="$TOP_AT" count=32 status=none)
    check "$1: TOP\\KEEP.TXT keeps all its bytes" slot_holds "$2" "$KEEP_AT" keep.dat
    check "$1: mtools reads TOP\\KEEP.TXT whole" eval "mtype -i '$2' ::TOP/KEEP.TXT | cmp -s - keep.dat"
    check "$1: vlst reads TOP" eval "DOSDRIVE_A='$2' '$VLST' 'A:\\TOP' /nopause > /dev/null"
    check "$1: fsck.fat -n is clean" fsck_clean "$2"
}

dots_tests() {  # TYPE
    local type=$1 name shown secure option label cluster
    for name in '\x2E\x2E|__' '\x2E|_' '|_'; do
        shown=${name#*|}
        name=${name%|*}
        # Typed: the file-spec names the directory, and vrem deletes what
        # it holds, then removes it.
        for secure in plain secure; do
            label="FAT$type directory $shown typed, $secure"
            option=(); [ "$secure" = secure ] && option=(/secure)
            dots_volume dots.img "$type" "$name" dir
            cp dots.img pristine.img
            read -r _ cluster _ < <(fat dots.img get "$N_AT")
            DOSDRIVE_A="$WORK/dots.img" expect "$label: vrem 'A:\\TOP\\X\\$shown'" 0 \
                $'\n1 files, 1 directories deleted.\n' -- both "$VREM" "A:\\TOP\\X\\$shown" /verify=disabled "${option[@]}"
            check "$label: the directory is removed" slot_deleted dots.img "$N_AT"
            check "$label: X\\A.TXT keeps all its bytes" slot_holds dots.img "$A_AT" a.dat
            if [ "$secure" = secure ]; then
                check "$label: IN.TXT's data are nowhere on the image" image_lacks dots.img 'QINQ|'
                check "$label: the directory's cluster is overwritten" cluster_is dots.img "$cluster" f6
            else
                check "$label: IN.TXT is deleted" slot_deleted dots.img "$IN_AT"
            fi
            outside_x_kept "$label" dots.img
        done

        # Walked: a file of that name among X's files.
        for secure in plain secure; do
            label="FAT$type file $shown walked, $secure"
            option=(); [ "$secure" = secure ] && option=(/secure)
            dots_volume dots.img "$type" "$name" file
            cp dots.img pristine.img
            read -r _ cluster _ < <(fat dots.img get "$X_AT")
            DOSDRIVE_A="$WORK/dots.img" expect "$label: vrem 'A:\\TOP\\X\\*.*'" 0 \
                $'\n2 files, 1 directories deleted.\n' -- both "$VREM" 'A:\TOP\X\*.*' /verify=disabled "${option[@]}"
            check "$label: X is removed" slot_deleted dots.img "$X_AT"
            if [ "$secure" = secure ]; then
                check "$label: the file's data are nowhere on the image" image_lacks dots.img 'QNNQ|'
                check "$label: A.TXT's data are nowhere on the image" image_lacks dots.img 'QAAQ|'
                check "$label: X's cluster is overwritten" cluster_is dots.img "$cluster" f6
            fi
            outside_x_kept "$label" dots.img
        done

        # Walked through: the directory of that name in a tree.
        label="FAT$type directory $shown walked, secure"
        dots_volume dots.img "$type" "$name" dir
        cp dots.img pristine.img
        DOSDRIVE_A="$WORK/dots.img" expect "$label: vrem 'A:\\TOP\\X...'" 0 \
            $'\n2 files, 2 directories deleted.\n' -- both "$VREM" 'A:\TOP\X...' /verify=disabled /secure
        check "$label: IN.TXT's data are nowhere on the image" image_lacks dots.img 'QINQ|'
        check "$label: A.TXT's data are nowhere on the image" image_lacks dots.img 'QAAQ|'
        outside_x_kept "$label" dots.img
    done
}

# ---------------------------------------------------------------- directory entries that lead elsewhere
# TOP holds KEEP.TXT and X; the root holds KEEP with K.TXT; X holds A.TXT
# and LINK, a directory entry whose first cluster is TOP's (its parent's
# parent) or KEEP's (a sibling tree's), as a damaged volume may hold. Sets
# TOP_AT, KEEP_AT, KDIR_AT, K_AT, A_AT, LINK_AT.
link_volume() {  # IMAGE TYPE parent|sibling
    local target
    new_volume "$1" "$2"
    data keep.dat QKEEPQ 1200
    data k.dat QKKQ 1300
    data a.dat QAAQ 1400
    : > empty.dat
    mmd -i "$1" ::TOP ::TOP/X ::KEEP
    mcopy -i "$1" keep.dat ::TOP/KEEP.TXT
    mcopy -i "$1" k.dat ::KEEP/K.TXT
    mcopy -i "$1" a.dat ::TOP/X/A.TXT
    mcopy -i "$1" empty.dat ::TOP/X/LINK
    TOP_AT=$(fat "$1" find TOP '') && KEEP_AT=$(fat "$1" find KEEP TXT) && KDIR_AT=$(fat "$1" find KEEP '') &&
        K_AT=$(fat "$1" find K TXT) && A_AT=$(fat "$1" find A TXT) && LINK_AT=$(fat "$1" find LINK '') || exit 1
    if [ "$3" = parent ]; then
        read -r _ target _ < <(fat "$1" get "$TOP_AT")
    else
        read -r _ target _ < <(fat "$1" get "$KDIR_AT")
    fi
    fat "$1" attr "$LINK_AT" 0x10
    fat "$1" cluster "$LINK_AT" "$target"
}

link_tests() {  # TYPE
    local type=$1 kind secure option label reason
    for kind in parent sibling; do
        # A LINK that leads back to a directory on the way down is a loop;
        # one that leads sideways fails the check of its ".." entry.
        reason="read fault"; [ "$kind" = parent ] && reason="directory contains itself"
        for secure in plain secure; do
            label="FAT$type LINK to its $kind, $secure"
            option=(); [ "$secure" = secure ] && option=(/secure)
            link_volume link.img "$type" "$kind"
            cp link.img pristine.img
            DOSDRIVE_A="$WORK/link.img" expect "$label: vrem 'A:\\TOP\\X...'" 2 \
                $'Unable to read directory A:\\TOP\\X\\LINK: '"$reason"$'\n\n1 files, 0 directories deleted.\n' \
                -- both "$VREM" 'A:\TOP\X...' /verify=disabled "${option[@]}"
            check "$label: LINK is as it was" cmp -s <(dd if=pristine.img bs=1 skip="$LINK_AT" count=32 status=none) \
                <(dd if=link.img bs=1 skip="$LINK_AT" count=32 status=none)
            check "$label: TOP's entry and cluster are as they were" entry_untouched pristine.img link.img "$TOP_AT"
            check "$label: KEEP's entry and cluster are as they were" entry_untouched pristine.img link.img "$KDIR_AT"
            check "$label: TOP\\KEEP.TXT keeps all its bytes" slot_holds link.img "$KEEP_AT" keep.dat
            check "$label: KEEP\\K.TXT keeps all its bytes" slot_holds link.img "$K_AT" k.dat
            [ "$secure" = secure ] && check "$label: A.TXT's data are nowhere on the image" image_lacks link.img 'QAAQ|'
            DOSDRIVE_A="$WORK/link.img" expect "$label: vlst 'A:\\KEEP'" 0 \
                $'\nDirectory A:\\KEEP\n\nk.txt          \n\nTotal of 1 files, 1,300 bytes, '"$(grouped "$(allocated link.img 1300)")"$' allocated.\n'"$(free_line link.img)"$'\n' \
                -- both "$VLST" 'A:\KEEP' /nopause
            check "$label: fsck.fat finds no new damage" no_new_damage pristine.img link.img
        done
    done
}

unprivileged_prefix || { echo "FAIL: root cannot become the user nobody (setpriv)"; exit 1; }
# The user nobody reaches the scratch directory and the programs.
chmod 755 "$WORK"

for type in 12 16 32; do
    pair_tests "$type"
    empty_pair_tests "$type"
    slash_tests "$type"
    read_only_tests "$type"
    label_tests "$type"
    cross_tests "$type"
    dots_tests "$type"
    link_tests "$type"
done

finish
