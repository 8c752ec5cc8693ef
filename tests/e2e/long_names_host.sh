#!/bin/bash
# --long-names on a host drive: each component of the file-spec answers to
# the host name in any letter case (letters outside ASCII too), as well as
# to the 8.3 name or alias; a host name typed exactly is taken before the
# names that match it only without regard to case, and a name (a file or a
# directory) typed so that two entries answer to it is refused. vrem deletes exactly the
# files selected and names them by their host names (also in the error line
# of a file it cannot delete); vlst lists the same.
# Without the option a long-name pattern selects what it always did.
# Sanitizer build: yes (host names matched to UTF-8 file-specs).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/long_names_helpers.bash"
# Names with letters outside ASCII: the tools read and show them as UTF-8.
export LC_ALL=C.UTF-8

# The tree. Its aliases, fixed by the host names alone: ariby7~2.gz for
# archive.tar.gz (ariby7~1.gz is a real name), REVIW3~1 for "Report Final",
# RE26OZ~1 for "report final", PLAN.TXT for Plan.txt and PLXKES~1.TXT for
# plan.txt, _BRM2Q~1.TXT for Übung.txt and _BVIUA~1.TXT for übung.txt.
make_tree() {
    local f
    rm -rf "${SCRATCH:?}/"*
    cd "$SCRATCH" || exit 1
    mkdir 'Report Final' 'report final' 'Straße' 'My Documents'
    for f in draft.orig final.ORIG notes.orig.bak Plan.txt plan.txt keep.txt; do
        printf 'RF %s\n' "$f" > "Report Final/$f"
    done
    for f in other.orig keep.txt; do printf 'rf %s\n' "$f" > "report final/$f"; done
    for f in 'Übung.txt' 'übung.txt' 'Ökonomie 2024.pdf'; do printf '%s\n' "$f" > "Straße/$f"; done
    for f in 'a b.tmp' 'c.TMP' 'keep.doc' 'Holiday 2023.jpeg'; do printf '%s\n' "$f" > "My Documents/$f"; done
    printf 'a\n' > archive.tar.gz
    printf 'b\n' > 'ariby7~1.gz'
}
make_scratch
make_tree
ALL_FILES=$(host_files "$SCRATCH")

# The typed file-spec, the directory vrem names, and the host names of the
# files selected in it, in the order vrem and vlst give them (their DOS
# names' order); "!" for a name that two entries answer to, neither by its
# host name as it stands, which selects none.
TABLE=(
    'C:\Report Final\*.orig|C:\Report Final|draft.orig;final.ORIG'
    'C:\report final\*.orig|C:\report final|other.orig'
    'C:\Report Final\*.ORIG*|C:\Report Final|draft.orig;final.ORIG;notes.orig.bak'
    'C:\Report Final\Plan.txt|C:\Report Final|Plan.txt'
    'C:\Report Final\plan.txt|C:\Report Final|plan.txt'
    'C:\Report Final\PLAN.TXT|C:\Report Final|!'
    'C:\Report Final\plan.TXT|C:\Report Final|!'
    'C:\REVIW3~1\p*|C:\Report Final|Plan.txt;plan.txt'
    'C:\straße\übung.txt|C:\Straße|übung.txt'
    'C:\STRAßE\Übung.txt|C:\Straße|Übung.txt'
    'C:\STRAßE\ÜBUNG.TXT|C:\Straße|!'
    'C:\Straße\ö*|C:\Straße|Ökonomie 2024.pdf'
    'C:\Straße\*2024*|C:\Straße|Ökonomie 2024.pdf'
    'C:\My Documents\*.tmp|C:\My Documents|a b.tmp;c.TMP'
    'C:\my documents\holiday ????.JPEG|C:\My Documents|Holiday 2023.jpeg'
    'C:\*.gz|C:\|ariby7~1.gz;archive.tar.gz'
    'C:\*.tar.*|C:\|archive.tar.gz'
    'C:\ARIBY7~2.GZ|C:\|archive.tar.gz'
    'C:\ariby7~1.gz|C:\|ariby7~1.gz'
)

for row in "${TABLE[@]}"; do
    IFS='|' read -r typed dir names <<<"$row"
    if [ "$names" = '!' ]; then
        refused_as_ambiguous "'$typed'" "$typed" "$dir\\${typed##*\\}" host_files "$SCRATCH"
        continue
    fi
    IFS=';' read -r -a selected <<<"$names"
    inside=$(printf '%s' "${dir#C:\\}" | tr '\\' '/')  # the directory's host path from the root
    said=$'\n'"Directory $dir"$'\n'
    listed=''
    gone=''
    for name in "${selected[@]}"; do
        said+="     $(pad12 "$name")"$'\n'
        listed+="$name"$'\n'
        gone+="./${inside:+$inside/}$name"$'\n'
    done
    said+=$'\n'"${#selected[@]} files, 0 directories deleted."$'\n'

    out=$("$VLST" "$typed" --long-names /nodirectories /nopause < /dev/null)
    check "'$typed': vlst runs" test $? = 0
    # The host name stands after the 12 columns of the DOS name and two blanks.
    check_same "'$typed': vlst lists these files" "${listed%$'\n'}" \
        "$(entry_lines <<<"$out" | cut -c15-)"
    expect "'$typed': vrem deletes and lists them" 0 "$said" \
        -- both "$VREM" "$typed" --long-names /list=all /verify=disabled
    check_same "'$typed': these files are gone, no other" "$(sort <<<"${gone%$'\n'}")" \
        "$(comm -23 <(printf '%s\n' "$ALL_FILES") <(host_files "$SCRATCH"))"
    make_tree
done

# A name of the path that two host names answer to, neither of them
# exactly as typed: refused, nothing deleted.
expect "'C:\\REPORT FINAL\\*.orig': refused" 2 \
    $'Unable to read directory C:\\REPORT FINAL: more than one entry has that name\n' \
    -- both "$VREM" 'C:\REPORT FINAL\*.orig' --long-names /list=all /verify=disabled
check_same "'C:\\REPORT FINAL\\*.orig': nothing deleted" "$ALL_FILES" "$(host_files "$SCRATCH")"
expect "'C:\\report Final': refused" 2 \
    $'Unable to read directory C:\\report Final: more than one entry has that name\n\n    No files or directories deleted.\n\n' \
    -- both "$VREM" 'C:\report Final' --long-names /list=all /verify=disabled
check_same "'C:\\report Final': nothing deleted" "$ALL_FILES" "$(host_files "$SCRATCH")"

# The question names the directory and the pattern as typed, blanks and all.
expect_input "'C:\\my documents\\*.TMP': the question, answered y" y 0 \
    $'\nDelete  C:\\My Documents\\*.TMP\n\n    Are you sure (Y or [N])? y\n\n2 files, 0 directories deleted.\n' \
    -- both "$VREM" 'C:\my documents\*.TMP' --long-names
check_same "'C:\\my documents\\*.TMP': the two .tmp files are gone" \
    "$(grep -vxF -e './My Documents/a b.tmp' -e './My Documents/c.TMP' <<<"$ALL_FILES")" "$(host_files "$SCRATCH")"
make_tree

# A directory named by its host name: what is in it, and the directory.
expect "'C:\\my documents' names the directory" 0 \
    $'\nDirectory C:\\My Documents\n     a b.tmp     \n     c.TMP       \n     Holiday 2023.jpeg\n     keep.doc    \n\n4 files, 1 directories deleted.\n' \
    -- both "$VREM" 'C:\my documents' --long-names /list=all /verify=disabled
check "'C:\\my documents': the directory is gone" test ! -e "$SCRATCH/My Documents"
make_tree

# ------------------------------------------------------------ without --long-names
# The typed directory's host name was taken before (an exact host name, said
# as typed in capitals); the file name stays a DOS pattern: ".orig" is no 8.3 extension, and
# "plan.txt" is the DOS name PLAN.TXT, which is Plan.txt.
expect "without the option: 'C:\\Report Final\\*.orig' deletes nothing" 0 \
    $'\n    No files or directories deleted.\n\n' -- both "$VREM" 'C:\Report Final\*.orig' /verify=disabled
check_same "without the option: 'C:\\Report Final\\*.orig': every file stays" "$ALL_FILES" "$(host_files "$SCRATCH")"
expect "without the option: 'C:\\Report Final\\plan.txt' is PLAN.TXT" 0 \
    $'\nDirectory C:\\Report Final\n     PLAN.TXT    \n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'C:\Report Final\plan.txt' /list=all /verify=disabled
check "without the option: 'C:\\Report Final\\plan.txt': Plan.txt goes, plan.txt stays" \
    test ! -e "$SCRATCH/Report Final/Plan.txt" -a -e "$SCRATCH/Report Final/plan.txt"
make_tree

# An error line says the long name: a file the user may not delete (its
# directory without write permission, run as a user whom permission bits
# bind).
if unprivileged_prefix && { [ ${#AS_USER[@]} -eq 0 ] || chown -R 65534:65534 "$SCRATCH"; }; then
    chmod a-w "$SCRATCH/My Documents"
    expect "a file that cannot be deleted is named by its long name" 2 \
        $'\nDirectory C:\\My Documents\n\nUnable to delete C:\\My Documents\\a b.tmp: access denied\n\n    No files or directories deleted.\n\n' \
        -- both "${AS_USER[@]}" "$VREM" 'C:\My Documents\a?b.tmp' --long-names /list=all /verify=disabled
    chmod u+w "$SCRATCH/My Documents"
    check "the file stays" test -e "$SCRATCH/My Documents/a b.tmp"
else
    echo "note: no user whom permission bits bind: the file that cannot be deleted is not tried"
fi
make_tree
out=$("$VLST" 'C:\Straße\ö*' /nodirectories /nopause < /dev/null)
check "without the option: vlst 'C:\\Straße\\ö*' finds nothing" \
    bash -c 'grep -q "^    File not found\.$" <<<"$1" && ! grep -q "^Total" <<<"$1"' _ "$out"

finish
