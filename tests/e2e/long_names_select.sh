#!/bin/bash
# --long-names selects as well as shows, on FAT12, FAT16 and FAT32 images
# whose long names mtools wrote (names with blanks, several dots, letters
# outside ASCII, names typed in another case, two long names whose 8.3
# aliases are ~1 and ~2): for each pattern of a table, the files vlst lists
# and the files vrem deletes are, file by file, the files mdel deletes with
# the same pattern, and vrem says their long names. The directory answers
# to its long name in any case and to its 8.3 name; vrem's question and
# error lines say long names. Two long names that differ only in case (made
# by hand: mtools refuses to write them) show that a name both entries
# answer to, typed as either is written or in another case, names neither
# (a file or a directory: status 2, nothing deleted), while a wildcard
# selects both.
# Without --long-names none of this selects.
# Sanitizer build: yes (long-name slots, and UTF-8 file-specs matched to them).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/long_names_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
# Names with letters outside ASCII: mtools and the tools read them as UTF-8.
export LC_ALL=C.UTF-8
for tool in mkfs.fat fsck.fat mcopy mmd mdel mdir perl truncate; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, perl, coreutils)"; exit 1; }
done
make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# ------------------------------------------------------------ the fixture
# The files of X:\My Documents: key, the 8.3 name mcopy gives, the host
# file mcopy copies, the long name ("" when mcopy writes none: an 8.3 name
# in one case is kept as such).
declare -A SHORT HOST LONG
file_row() { SHORT[$1]=$2; HOST[$1]=$3; LONG[$1]=$4; }
file_row rep1 'REPORT~1.DOC' 'Report Final.doc' 'Report Final.doc'
file_row rep2 'REPORT~2.DOC' 'report draft.DOC' 'report draft.DOC'
file_row hol1 'HOLIDA~1.JPE' 'Holiday 2023.jpeg' 'Holiday 2023.jpeg'
file_row hol2 'HOLIDA~2.JPE' 'Holiday 2024.jpeg' 'Holiday 2024.jpeg'
file_row bud 'BUDGET~1.XLS' 'Budget.2024.final.xls' 'Budget.2024.final.xls'
file_row tar 'XTAR~1.GZ' 'x.tar.gz' 'x.tar.gz'
file_row res 'RÉSUMÉ.TXT' 'Résumé.txt' 'Résumé.txt'
file_row res1 'RÉSUMÉ~1.TXT' 'RÉSUMÉ old.txt' 'RÉSUMÉ old.txt'
file_row greek '____NO~1.TXT' 'ΟΔΟΣ notes.txt' 'ΟΔΟΣ notes.txt'
file_row ab 'AB~1.TMP' 'a b.tmp' 'a b.tmp'
file_row notes 'NOTES.TMP' 'notes.tmp' ''
file_row short 'SHORT.TXT' 'SHORT.TXT' ''
# The order mcopy writes them in: of two long names that begin alike, the
# second gets ~2.
CREATED=(rep1 rep2 hol1 hol2 bud tar res res1 greek ab notes short)
# The order vrem and vlst list them in: the byte order of their 8.3 names in
# code page 850 (É is 90h, "_" comes after the capitals).
LISTED=(ab bud hol1 hol2 notes rep1 rep2 res res1 short tar greek)
ALL="${LISTED[*]}"

mkdir "$WORK/src"
for key in "${CREATED[@]}"; do printf '%s\n' "${HOST[$key]}" > "$WORK/src/${HOST[$key]}"; done
printf 'kept\n' > "$WORK/src/Kept Notes.txt"
printf 'one\n' > "$WORK/src/one"
printf 'two\n' > "$WORK/src/two"

# Changes the first letter of TEXT, which must stand once on IMAGE as a
# long-name slot's UTF-16 characters, to LETTER.
patch_long_name() {  # IMAGE TEXT LETTER
    perl -e '
        my ($image, $text, $letter) = @ARGV;
        open(my $io, "+<:raw", $image) or exit 2;
        local $/; my $all = <$io>;
        my $utf16 = join("", map { $_ . "\0" } split(//, $text));
        my $at = index($all, $utf16);
        exit 1 if $at < 0 || index($all, $utf16, $at + 1) >= 0;
        seek($io, $at, 0) or exit 2;
        print $io $letter or exit 2;
        close($io) or exit 2' "$1" "$2" "$3"
}

make_volume() {  # IMAGE 12|16|32
    local img=$1 key
    rm -f "$img"
    case $2 in
        12) mkfs.fat -F 12 -C "$img" 1440 ;;
        16) mkfs.fat -F 16 -C "$img" 20480 ;;
        32) truncate -s 64M "$img" && mkfs.fat -F 32 -s 1 "$img" ;;
    esac > /dev/null || return 1
    mmd -i "$img" '::/My Documents' '::/My Documents/Old Stuff' ::/Cases '::/Cases/Old Box' '::/Cases/Xld Box' ||
        return 1
    for key in "${CREATED[@]}"; do mcopy -i "$img" "$WORK/src/${HOST[$key]}" '::/My Documents/' || return 1; done
    mcopy -i "$img" "$WORK/src/Kept Notes.txt" '::/My Documents/Old Stuff/' &&
        mcopy -i "$img" "$WORK/src/one" '::/Cases/Draft Plan.txt' &&
        mcopy -i "$img" "$WORK/src/two" '::/Cases/Yraft PLAN.txt' &&
        mcopy -i "$img" "$WORK/src/one" '::/Cases/Old Box/in old.txt' &&
        mcopy -i "$img" "$WORK/src/two" '::/Cases/Xld Box/in x.txt' || return 1
    # Two long names that differ only in case, which mtools will not write:
    # one letter of a long-name slot changed ("Yraft PLAN.txt" becomes
    # "draft PLAN.txt", "Xld Box" "old Box"); the 8.3 names, and so the
    # slots' checksums, stay as they were.
    patch_long_name "$img" 'Yraft' d && patch_long_name "$img" 'Xld B' o
}

# The 8.3 names of the files with the keys given, one a line, sorted.
shorts_of() {  # KEY...
    local key
    for key in "$@"; do printf '%s\n' "${SHORT[$key]}"; done | sort
}
# Whether KEY is one of the words of LIST.
listed_in() { [[ " $2 " == *" $1 "* ]]; }

# What vrem /list=all says of the files with the keys given in
# X:\My Documents, into SAID: the directory, then their long names (8.3
# names where they have none) in its order; their count into COUNT.
vrem_lines() {  # KEYS
    local key
    SAID=$'\nDirectory X:\\My Documents\n' COUNT=0
    for key in "${LISTED[@]}"; do
        listed_in "$key" "$1" || continue
        SAID+="     $(pad12 "${LONG[$key]:-${SHORT[$key]}}")"$'\n'
        COUNT=$((COUNT + 1))
    done
}

# vlst --long-names's lines of those files: the 8.3 name in lower case (its
# letters outside ASCII too) in its column, two blanks and the long name.
vlst_lines() {  # KEYS
    local key short
    for key in "${LISTED[@]}"; do
        listed_in "$key" "$1" || continue
        short=$(printf '%s' "${SHORT[$key]}" | perl -CS -pe '$_ = lc')
        if [ -n "${LONG[$key]}" ]; then
            printf '%s  %s\n' "$(pad12 "$short")" "${LONG[$key]}"
        else
            printf '%s\n' "$(pad12 "$short")"
        fi
    done
}
# The head of vlst's total line for those files: their count and bytes.
vlst_total() {  # KEYS
    local key count=0 bytes=0
    for key in $1; do
        count=$((count + 1))
        bytes=$((bytes + $(stat -c %s "$WORK/src/${HOST[$key]}")))
    done
    printf 'Total of %d files, %d bytes,' "$count" "$bytes"
}

mdel_copy() { mdel -i "$COPY" "$1"; }
without_errors() { "$@" 2> /dev/null; }
quietly() { "$@" > /dev/null 2>&1; }

# One pattern of the table on IMAGE: mdel, vlst and vrem select the files
# with the keys given.
pattern_test() {  # LABEL IMAGE PATTERN KEYS
    local label="$1 '$3'" img=$2 pattern=$3 keys=$4 out status
    check_same "$label: mdel deletes these files" "$(shorts_of $keys)" \
        "$(taken_away "$img" '::/My Documents' mdel_copy "::/My Documents/$pattern")"
    out=$(DOSDRIVE_X=$img "$VLST" "X:\\My Documents\\$pattern" --long-names /nodirectories /nopause < /dev/null)
    status=$?
    check "$label: vlst runs" test "$status" = 0
    check_same "$label: vlst lists these files" "$(vlst_lines "$keys")" "$(entry_lines <<<"$out")"
    check "$label: vlst counts them" grep -q "^$(vlst_total "$keys")" <<<"$out"
    cp --sparse=always "$img" "$WORK/v.img"
    vrem_lines "$keys"
    DOSDRIVE_X=$WORK/v.img expect "$label: vrem deletes and lists them" 0 "$SAID"$'\n'"$COUNT files, 0 directories deleted."$'\n' \
        -- both "$VREM" "X:\\My Documents\\$pattern" --long-names /list=all /verify=disabled
    check_same "$label: vrem deletes these files" "$(shorts_of $keys)" \
        "$(comm -23 <(image_files "$img" '::/My Documents') <(image_files "$WORK/v.img" '::/My Documents'))"
}

# The patterns and the files they select: the long name or the 8.3 name
# matches, letters in any case, "*" across dots, "?" one character.
TABLE=(
    "*|$ALL"
    "*.*|$ALL"
    '*.doc|rep1 rep2'
    '*.DOC|rep1 rep2'
    'report*|rep1 rep2'
    'Report Final.doc|rep1'
    'REPORT FINAL.DOC|rep1'
    'report~2.doc|rep2'
    '*final*|bud rep1'
    '*.jpeg|hol1 hol2'
    '*.jpe|hol1 hol2'
    'holiday 202?.jpeg|hol1 hol2'
    'Holiday 2024.*|hol2'
    'HOLIDA~2.JPE|hol2'
    'budget.2024.*|bud'
    '*.2024.*|bud'
    '*.tar.gz|tar'
    'x.*|tar'
    'résumé*|res res1'
    'résumé.txt|res'
    'RÉSUMÉ.TXT|res'
    'οδος*|greek'
    '*.tmp|ab notes'
    'a?b.tmp|ab'
    'sh*|short'
    'NOTES.tmp|notes'
)

# ------------------------------------------------------------ each FAT type
for fat in 12 16 32; do
    label="FAT$fat"
    img="$WORK/fat$fat.img"
    check "$label: the volume is made" make_volume "$img" "$fat"
    check_same "$label: mcopy gave the 8.3 names the table expects" "$(shorts_of "${LISTED[@]}")" \
        "$(image_files "$img" '::/My Documents')"
    fsck.fat -n "$img" > "$WORK/fsck.out" 2>&1
    check "$label: fsck.fat -n finds the volume clean" test $? = 0
    mdir -i "$img" ::/Cases > "$WORK/cases.out"
    check "$label: two long names that differ only in case" \
        bash -c 'grep -q " Draft Plan\.txt$" "$1" && grep -q " draft PLAN\.txt$" "$1"' _ "$WORK/cases.out"

    for row in "${TABLE[@]}"; do
        pattern_test "$label" "$img" "${row%%|*}" "${row#*|}"
    done

    # The directory typed by its long name in any case, or by its 8.3 name:
    # the question says its long name and the pattern as typed.
    for typed in 'X:\my documents\*.TMP' 'X:\MYDOCU~1\*.TMP' 'X:\MY DOCUMENTS\*.TMP'; do
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect_input "$label vrem '$typed': the question, answered y" y 0 \
            $'\nDelete  X:\\My Documents\\*.TMP\n\n    Are you sure (Y or [N])? y\n\n2 files, 0 directories deleted.\n' \
            -- both "$VREM" "$typed" --long-names
        check_same "$label vrem '$typed': deletes the two .tmp files" "$(shorts_of ab notes)" \
            "$(comm -23 <(image_files "$img" '::/My Documents') <(image_files "$WORK/v.img" '::/My Documents'))"
    done
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect_input "$label: the answer n deletes nothing" n 1 \
        $'\nDelete  X:\\My Documents\\Holiday*\n\n    Are you sure (Y or [N])? n\n' \
        -- both "$VREM" 'X:\My Documents\Holiday*' --long-names
    check "$label: the answer n leaves the image as it was" cmp -s "$img" "$WORK/v.img"

    # No name, or ".", after the directory is every name, as without the
    # option: the files without a long name go too, and a whole drive is
    # said to be one.
    for typed in 'X:\My Documents\' 'X:\My Documents\.'; do
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect_input "$label vrem '$typed': the question says every name" n 1 \
            $'\nDelete  X:\\My Documents\\*.*\n\n    Are you sure (Y or [N])? n\n' \
            -- both "$VREM" "$typed" --long-names
        vrem_lines "$ALL"
        DOSDRIVE_X=$WORK/v.img expect "$label vrem '$typed': every file goes" 0 \
            "$SAID"$'\n'"$COUNT files, 0 directories deleted."$'\n' \
            -- both "$VREM" "$typed" --long-names /list=all /verify=disabled
        check_same "$label vrem '$typed': every file goes" "$(shorts_of $ALL)" \
            "$(comm -23 <(image_files "$img" '::/My Documents') <(image_files "$WORK/v.img" '::/My Documents'))"
    done
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect_input "$label vrem 'X:\\...': the whole drive, said so" n 1 \
        $'\nDelete  X:\\...*.*\n\nCAUTION:  Scope is the WHOLE DISK.\n\nRecursive delete:   Verify = NONE\n\n    Are you sure (Y or [N])? n\n' \
        -- both "$VREM" 'X:\...' --long-names

    # The option anywhere on the command line, in any letter case.
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label: --Long-Names before the file-spec" 0 $'\n2 files, 0 directories deleted.\n' \
        -- both "$VREM" --Long-Names 'X:\My Documents\*.jpeg' /verify=disabled
    check_same "$label: --Long-Names: the two .jpeg files go" "$(shorts_of hol1 hol2)" \
        "$(comm -23 <(image_files "$img" '::/My Documents') <(image_files "$WORK/v.img" '::/My Documents'))"

    # A directory named by its long name in another case: vlst lists what
    # is in it, vrem deletes that and the directory it empties.
    out=$(DOSDRIVE_X=$img "$VLST" 'X:\my documents\OLD STUFF' --long-names /nopause < /dev/null)
    check_same "$label vlst 'X:\\my documents\\OLD STUFF': the files in it" "$(pad12 keptno~1.txt)  Kept Notes.txt" \
        "$(entry_lines <<<"$out")"
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label vrem 'X:\\My Documents\\old stuff': its file and itself" 0 \
        $'\nDirectory X:\\My Documents\\Old Stuff\n     Kept Notes.txt\n\n1 files, 1 directories deleted.\n' \
        -- both "$VREM" 'X:\My Documents\old stuff' --long-names /list=all /verify=disabled
    check "$label vrem 'X:\\My Documents\\old stuff': the directory is gone" \
        bash -c '! mdir -i "$1" "::/My Documents/Old Stuff" > /dev/null 2>&1' _ "$WORK/v.img"

    # Recursion: the pattern is matched in every directory of the tree (a
    # subdirectory is done before the files of its parent).
    cp --sparse=always "$img" "$WORK/v.img"
    vrem_lines 'res res1 short greek'
    DOSDRIVE_X=$WORK/v.img expect "$label vrem 'X:\\My Documents...\\*.txt'" 0 \
        $'\nDirectory X:\\My Documents\\Old Stuff\n     Kept Notes.txt\n'"$SAID"$'\n5 files, 1 directories deleted.\n' \
        -- both "$VREM" 'X:\My Documents...\*.txt' --long-names /list=all /verify=disabled
    check_same "$label vrem 'X:\\My Documents...\\*.txt': the .txt files go" "$(shorts_of res res1 short greek)" \
        "$(comm -23 <(image_files "$img" '::/My Documents') <(image_files "$WORK/v.img" '::/My Documents'))"

    # An image without write permission is refused before anything is
    # selected (long_names_host.sh has the error line of a file that cannot
    # be deleted, named by its long name).
    cp --sparse=always "$img" "$WORK/v.img"
    chmod a-w "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label: a read-only image is refused" 1 \
        $'\nError on drive X: access denied\n' \
        -- both "$VREM" 'X:\My Documents\a?b.tmp' --long-names /list=all /verify=disabled
    check "$label: the read-only image is as it was" cmp -s "$img" "$WORK/v.img"
    chmod u+w "$WORK/v.img"

    # ---------------------------------------- two long names that differ only in case
    # A name typed as either is written, or in another case, is one that
    # both entries answer to: it names neither, as a file name and as a
    # directory part alike (mdel takes both: mtools deletes every entry a
    # name matches). A wildcard selects both.
    for pattern in 'Draft Plan.txt' 'draft PLAN.txt' 'DRAFT PLAN.TXT'; do
        check_same "$label Cases '$pattern': mdel deletes both" $'DRAFTP~1.TXT\nYRAFTP~1.TXT' \
            "$(taken_away "$img" ::/Cases mdel_copy "::/Cases/$pattern")"
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img refused_as_ambiguous "$label Cases '$pattern'" "X:\\Cases\\$pattern" \
            "X:\\Cases\\$pattern" md5sum "$WORK/v.img"
    done
    out=$(DOSDRIVE_X=$img "$VLST" 'X:\Cases\draft*' --long-names /nodirectories /nopause < /dev/null)
    check_same "$label Cases 'draft*': vlst lists both" \
        "$(pad12 draftp~1.txt)  Draft Plan.txt"$'\n'"$(pad12 yraftp~1.txt)  draft PLAN.txt" "$(entry_lines <<<"$out")"
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label Cases 'draft*': vrem deletes both" 0 \
        $'\nDirectory X:\\Cases\n     Draft Plan.txt\n     draft PLAN.txt\n\n2 files, 0 directories deleted.\n' \
        -- both "$VREM" 'X:\Cases\draft*' --long-names /list=all /verify=disabled
    check_same "$label Cases 'draft*': mdel deletes both too" $'DRAFTP~1.TXT\nYRAFTP~1.TXT' \
        "$(taken_away "$img" ::/Cases mdel_copy '::/Cases/draft*')"

    # The directories "Old Box" and "old Box": typed in any case, as the
    # last part or inside the path, refused; nothing is deleted.
    for typed in 'X:\Cases\Old Box' 'X:\Cases\old box'; do
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect "$label vrem '$typed': refused" 2 \
            "Unable to read directory $typed: more than one entry has that name"$'\n\n    No files or directories deleted.\n\n' \
            -- both "$VREM" "$typed" --long-names /list=all /verify=disabled
        check "$label vrem '$typed': the image is as it was" cmp -s "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect "$label vrem '$typed\\*.*': refused" 2 \
            "Unable to read directory $typed: more than one entry has that name"$'\n' \
            -- both "$VREM" "$typed\\*.*" --long-names /list=all /verify=disabled
        check "$label vrem '$typed\\*.*': the image is as it was" cmp -s "$img" "$WORK/v.img"
        # (vlst's message names the path its own way: what counts is the
        # status and that nothing is listed.)
        DOSDRIVE_X=$img expect "$label vlst '$typed\\*': refused, nothing listed" 2 '' \
            -- without_errors "$VLST" "$typed\\*" --long-names /nopause
        check "$label vlst '$typed\\*': says why" \
            bash -c 'DOSDRIVE_X=$1 "$2" "$3\\*" --long-names /nopause 2>&1 >/dev/null | grep -q "more than one entry has that name"' \
            _ "$img" "$VLST" "$typed"
    done
    # Each is still reached by its own 8.3 name.
    cp --sparse=always "$img" "$WORK/v.img"
    DOSDRIVE_X=$WORK/v.img expect "$label vrem 'X:\\Cases\\XLDBOX~1': that directory alone" 0 \
        $'\nDirectory X:\\Cases\\old Box\n     in x.txt    \n\n1 files, 1 directories deleted.\n' \
        -- both "$VREM" 'X:\Cases\XLDBOX~1' --long-names /list=all /verify=disabled
    check "$label vrem 'X:\\Cases\\XLDBOX~1': the other one stays" quietly mdir -i "$WORK/v.img" '::/Cases/OLDBOX~1/in old.txt'

    # ---------------------------------------- without --long-names
    # A long name is no directory name, a long extension matches no 8.3
    # name, and vrem's "*" and "REPORT*" stay names without an extension.
    DOSDRIVE_X=$img expect "$label without the option: vlst 'X:\\My Documents\\*.doc'" 1 \
        $'Directory "X:\\MY DOCUMENTS" not found.\n' -- both "$VLST" 'X:\My Documents\*.doc' /nopause
    out=$(DOSDRIVE_X=$img "$VLST" 'X:\MYDOCU~1\*.jpeg' /nodirectories /nopause < /dev/null)
    check "$label without the option: vlst 'X:\\MYDOCU~1\\*.jpeg' finds nothing" grep -q '^    No files found\.$' <<<"$out"
    for typed in 'X:\MYDOCU~1\*' 'X:\MYDOCU~1\report*'; do
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect "$label without the option: vrem '$typed' deletes nothing" 0 \
            $'\n    No files or directories deleted.\n\n' -- both "$VREM" "$typed" /verify=disabled
        check "$label without the option: vrem '$typed': the image is as it was" cmp -s "$img" "$WORK/v.img"
    done
done

# A typed directory that is not there is named as typed, UTF-8 text (in
# capitals, as without the option, or as it stands); a byte that is no
# UTF-8 is "_".
not_found_is() {  # LABEL TYPED NAMED_AS...
    local label=$1 typed=$2 err status; shift 2
    err=$(DOSDRIVE_X="$WORK/fat12.img" "$VREM" "$typed" --long-names /verify=disabled 2>&1 > "$WORK/out.txt")
    status=$?
    check "$label: status 1, nothing on standard output" test "$status" = 1 -a ! -s "$WORK/out.txt"
    local named
    for named in "$@"; do
        if [ "$err" = "Directory \"$named\" not found." ]; then PASSED=$((PASSED + 1)); return; fi
    done
    FAILED=$((FAILED + 1))
    echo "FAIL: $label: the message"
    printf '%s\n' "$err" | od -c | sed 's/^/    /' | head -5
}
not_found_is "a missing directory with a letter outside ASCII" 'X:\Mé Documents\*' \
    'X:\Mé DOCUMENTS' 'X:\Mé Documents'
not_found_is "a missing directory with a byte that is no UTF-8" $'X:\\My\xffDocuments\\*' \
    'X:\MY_DOCUMENTS' 'X:\My_Documents'

finish
