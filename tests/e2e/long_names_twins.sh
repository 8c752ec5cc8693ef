#!/bin/bash
# No twin taken silently, and no orphan slot read as a long name, with
# --long-names on FAT12, FAT16 and FAT32 images made by mkfs.fat and
# mtools and then crafted (one field of a long-name slot rewritten; the 8.3
# names, and so the checksums, stay):
# - report.doc twice (YEPORT.DOC and XEPORT.DOC both long-named so), two
#   directories long-named "same", "foo.txt" as BAR.TXT's long name beside a
#   FOO.TXT: a name typed so that two entries answer to it, in any case, as
#   a file name or a directory part, with or without "...", is refused with
#   status 2 and nothing is touched (plain and /secure: the image stays
#   byte for byte); a wildcard selects them all; each is still reached
#   alone by its own 8.3 name. mdel takes every entry such a name matches.
# - slots that form no long name (checksums that lead to no entry, a last
#   slot without its 40h mark): neither shown nor matched; the entries are
#   shown and selected by their 8.3 names, as mdir shows them, and /secure
#   deleting one takes its orphan slots with it.
# Sanitizer build: yes (crafted long-name slots: twins, wrong checksums, a broken sequence).
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/fat_entries.bash"
source "$HERE/secure_helpers.bash"  # deleted_listing, entries_with_content
source "$HERE/claims_helpers.bash"
source "$HERE/long_names_helpers.bash"
claims_scratch mdel fls fsstat
export LC_ALL=C.UTF-8

mkdir -p src
data src/Yeport.doc QyeportQ 900
data src/Xeport.doc QxeportQ 800
data src/Bar.txt QbarQ 700
data src/FOO.TXT QfooQ 600
data src/X.TXT QinxQ 500
data src/Y.TXT QinyQ 400
data src/victim-notes.txt QvictimQ 300
data src/do-not-delete-budget-2024.xls QbudgetQ 1200

# Rewrites the one place IMAGE holds FROM as a long-name slot's UTF-16LE
# characters with TO, as many characters.
rewrite_long_name() {  # IMAGE FROM TO
    perl -CA -e '
        my ($image, $from, $to) = @ARGV;
        my $old = join("", map { pack("v", ord) } split(//, $from));
        my $new = join("", map { pack("v", ord) } split(//, $to));
        exit 3 if length($old) != length($new);
        open(my $io, "+<:raw", $image) or exit 2;
        local $/; my $all = <$io>;
        my $at = index($all, $old);
        exit 1 if $at < 0 || index($all, $old, $at + 1) >= 0;
        seek($io, $at, 0) or exit 2;
        print $io $new or exit 2;
        close($io) or exit 2' "$1" "$2" "$3"
}

make_volume() {  # IMAGE 12|16|32
    local img=$1 at slot checksum f
    new_volume "$img" "$2"
    mmd -i "$img" ::/T ::/T/Xame ::/T/Yame || return 1
    for f in Yeport.doc Xeport.doc Bar.txt FOO.TXT victim-notes.txt do-not-delete-budget-2024.xls; do
        mcopy -i "$img" "src/$f" ::/T/ || return 1
    done
    mcopy -i "$img" src/X.TXT ::/T/Xame/ && mcopy -i "$img" src/Y.TXT ::/T/Yame/ || return 1
    rewrite_long_name "$img" Yepor repor && rewrite_long_name "$img" Xepor repor &&
        rewrite_long_name "$img" Xame same && rewrite_long_name "$img" Yame same &&
        rewrite_long_name "$img" Bar.t foo.t || return 1
    # victim-notes.txt: each slot's checksum one off.
    at=$(fat "$img" find VICTIM~1 TXT) || return 1
    for slot in $(slots_before "$img" "$at"); do
        checksum=$(od -An -tu1 -N1 -j $((slot + 13)) "$img" | tr -d ' ')
        poke "$img" $((slot + 13)) "$(printf '%02x' $(( (checksum + 1) % 256 )))"
    done
    # do-not-delete-budget-2024.xls: its last slot (43h, the first on disk)
    # without the 40h mark.
    at=$(fat "$img" find DO-NOT~1 XLS) || return 1
    slot=$(slots_before "$img" "$at" | tail -1)
    [ "$(od -An -tx1 -N1 -j "$slot" "$img" | tr -d ' ')" = 43 ] || { echo "FAIL: the budget file has no slot 43h"; return 1; }
    poke "$img" "$slot" 03
}

mdel_copy() { mdel -i "$COPY" "$1"; }
quietly() { "$@" > /dev/null 2>&1; }
image_unchanged() { cmp -s "$WORK/pristine.img" "$1"; }

# vlst --long-names's line of an entry: its 8.3 name in lower case, then
# two blanks and its long name when it has one.
line_of() {  # SHORT [LONG]
    if [ -n "${2:-}" ]; then printf '%s  %s\n' "$(pad12 "$1")" "$2"; else pad12 "$1"; echo; fi
}

for fat in 12 16 32; do
    label="FAT$fat"
    img="$WORK/fat$fat.img"
    check "$label: the volume is made" make_volume "$img" "$fat"
    cp --sparse=always "$img" "$WORK/pristine.img"
    mdir -i "$img" ::/T > "$WORK/mdir.out" 2>&1
    check "$label: mdir shows the twins and no orphan's text" \
        bash -c 'test "$(grep -c " report\.doc$" "$1")" = 2 && test "$(grep -c " same$" "$1")" = 2 &&
                 grep -q "^BAR      TXT .* foo\.txt$" "$1" && ! grep -q -e notes -e budget "$1"' _ "$WORK/mdir.out"

    # ---------------------------------------- what vlst shows
    out=$(DOSDRIVE_X=$img "$VLST" 'X:\T\*' --long-names /nopause < /dev/null)
    check_same "$label vlst 'X:\\T\\*': the long names as mdir reads them" \
        "$(line_of bar.txt foo.txt; line_of do-not~1.xls; line_of foo.txt; line_of victim~1.txt; line_of XAME. same
           line_of xeport.doc report.doc; line_of YAME. same; line_of yeport.doc report.doc)" "$(entry_lines <<<"$out")"

    # ---------------------------------------- report.doc twice
    for typed in 'report.doc' 'REPORT.DOC' 'Report.Doc'; do
        check_same "$label '$typed': mdel deletes both" $'XEPORT.DOC\nYEPORT.DOC' \
            "$(taken_away "$img" ::/T mdel_copy "::/T/$typed")"
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img refused_as_ambiguous "$label '$typed'" "X:\\T\\$typed" "X:\\T\\$typed" md5sum "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect "$label '$typed' /secure: refused" 2 \
            "Unable to read directory X:\\T\\$typed: more than one entry has that name"$'\n\n    No files or directories deleted.\n\n' \
            -- both "$VREM" "X:\\T\\$typed" --long-names /secure /verify=disabled
        check "$label '$typed' /secure: the image is as it was" image_unchanged "$WORK/v.img"
    done
    # Typed for every directory of the tree: refused where the twins are,
    # the walk goes on elsewhere and ends with status 2.
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label 'X:\\...\\report.doc': refused in T" 2 \
        $'Unable to read directory X:\\T\\report.doc: more than one entry has that name\n\n    No files or directories deleted.\n\n' \
        -- both "$VREM" 'X:\...\report.doc' --long-names /verify=disabled
    check "$label 'X:\\...\\report.doc': the image is as it was" image_unchanged "$WORK/v.img"
    # (/secure scrubs the directories it walks of deleted entries and orphan
    # slots: the twins stay whole.)
    DOSDRIVE_X=$WORK/v.img expect "$label 'X:\\...\\report.doc' /secure: refused in T" 2 \
        $'Unable to read directory X:\\T\\report.doc: more than one entry has that name\n\n    No files or directories deleted.\n\n' \
        -- both "$VREM" 'X:\...\report.doc' --long-names /secure /verify=disabled
    check "$label 'X:\\...\\report.doc' /secure: both twins stay whole" \
        eval 'mtools_reads "$WORK/v.img" ::/T/YEPORT.DOC src/Yeport.doc && mtools_reads "$WORK/v.img" ::/T/XEPORT.DOC src/Xeport.doc'
    check "$label 'X:\\...\\report.doc' /secure: with their long names" \
        test "$(mdir -i "$WORK/v.img" ::/T 2>&1 | grep -c ' report\.doc$')" = 2
    # A wildcard takes both; an 8.3 name its own entry alone.
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label 'report*' /secure: both go" 0 \
        $'\nDirectory X:\\T\n     report.doc  \n     report.doc  \n\n2 files, 0 directories deleted.\n' \
        -- both "$VREM" 'X:\T\report*' --long-names /secure /list=all /verify=disabled
    check "$label 'report*' /secure: neither file's bytes stay" \
        eval 'image_lacks "$WORK/v.img" "QyeportQ|" && image_lacks "$WORK/v.img" "QxeportQ|"'
    check "$label 'report*' /secure: fls finds no deleted entry with a size or a cluster" \
        eval 'deleted_listing "$WORK/v.img" && test "$(entries_with_content "$WORK/v.img")" = 0'
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label 'yeport.doc' /secure: that one alone" 0 \
        $'\nDirectory X:\\T\n     report.doc  \n\n1 files, 0 directories deleted.\n' \
        -- both "$VREM" 'X:\T\yeport.doc' --long-names /secure /list=all /verify=disabled
    check "$label 'yeport.doc' /secure: its bytes are gone, the twin's stay whole" \
        eval 'image_lacks "$WORK/v.img" "QyeportQ|" && mtools_reads "$WORK/v.img" ::/T/XEPORT.DOC src/Xeport.doc'
    check "$label 'yeport.doc' /secure: fsck.fat -n is clean" fsck_clean "$WORK/v.img"

    # ---------------------------------------- two directories long-named "same"
    for typed in 'X:\T\same' 'X:\T\SAME'; do
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect "$label vrem '$typed': refused" 2 \
            "Unable to read directory $typed: more than one entry has that name"$'\n\n    No files or directories deleted.\n\n' \
            -- both "$VREM" "$typed" --long-names /secure /list=all /verify=disabled
        for spec in "$typed\\*" "$typed..."; do
            DOSDRIVE_X=$WORK/v.img expect "$label vrem '$spec': refused" 2 \
                "Unable to read directory $typed: more than one entry has that name"$'\n' \
                -- both "$VREM" "$spec" --long-names /secure /list=all /verify=disabled
            DOSDRIVE_X=$WORK/v.img expect "$label vlst '$spec': refused, nothing listed" 2 '' \
                -- quietly "$VLST" "$spec" --long-names /nopause
        done
        check "$label '$typed': the image is as it was" image_unchanged "$WORK/v.img"
    done
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label vrem 'X:\\T\\xame': that directory alone" 0 \
        $'\nDirectory X:\\T\\same\n     X.TXT       \n\n1 files, 1 directories deleted.\n' \
        -- both "$VREM" 'X:\T\xame' --long-names /list=all /verify=disabled
    check "$label vrem 'X:\\T\\xame': the other stays whole" mtools_reads "$WORK/v.img" ::/T/YAME/Y.TXT src/Y.TXT

    # ---------------------------------------- foo.txt: a long name and an 8.3 name
    for typed in 'foo.txt' 'FOO.TXT'; do
        check_same "$label '$typed': mdel deletes both" $'BAR.TXT\nFOO.TXT' \
            "$(taken_away "$img" ::/T mdel_copy "::/T/$typed")"
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img refused_as_ambiguous "$label '$typed'" "X:\\T\\$typed" "X:\\T\\$typed" md5sum "$WORK/v.img"
    done
    out=$(DOSDRIVE_X=$img "$VLST" 'X:\T\f*' --long-names /nopause < /dev/null)
    check_same "$label vlst 'X:\\T\\f*': both" "$(line_of bar.txt foo.txt; line_of foo.txt)" "$(entry_lines <<<"$out")"
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label vrem 'X:\\T\\bar.txt': BAR.TXT alone" 0 \
        $'\nDirectory X:\\T\n     foo.txt     \n\n1 files, 0 directories deleted.\n' \
        -- both "$VREM" 'X:\T\bar.txt' --long-names /list=all /verify=disabled
    check "$label vrem 'X:\\T\\bar.txt': FOO.TXT stays whole" mtools_reads "$WORK/v.img" ::/T/FOO.TXT src/FOO.TXT

    # ---------------------------------------- orphan slots
    # Their text is no name: matched by nothing, neither by vlst nor vrem.
    for pattern in 'victim-notes.txt' '*notes*' 'do-not-delete-budget-2024.xls' '*budget*' 'do-not-delete*'; do
        out=$(DOSDRIVE_X=$img "$VLST" "X:\\T\\$pattern" --long-names /nopause < /dev/null)
        check "$label vlst '$pattern': no orphan's text is matched" grep -qx '    No files found\.' <<<"$out"
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect "$label vrem '$pattern': nothing to delete" 0 \
            $'\n    No files or directories deleted.\n\n' \
            -- both "$VREM" "X:\\T\\$pattern" --long-names /verify=disabled
        check "$label vrem '$pattern': the image is as it was" image_unchanged "$WORK/v.img"
    done
    # Selected by their 8.3 names; /secure takes their orphan slots with
    # them.
    cp --sparse=always "$img" "$WORK/v.img"
    check "$label: before the run, the image holds the orphans' text" \
        eval 'long_name_present "$WORK/v.img" victim-notes.txt && long_name_present "$WORK/v.img" do-not-delete-budget-2024.xls'
    DOSDRIVE_X=$WORK/v.img expect "$label vrem 'X:\\T\\*~1.*' /secure" 0 \
        $'\nDirectory X:\\T\n     DO-NOT~1.XLS\n     VICTIM~1.TXT\n\n2 files, 0 directories deleted.\n' \
        -- both "$VREM" 'X:\T\*~1.*' --long-names /secure /list=all /verify=disabled
    check "$label vrem 'X:\\T\\*~1.*' /secure: no fragment of the orphans' text stays" \
        eval 'long_name_absent "$WORK/v.img" victim-notes.txt && long_name_absent "$WORK/v.img" do-not-delete-budget-2024.xls'
    check "$label vrem 'X:\\T\\*~1.*' /secure: nor their bytes" \
        eval 'image_lacks "$WORK/v.img" "QvictimQ|" && image_lacks "$WORK/v.img" "QbudgetQ|"'
    check "$label vrem 'X:\\T\\*~1.*' /secure: fsck.fat -n is clean" fsck_clean "$WORK/v.img"
done

finish
