#!/bin/bash
# Host drives as a new user meets them, run as an unprivileged user where
# permissions matter: no current drive outside the mapped directories (and
# no fall-back to a root), aliases that stay with their files, names outside
# printable ASCII, directories without write permission, unreadable ones.
# Sanitizer build: yes (host names outside printable ASCII, paths beyond PATH_MAX).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"

# Permission cases run as the user nobody when run by root.
unprivileged_prefix || echo "SKIP: cannot run as an unprivileged user: the permission cases run as root"
give() { [ ${#AS_USER[@]} -gt 0 ] && chown -R 65534:65534 "$@"; return 0; }
no_high_bytes() {  # FILE: nothing outside printable ASCII but line ends
    [ "$(LC_ALL=C tr -d '\n\040-\176' < "$1" | wc -c)" = 0 ]
}

# ------------------------------------------------------------ no current drive
make_scratch; give "$SCRATCH"
mkdir -p "$SCRATCH/root/SUB" "$SCRATCH/elsewhere"
echo keep > "$SCRATCH/root/important.tmp"; echo x > "$SCRATCH/root/SUB/X.TMP"; echo k > "$SCRATCH/root/SUB/KEEP.TXT"
echo keep > "$SCRATCH/elsewhere/junk.tmp"
crlf "$SCRATCH/root/DOSHELP.HLP" 'DIR      Lists files.'; cp "$SCRATCH/root/DOSHELP.HLP" "$SCRATCH/old.hlp"
crlf "$SCRATCH/root/NEW.HLP" 'ZZZ' 'z'; crlf "$SCRATCH/elsewhere/NEW.HLP" 'YYY' 'y'
give "$SCRATCH"
export DOSDRIVE_C="$SCRATCH/root"
cd "$SCRATCH/elsewhere" || exit 1
HERE=$(pwd -P)
unchanged() {  # NAME
    check "$1: the drive root untouched" test -e "$SCRATCH/root/important.tmp" -a -e "$SCRATCH/root/SUB/X.TMP"
    check "$1: the shell's directory untouched" test -e "$SCRATCH/elsewhere/junk.tmp"
    check "$1: DOSHELP.HLP untouched" cmp -s "$SCRATCH/old.hlp" "$SCRATCH/root/DOSHELP.HLP"
}
ON_NO_DRIVE=$'ERROR: The current directory '"$HERE"$' is on no drive: map it with DOSDRIVE_D=<dir>,\nor name the drive and its root (C:\\...).\n'
expect_streams "topicin outside every drive" 1 '' "$ON_NO_DRIVE" -- "$TOPICIN" new
expect_streams "topicin outside every drive, given a relative directory" 1 '' "$ON_NO_DRIVE" -- "$TOPICIN" 'C:\NEW' SUB
ON_NO_DRIVE_TOOL=${ON_NO_DRIVE#ERROR: }
for spec in '*.TMP' 'C:*.TMP' 'C:' '\*.TMP' 'SUB\*.*' '..\*.*' 'C:SUB\*.*' 'C:...' '...'; do
    expect_streams_input "vrem $spec outside every drive: the refusal and no question" $'y\ny\n' 1 '' "$ON_NO_DRIVE_TOOL" \
        -- "${AS_USER[@]}" "$VREM" "$spec"
    expect_streams "vlst $spec outside every drive: the refusal" 1 '' "$ON_NO_DRIVE_TOOL" \
        -- "${AS_USER[@]}" "$VLST" "$spec" /nopause
done
for spec in '*.TMP' '\*.TMP' 'SUB\*.*' '..\*.*'; do
    printf 'y\ny\n' | "${AS_USER[@]}" "$VREM" "$spec" > /dev/null 2>&1
    check "vrem $spec outside every drive is refused" test $? -ne 0
    "${AS_USER[@]}" "$VLST" "$spec" /nopause > /dev/null 2>&1
    check "vlst $spec outside every drive is refused" test $? -ne 0
done
"${AS_USER[@]}" "$VLST" /nopause > /dev/null 2>&1
check "vlst without a file-spec outside every drive is refused" test $? -ne 0
unchanged "outside every drive"
expect_streams "topicin with names from a drive's root works from there" 0 $'Installing new topic: ZZZ\nNew topic installed.\n' '' \
    -- "${AS_USER[@]}" "$TOPICIN" 'C:\NEW' 'C:\'
cp "$SCRATCH/old.hlp" "$SCRATCH/root/DOSHELP.HLP"
expect_streams_input "vrem C:\\SUB\\*.TMP works from there" $'y\n' 0 $'\n1 files, 0 directories deleted.\n' \
    $'\nDelete  C:\\SUB\\*.TMP\n\n    Are you sure (Y or [N])? y\n' -- "${AS_USER[@]}" "$VREM" 'C:\SUB\*.TMP'
check "C:\\SUB\\*.TMP: X.TMP went, the rest stays" test ! -e "$SCRATCH/root/SUB/X.TMP" -a -e "$SCRATCH/root/SUB/KEEP.TXT"
echo x > "$SCRATCH/root/SUB/X.TMP"; give "$SCRATCH/root/SUB/X.TMP"
unchanged "after C:\\SUB"

# The shell's directory removed under it.
mkdir "$SCRATCH/root/GONE"; give "$SCRATCH/root/GONE"; cd "$SCRATCH/root/GONE" && rmdir "$SCRATCH/root/GONE"
expect_streams "topicin in a removed directory" 1 '' \
    $'ERROR: The current directory cannot be determined (it has been removed):\nchange to a directory on a drive, or name the drive and its root (C:\\...).\n' \
    -- "$TOPICIN" new
printf 'y\ny\n' | "${AS_USER[@]}" "$VREM" '*.*' > /dev/null 2>&1
check "vrem *.* in a removed directory is refused" test $? -ne 0
unchanged "removed directory"

# Deeper than PATH_MAX, inside the drive.
cd "$SCRATCH/root" || exit 1
LONG=$(printf 'd%.0s' $(seq 200))
for _ in $(seq 22); do mkdir "$LONG" && cd "$LONG" || exit 1; done
expect_streams "topicin deeper than PATH_MAX" 1 '' \
    $'ERROR: The current directory cannot be determined (its path is too long):\nchange to a directory on a drive, or name the drive and its root (C:\\...).\n' \
    -- "$TOPICIN" new
printf 'y\ny\n' | "$VREM" '*.*' > /dev/null 2>&1
check "vrem *.* deeper than PATH_MAX is refused" test $? -ne 0
unchanged "deeper than PATH_MAX"
cd "$SCRATCH/root" || exit 1
rm -rf "$LONG"
unset DOSDRIVE_C

# ------------------------------------------------------------ aliases stay with their files
make_scratch; cd "$SCRATCH" || exit 1
echo 2024 > report-2024.txt; echo 2025 > report-2025.txt
"$VLST" /nopause > before
touch report-2023.txt
"$VLST" /nopause > after
check "report-2024.txt is REV3N4~1.TXT" grep -q 'rev3n4~1\.txt' before
check "report-2025.txt is REL07J~1.TXT" grep -q 'rel07j~1\.txt' before
check "a file of the same basis added: both keep their aliases" grep -q 'rev3n4~1\.txt *rel07j~1\.txt\|rel07j~1\.txt.*rev3n4~1\.txt' after
expect "the alias deletes the file it named" 0 $'\n1 files, 0 directories deleted.\n' -- "$VREM" 'REV3N4~1.TXT' /verify=disabled
check "report-2024.txt went, the others stay" test ! -e report-2024.txt -a -e report-2025.txt -a -e report-2023.txt
"$VLST" /nopause > after
check "one deleted: the others keep their aliases" grep -q 'rel07j~1\.txt' after
expect "the next alias still names its own file" 0 $'\n1 files, 0 directories deleted.\n' -- "$VREM" 'REL07J~1.TXT' /verify=disabled
check "report-2025.txt went, report-2023.txt stays" test ! -e report-2025.txt -a -e report-2023.txt

# ------------------------------------------------------------ names outside printable ASCII
make_scratch; cd "$SCRATCH" || exit 1
echo a > 'aéééé.txt'; echo b > $'bad\xff\xfename.txt'; echo r > 'résumé.txt'; echo c > $'ctl\x1b[2Jx.txt'
"$VLST" /nopause > listing
"$VLST" /size /nopause >> listing
"$VLST" '...' /nopause >> listing
check "no byte outside printable ASCII reaches the screen" no_high_bytes listing
check "the UTF-8 name has the alias A_DDBU~1.TXT" grep -q 'a_ddbu~1\.txt' listing
check "the invalid bytes are one _ each" grep -q 'ba__..~1\.txt\|ba[0-9a-z]\{4\}~1\.txt' listing
expect "a UTF-8 name deleted by its alias" 0 $'\n1 files, 0 directories deleted.\n' -- "$VREM" 'A_DDBU~1.TXT' /verify=disabled
check "exactly aéééé.txt went" test ! -e 'aéééé.txt' -a -e 'résumé.txt' -a -e $'bad\xff\xfename.txt'

# ------------------------------------------------------------ a directory without write permission
make_scratch; cd "$SCRATCH" || exit 1
mkdir LOCKED; echo in > LOCKED/IN.TXT; chmod 555 LOCKED; give "$SCRATCH"
"${AS_USER[@]}" "$VLST" /size /nopause > listing
check "a 555 directory is shown as <DIR>" grep -Eq '^LOCKED\. +<DIR>' listing
"${AS_USER[@]}" "$VLST" '...' /nopause > listing
check "the recursive listing enters it" grep -q '^Directory C:\\LOCKED$' listing
check "and shows its file" grep -q 'in\.txt' listing
chmod 755 LOCKED

# A start directory that is there but cannot be reached is not missing.
if [ "$(id -u)" != 0 ] || [ ${#AS_USER[@]} -gt 0 ]; then
    make_scratch; cd "$SCRATCH" || exit 1
    mkdir -p NOPERM/SUB; give "$SCRATCH"; chmod 000 NOPERM
    for tool in VLST VREM; do
        expect_streams_input "$tool in a directory behind one without permission" y 1 '' \
            $'Unable to read directory C:\\NOPERM\\SUB: access denied\n' -- "${AS_USER[@]}" "${!tool}" 'NOPERM\SUB\*.*'
    done
    chmod 755 NOPERM
fi

# ------------------------------------------------------------ the layer's checks as an unprivileged user
UNIT="$BUILD_DIR/tests/dos_unit_tests"
if [ ! -x "$UNIT" ]; then
    echo "SKIP: no dos_unit_tests (GoogleTest missing): unreadable directories are not checked"
else
    out=$(cd /tmp && "${AS_USER[@]}" "$UNIT" --gtest_filter='HostDrive.UnreadableDirectoriesAreErrorsNotEmpty' 2>&1)
    if grep -q 'SKIPPED' <<< "$out"; then
        echo "SKIP: permission bits do not bind the user running the tests: unreadable directories are not checked"
    else
        check "unreadable and unsearchable directories are errors, not empty lists" grep -q '^\[  PASSED  \] 1 test' <<< "$out"
    fi
fi

finish
