#!/bin/bash
# One matcher under --long-names on FAT12, FAT16 and FAT32 images made by
# mkfs.fat and mtools: an entry is selected when its long name or its 8.3
# name matches, by the same rules for both. "*" runs across the dot of an
# 8.3 name or alias (LONGNA*, *~1*), the code page's letters of an 8.3 name
# fold as typed ones (über.pdf, ÜBE*, é* and été202~1.doc for ÜBER.PDF and
# ÉTÉ202~1.DOC), a name without a dot is that name and no other (vlst and
# vrem alike: "readme" is README, not README.TXT), and case is folded as
# Unicode folds it: "fıle.txt" (dotless ı) is not FILE.TXT, "ß" is "ss",
# the Kelvin sign is "k", a decomposed "é" in a long name is the "é" typed.
# For each pattern of a table, the files vlst lists, the files vrem deletes
# and the files mdel deletes are the ones the table names (where mdel
# differs, the table says what it takes and why). Each selection is deleted
# twice, on copies: plainly (the files' own bytes stay on the image, so the
# judges can fail) and with /secure (their bytes and long names gone from
# the image, sleuthkit's fls finds no deleted entry with a size or a
# cluster, every other file whole). A name that two entries answer to under
# folding ("straße.txt" beside STRASSE.TXT) is refused, the image
# untouched. The fixture's crafted long names (fıle.txt, a decomposed
# café.txt, which mtools will not write) are one field of a long-name slot
# rewritten; the 8.3 names, and so the checksums, stay.
# Sanitizer build: yes (long names and 8.3 names in the code page matched to UTF-8 file-specs; crafted slots).
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/fat_entries.bash"
source "$HERE/secure_helpers.bash"  # deleted_listing, entries_with_content
source "$HERE/claims_helpers.bash"
source "$HERE/long_names_helpers.bash"
claims_scratch mdel fls fsstat
export LC_ALL=C.UTF-8

KELVIN=$'\u212a'
ACUTE=$'\u0301'

# ------------------------------------------------------------ the fixture
# The files of ::/M: key, the name mcopy is given, the 8.3 name it writes,
# the long name the directory holds in the end ("" for none), and the
# first five characters of the long name to rewrite and what to write
# there ("" when none).
declare -A HOST SHORT LONG FROM TO
file_row() { HOST[$1]=$2; SHORT[$1]=$3; LONG[$1]=$4; FROM[$1]=${5:-}; TO[$1]=${6:-}; }
file_row long 'long name.txt' 'LONGNA~1.TXT' 'long name.txt'
file_row uber 'über.pdf' 'ÜBER.PDF' ''
file_row ete 'été 2024.doc' 'ÉTÉ202~1.DOC' 'été 2024.doc'
file_row readme 'README' 'README' ''
file_row readtxt 'README.TXT' 'README.TXT' ''
file_row report 'report' 'REPORT' ''
file_row tar 'x.tar.gz' 'XTAR~1.GZ' 'x.tar.gz'
file_row notes 'NOTES' 'NOTES' ''
file_row nandu 'Ñandú.txt' 'ÑANDÚ.TXT' 'Ñandú.txt'
file_row file 'FILE.TXT' 'FILE.TXT' ''
file_row dotless 'Fxle.txt' 'FXLE.TXT' 'fıle.txt' 'Fxle.' 'fıle.'
file_row sz 'straße.txt' 'STRAßE.TXT' ''
file_row ss 'STRASSE.TXT' 'STRASSE.TXT' ''
file_row ksign "${KELVIN}elvin.txt" 'KELVIN.TXT' "${KELVIN}elvin.txt"
file_row kdat 'kelvin.dat' 'KELVIN.DAT' ''
file_row cafe 'Cafeq.txt' 'CAFEQ.TXT' "cafe${ACUTE}.txt" 'Cafeq' "cafe${ACUTE}"
CREATED=(long uber ete readme readtxt report tar notes nandu file dotless sz ss ksign kdat cafe)
ALL="${CREATED[*]}"

mkdir -p src
for key in "${CREATED[@]}"; do data "src/${HOST[$key]}" "Q${key}Q" 700; done
data src/inside.txt QinsideQ 600

# Rewrites the one place IMAGE holds FROM as a long-name slot's UTF-16LE
# characters with TO, as many UTF-16 units.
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
    local img=$1 key
    new_volume "$img" "$2"
    mmd -i "$img" ::/M '::/M/été 2024' || return 1
    for key in "${CREATED[@]}"; do mcopy -i "$img" "src/${HOST[$key]}" ::/M/ || return 1; done
    mcopy -i "$img" src/inside.txt '::/M/été 2024/' || return 1
    for key in "${CREATED[@]}"; do
        [ -n "${FROM[$key]}" ] || continue
        rewrite_long_name "$img" "${FROM[$key]}" "${TO[$key]}" || { echo "FAIL: cannot rewrite ${FROM[$key]}"; return 1; }
    done
}

# The 8.3 names of the files with the keys given, one a line, sorted.
shorts_of() {  # KEY...
    local key
    for key in "$@"; do printf '%s\n' "${SHORT[$key]}"; done | sort
}
# Whether KEY is one of the words of LIST.
listed_in() { [[ " $2 " == *" $1 "* ]]; }
mdel_copy() { mdel -i "$COPY" "$1"; }

# The files of ::/M vrem and vlst show, in their order (the 8.3 names' byte
# order in code page 850), and the lines vlst --long-names gives for those
# with the keys given: the 8.3 name in lower case, two blanks, the long name.
LISTED=()
listed_order() {  # IMAGE
    local key
    LISTED=()
    while IFS= read -r short; do
        for key in "${CREATED[@]}"; do [ "${SHORT[$key]}" = "$short" ] && LISTED+=("$key"); done
    done < <(for key in "${CREATED[@]}"; do printf '%s\n' "${SHORT[$key]}"; done |
             iconv -f UTF-8 -t CP850 | LC_ALL=C sort | iconv -f CP850 -t UTF-8)
}
vlst_lines() {  # KEYS
    local key short
    for key in "${LISTED[@]}"; do
        listed_in "$key" "$1" || continue
        # In lower case, and with the "." of an empty extension.
        short=$(printf '%s' "${SHORT[$key]}" | perl -CS -pe '$_ = lc; $_ .= "." unless /\./')
        if [ -n "${LONG[$key]}" ]; then
            printf '%s  %s\n' "$(pad12 "$short")" "${LONG[$key]}"
        else
            printf '%s\n' "$(pad12 "$short")"
        fi
    done
}

# What vrem /list=all says of the files with the keys given, into SAID: the
# directory, then their long names (8.3 names where they have none) in its
# order, and the count.
vrem_said() {  # KEYS
    local key count=0 name width
    SAID=$'\nDirectory X:\\M\n'
    for key in "${LISTED[@]}"; do
        listed_in "$key" "$1" || continue
        name=${LONG[$key]:-${SHORT[$key]}}
        width=${#name}
        [ "$key" = cafe ] && width=$((width - 1))  # the combining accent takes no column
        SAID+="     $name$(printf '%*s' $((12 - width > 0 ? 12 - width : 0)) '')"$'\n'
        count=$((count + 1))
    done
    if [ "$count" = 0 ]; then SAID=$'\n    No files or directories deleted.\n\n'; return; fi
    SAID+=$'\n'"$count files, 0 directories deleted."$'\n'
}

# The bytes of the live file of 8.3 name SHORT on IMAGE, read along its
# chain from its entry (mtools would read every file whose name it folds
# alike: FILE.TXT is also fıle.txt to it).
short_content() {  # IMAGE SHORT
    local name ext at
    name=$(printf '%s' "${2%%.*}" | iconv -f UTF-8 -t CP850 | od -An -tx1 -v | tr -d ' \n' | sed 's/../\\x&/g')
    ext=''
    [[ $2 == *.* ]] && ext=$(printf '%s' "${2#*.}" | iconv -f UTF-8 -t CP850 | od -An -tx1 -v | tr -d ' \n' | sed 's/../\\x&/g')
    at=$(fat "$1" find "$name" "$ext") || return 1
    fat "$1" content "$at"
}

# What IMAGE holds of each file, read in one pass: a line "KEY BYTES SLOT"
# for each key, BYTES 1 when its marker is there, SLOT 1 when the first 13
# characters of its long name are there as its long-name slot 1 holds them
# (UTF-16LE in three fields, a NUL and FFFFh after the name's end; 0 for a
# file without a long name): a plain delete leaves both, a scrub neither.
traces_on() {  # IMAGE
    local key
    for key in "${CREATED[@]}"; do printf '%s\t%s\n' "$key" "${LONG[$key]}"; done |
    perl -CSA -e '
        my ($image) = @ARGV;
        open(my $in, "<:raw", $image) or exit 2;
        my $all = do { local $/; <$in> };
        while (my $line = <STDIN>) {
            chomp $line;
            my ($key, $name) = split(/\t/, $line, 2);
            my $bytes = index($all, "Q${key}Q|") >= 0 ? 1 : 0;
            my $slot = 0;
            if (length($name)) {
                my @units = map { ord } split(//, substr($name, 0, 13));
                push @units, 0 if @units < 13;
                push @units, 0xFFFF while @units < 13;
                my $chars = join("", map { pack("v", $_) } @units);
                my $re = quotemeta(substr($chars, 0, 10)) . ".{3}" . quotemeta(substr($chars, 10, 12)) . ".{2}" .
                         quotemeta(substr($chars, 22, 4));
                $slot = $all =~ /$re/s ? 1 : 0;
            }
            print "$key $bytes $slot\n";
        }' "$1"
}

# Whether the file KEY is on IMAGE with all its bytes, read from its 8.3
# entry (mtools would read every file whose name it folds alike: FILE.TXT
# is also fıle.txt to it, so those two are read from their entries).
file_whole() {  # IMAGE KEY
    case $2 in
        file | dotless) [ "$(short_content "$1" "${SHORT[$2]}")" = "$(cat "src/${HOST[$2]}")" ] ;;
        *) mtools_reads "$1" "::/M/${SHORT[$2]}" "src/${HOST[$2]}" ;;
    esac
}

# The judges of a delete on IMAGE of the files with the keys given: gone
# from the directory, every other file there with its bytes; with secure,
# their bytes and long names gone from the image too and no deleted entry
# that fls finds keeps a size or a cluster; without it, their bytes still
# on the image (what the overwrite is judged against).
judge_delete() {  # LABEL IMAGE KEYS plain|secure
    local label=$1 img=$2 keys=$3 how=$4 key bytes slot bad=''
    check_same "$label: these files are gone, no other" "$(shorts_of $keys)" \
        "$(comm -23 <(image_files "$WORK/pristine.img" ::/M) <(image_files "$img" ::/M))"
    while read -r key bytes slot; do
        if listed_in "$key" "$keys"; then
            if [ "$how" = secure ]; then
                [ "$bytes" = 0 ] || bad+=" $key's bytes stay;"
                [ "$slot" = 0 ] || bad+=" $key's long name stays;"
            else
                [ "$bytes" = 1 ] || bad+=" $key's bytes are gone;"
                [ -z "${LONG[$key]}" ] || [ "$slot" = 1 ] || bad+=" $key's long name is gone;"
            fi
        else
            file_whole "$img" "$key" || bad+=" $key is not whole;"
        fi
    done < <(traces_on "$img")
    [ -z "$bad" ] || echo "    $bad"
    check "$label: the bytes on the image are as they should be" test -z "$bad"
    if [ "$how" = secure ]; then
        check "$label: fls finds no deleted entry with a size or a cluster" \
            eval 'deleted_listing "$img" && test "$(entries_with_content "$img")" = 0'
        check "$label: fsck.fat -n is clean" fsck_clean "$img"
    fi
}

# One pattern of the table on IMAGE: vlst lists, vrem deletes (plainly and
# with /secure) and mdel deletes the files with the keys given (MDEL_KEYS
# when mdel takes others).
pattern_test() {  # LABEL IMAGE PATTERN KEYS MDEL_KEYS
    local label="$1 '$3'" img=$2 pattern=$3 keys=$4 mdel_keys=$5 out status how
    check_same "$label: mdel deletes these files" "$(shorts_of $mdel_keys)" \
        "$(taken_away "$img" ::/M mdel_copy "::/M/$pattern")"
    out=$(DOSDRIVE_X=$img "$VLST" "X:\\M\\$pattern" --long-names /nodirectories /nopause < /dev/null)
    status=$?
    check "$label: vlst runs" test "$status" = 0
    if grep -qx '    No files found\.' <<<"$out"; then out=''; else out=$(entry_lines <<<"$out"); fi
    check_same "$label: vlst lists these files" "$(vlst_lines "$keys")" "$out"
    for how in plain secure; do
        cp --sparse=always "$img" "$WORK/v.img"
        if [ "$how" = plain ]; then
            vrem_said "$keys"
            DOSDRIVE_X=$WORK/v.img expect "$label: vrem deletes and lists them" 0 "$SAID" \
                -- both "$VREM" "X:\\M\\$pattern" --long-names /list=all /verify=disabled
        else
            DOSDRIVE_X=$WORK/v.img expect "$label: vrem /secure runs" 0 '' \
                -- both quietly "$VREM" "X:\\M\\$pattern" --long-names /secure /verify=disabled
        fi
        judge_delete "$label, $how" "$WORK/v.img" "$keys" "$how"
    done
}
quietly() { "$@" > /dev/null 2>&1; }

# The patterns: ours | the files they select | mdel's when it differs.
TABLE=(
    'über.pdf|uber'
    'ÜBER.PDF|uber'
    'ÜBE*|uber'
    'é*|ete'
    'ÉTÉ*|ete'
    'été202~1.doc|ete'
    'LONGNA*|long'
    'longna~1.txt|long'
    'Ñ*|nandu'
    'ñANDÚ.TXT|nandu'
    '*~1*|long tar ete'
    # A name without a dot is that name: vlst and vrem alike.
    'readme|readme'
    'readme.*|readtxt'
    'r*|readme readtxt report'
    'report|report'
    'x|'
    'x*|tar'
    'notes|notes'
    'no?es|notes'
    '*.|'
    # "*.*" is every name, as "*" (mdel: names with a dot only).
    '*.*|'"$ALL"'|long uber ete readtxt tar nandu file dotless sz ss ksign kdat cafe'
    # Unicode folding: the dotless ı is no i, ß is ss, the Kelvin sign is k
    # (mtools folds by the C library's simple case mapping: ı is I to it,
    # ß is no ss and the Kelvin sign no k).
    'file.txt|file|file dotless'
    'FILE.TXT|file|file dotless'
    'fıle.txt|dotless|file dotless'
    'f?le.txt|file dotless'
    'stra?e.txt|sz'
    'strasse*|sz ss|ss'
    "${KELVIN}elvin.dat|kdat|"
    'kelvin.*|ksign kdat'
    # A decomposed é in a long name is the é typed (mtools compares the
    # characters as stored).
    'café.txt|cafe|'
    'CAFÉ.*|cafe|'
    'caf?.txt|cafe|'
)

for fat in 12 16 32; do
    label="FAT$fat"
    img="$WORK/fat$fat.img"
    check "$label: the volume is made" make_volume "$img" "$fat"
    cp --sparse=always "$img" "$WORK/pristine.img"
    listed_order "$img"
    check_same "$label: mcopy gave the 8.3 names the table expects" "$(shorts_of "${CREATED[@]}")" \
        "$(image_files "$img" ::/M)"
    mdir -i "$img" ::/M > "$WORK/mdir.out"
    check "$label: mtools reads the crafted long names" \
        bash -c 'grep -q " fıle\.txt$" "$1" && grep -q " cafe'"$ACUTE"'\.txt$" "$1"' _ "$WORK/mdir.out"
    check "$label: fsck.fat -n finds the volume clean" fsck_clean "$img"

    for row in "${TABLE[@]}"; do
        IFS='|' read -r pattern keys mdel_keys <<<"$row|"
        [[ $row == *'|'*'|'* ]] || mdel_keys=$keys
        pattern_test "$label" "$img" "$pattern" "$keys" "$mdel_keys"
    done

    # Names that two entries answer to under folding: refused, nothing
    # deleted, also with /secure (mdel takes the one whose characters it
    # compares alike).
    for row in 'straße.txt|sz' 'STRASSE.TXT|ss' 'Strasse.txt|ss'; do
        pattern=${row%%|*}
        check_same "$label '$pattern': mdel deletes one" "$(shorts_of "${row#*|}")" \
            "$(taken_away "$img" ::/M mdel_copy "::/M/$pattern")"
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img refused_as_ambiguous "$label '$pattern'" "X:\\M\\$pattern" "X:\\M\\$pattern" \
            md5sum "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect "$label '$pattern': vrem /secure refuses it" 2 \
            "Unable to read directory X:\\M\\$pattern: more than one entry has that name"$'\n\n    No files or directories deleted.\n\n' \
            -- both "$VREM" "X:\\M\\$pattern" --long-names /secure /verify=disabled
        check "$label '$pattern': the image is as it was" cmp -s "$img" "$WORK/v.img"
    done

    # A directory part typed as mdir shows its 8.3 name, or by its long name
    # in another case.
    for typed in 'X:\M\été202~1\*' 'X:\M\ÉTÉ 2024\*' 'X:\m\ÉtÉ202~1\i*'; do
        out=$(DOSDRIVE_X=$img "$VLST" "$typed" --long-names /nopause < /dev/null)
        check_same "$label vlst '$typed': the file in it" "$(pad12 inside.txt)" "$(entry_lines <<<"$out")"
        cp --sparse=always "$img" "$WORK/v.img"
        DOSDRIVE_X=$WORK/v.img expect "$label vrem '$typed'" 0 \
            $'\nDirectory X:\\M\\été 2024\n     INSIDE.TXT  \n\n1 files, 1 directories deleted.\n' \
            -- both "$VREM" "$typed" --long-names /list=all /verify=disabled
        check "$label vrem '$typed': the file and the directory it emptied are gone" \
            bash -c '! mdir -i "$1" "::/M/ÉTÉ202~1" > /dev/null 2>&1' _ "$WORK/v.img"
    done
done

finish
