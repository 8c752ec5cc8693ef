# vlst end to end: the walk over one directory or a tree, file-specs that
# name one directory, and the "File not found" and "No files found" endings.
# Sanitizer build: yes (file-specs that name a directory).
source "$(dirname "$0")/lib.sh" "$1"

source "$(dirname "$0")/vlst_helpers.bash"
# "Total of N files, B bytes, A allocated." for files of the given sizes
# (directories count as files of size 0).
total_line() {
    local n=0 b=0 a=0 s
    for s in "$@"; do n=$((n + 1)); b=$((b + s)); a=$((a + $(alloc "$s"))); done
    printf 'Total of %d files, %s bytes, %s allocated.\n' "$n" "$(group $b)" "$(group $a)"
}

# C:\ holds ROOT.TXT, the tree A\B\C, a hidden directory and one without write
# permission (a plain directory all the same).
new_drive
cd "$SCRATCH"
filled 10 ROOT.TXT
mkdir -p A/B/C .hdir RODIR
filled 20 A/A1.TXT
filled 30 A/B/B1.TXT
filled 40 A/B/C/C1.TXT
filled 1 .hdir/H.TXT
filled 2 RODIR/R.TXT
chmod u-w RODIR
touch -d '2020-06-01 12:00:00' ROOT.TXT A/A1.TXT A/B/C/C1.TXT
touch -d '2010-06-01 12:00:00' A/B/B1.TXT RODIR/R.TXT

expect "recursion lists each directory before its subdirectories" 0 \
    $'\nDirectory C:\\\n\n'"$(nm A.)   $(nm RODIR.)   $(nm root.txt)   "$'\n\n'"$(total_line 0 0 10)"$'\n'\
$'\nDirectory C:\\A\n\n'"$(nm a1.txt)   $(nm B.)   "$'\n\n'"$(total_line 20 0)"$'\n'\
$'\nDirectory C:\\A\\B\n\n'"$(nm b1.txt)   $(nm C.)   "$'\n\n'"$(total_line 30 0)"$'\n'\
$'\nDirectory C:\\A\\B\\C\n\n'"$(nm c1.txt)   "$'\n\n'"$(total_line 40)"$'\n'\
$'\nDirectory C:\\RODIR\n\n'"$(nm r.txt)   "$'\n\n'"$(total_line 2)"$'\n'\
$'\nGrand total of 5 directories, 9 files, 102 bytes, '"$(group $(( $(alloc 10) + $(alloc 20) + $(alloc 30) + $(alloc 40) + $(alloc 2) ))) allocated"$'\n'"$FOOT" \
    -- vlst_nf '...' /nopause

expect "recursion with a pattern; hidden directories not entered, a host directory without write permission is" 0 \
    $'Directory C:\\\n\n'"$(nm root.txt)   "$'\n'\
$'Directory C:\\A\n\n'"$(nm a1.txt)   "$'\n'\
$'Directory C:\\A\\B\n\n'"$(nm b1.txt)   "$'\n'\
$'Directory C:\\A\\B\\C\n\n'"$(nm c1.txt)   "$'\n'\
$'Directory C:\\RODIR\n\n'"$(nm r.txt)   "$'\n' \
    -- vlst_nf 'C:\...\*.TXT' /nofoot /nopause

expect "a directory whose entries are all passed over gets no heading" 0 \
    $'\nDirectory C:\\\n\n'"$(nm root.txt)   "$'\n\n'"$(total_line 10)"$'\n'\
$'\nDirectory C:\\A\n\n'"$(nm a1.txt)   "$'\n\n'"$(total_line 20)"$'\n'\
$'\nDirectory C:\\A\\B\\C\n\n'"$(nm c1.txt)   "$'\n\n'"$(total_line 40)"$'\n'\
$'\nGrand total of 3 directories, 3 files, 70 bytes, '"$(group $(( $(alloc 10) + $(alloc 20) + $(alloc 40) ))) allocated"$'\n'"$FOOT" \
    -- vlst_nf '...*.txt' /since=1-JAN-2015 /nopause

expect "/grandtotal over a tree" 0 \
    $'\nGrand total of 3 directories, 3 files, 70 bytes, '"$(group $(( $(alloc 10) + $(alloc 20) + $(alloc 40) ))) allocated"$'\n'"$FOOT" \
    -- vlst_nf '...*.txt' /since=1-JAN-2015 /grandtotal /nopause

expect "a file-spec naming one directory lists its contents" 0 \
    $'\nDirectory C:\\A\n\n'"$(nm a1.txt)   $(nm B.)   "$'\n\n'"$(total_line 20 0)"$'\n'"$FOOT" \
    -- vlst_nf A /nopause

expect "a path naming one directory lists its contents" 0 \
    $'\nDirectory C:\\A\\B\n\n'"$(nm b1.txt)   $(nm C.)   "$'\n\n'"$(total_line 30 0)"$'\n'"$FOOT" \
    -- vlst_nf 'c:\a\b' /nopause

expect "a wildcard that matches one directory lists the entry itself" 0 \
    $'\nDirectory C:\\\n\n'"$(nm A.)   "$'\n\n'"$(total_line 0)"$'\n'"$FOOT" \
    -- vlst_nf 'A*' /nopause

expect "no match in a directory without subdirectories: File not found" 0 \
    $'\nDirectory C:\\A\\B\\C\n\n    File not found.\n\n'"$FOOT" \
    -- vlst_nf 'A\B\C\*.ZZ' /nopause

expect "no match in a directory with subdirectories: No files found" 0 \
    $'\n    No files found.\n\n'"$FOOT" \
    -- vlst_nf '*.ZZ' /nopause

expect "no match anywhere in a tree: No files found" 0 \
    $'\n    No files found.\n\n'"$FOOT" \
    -- vlst_nf '...*.ZZ' /nopause

expect "a directory that does not exist" 1 \
    $'Directory "NOPE" not found.\n' \
    -- both vlst_nf 'NOPE\*.*' /nopause

expect "a drive that is not mapped" 1 \
    $'Failure to select drive Q\nDirectory "Q:" not found.\n' \
    -- both vlst_nf 'Q:' /nopause

cd "$SCRATCH/A/B"
expect "no file-spec lists the current directory" 0 \
    $'\nDirectory C:\\A\\B\n\n'"$(nm b1.txt)   $(nm C.)   "$'\n\n'"$(total_line 30 0)"$'\n'"$FOOT" \
    -- vlst_nf /nopause

expect "'..' lists the parent" 0 \
    $'\nDirectory C:\\A\n\n'"$(nm a1.txt)   $(nm B.)   "$'\n\n'"$(total_line 20 0)"$'\n'"$FOOT" \
    -- vlst_nf .. /nopause

# The subdirectories are walked in the listing's own order.
new_drive
cd "$SCRATCH"
mkdir D1 D2
truncate -s 1 D1/ONE.TXT
truncate -s 2 D2/TWO.TXT
touch -d '2001-01-01 00:00:00' D1/ONE.TXT D1
touch -d '2002-01-01 00:00:00' D2/TWO.TXT D2
expect "/bydate walks the newer subdirectory first" 0 \
    $'Directory C:\\\n\n'"$(nm D2.)   1-JAN-2002  0:00"$'\n'"$(nm D1.)   1-JAN-2001  0:00"$'\n'\
$'Directory C:\\D2\n\n'"$(nm two.txt)   1-JAN-2002  0:00"$'\n'\
$'Directory C:\\D1\n\n'"$(nm one.txt)   1-JAN-2001  0:00"$'\n' \
    -- vlst_nf '...' /bydate /nofoot /nopause

finish
