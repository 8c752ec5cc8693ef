# vrem's deletion walk: which files go, which directories are removed, the
# questions of every verify level, the listings, and the closing count.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"

# The host tree below the scratch root, one path per line after a blank:
# " A A/X.TXT".
tree() { (cd "$SCRATCH" && find . -mindepth 1 | LC_ALL=C sort | sed 's|^\./||' | tr '\n' ' '); }
Q=$'\n    Are you sure (Y or [N])? '
NONE=$'\n    No files or directories deleted.\n\n'
OLD=200001011200

# ------------------------------------------------------------------ named directory, wildcards

make_scratch; cd "$SCRATCH" || exit 1
mkdir TEMP; echo 1 > TEMP/a.txt; echo 2 > TEMP/README; echo 3 > TEXP; echo 4 > OTHER.TXT
expect_input "vrem TEMP from the root empties and removes TEMP" "y" 0 \
    $'\nDelete  C:\\TEMP.\n'"$Q"$'y\n\n2 files, 1 directories deleted.\n' -- both "$VREM" TEMP
check "TEMP is gone, the rest stays" [ "$(tree)" = "OTHER.TXT TEXP " ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir TEMP; echo 1 > TEMP/A.TXT; echo 3 > TEXP
expect_input "vrem TE?P deletes the file only" "y" 0 \
    $'\nDelete  C:\\TE?P.\n'"$Q"$'y\n\n1 files, 0 directories deleted.\n' -- both "$VREM" 'TE?P'
check "TE?P does not enter the directory TEMP" [ "$(tree)" = "TEMP TEMP/A.TXT " ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir -p TEMP/SUB; echo 1 > TEMP/A.TXT; echo 2 > TEMP/SUB/B.TXT
expect_input "vrem TEMP without recursion keeps the subdirectory" "y" 0 \
    $'\nDelete  C:\\TEMP.\n'"$Q"$'y\n\n1 files, 0 directories deleted.\n' -- both "$VREM" TEMP
check "TEMP stays with its subdirectory" [ "$(tree)" = "TEMP TEMP/SUB TEMP/SUB/B.TXT " ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir TEMP; echo 1 > TEMP/A.TXT; echo 2 > TEMP/B.C
cd TEMP || exit 1
expect_input "*.* in the current directory keeps the directory" "y" 0 \
    $'\nDelete  C:\\TEMP\\*.*\n'"$Q"$'y\n\n2 files, 0 directories deleted.\n' -- both "$VREM" '*.*'
check "the current directory stays" [ "$(tree)" = "TEMP " ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir TEMP; echo 1 > TEMP/A.TXT
expect_input "a trailing backslash deletes every file of the directory" "y" 0 \
    $'\nDelete  C:\\TEMP\\*.*\n'"$Q"$'y\n\n1 files, 1 directories deleted.\n' -- both "$VREM" 'temp\'
check "TEMP emptied and removed" [ "$(tree)" = "" ]

# ------------------------------------------------------------------ the current directory's path

make_scratch; cd "$SCRATCH" || exit 1
mkdir -p A/B/C/D/E
for d in A A/B A/B/C A/B/C/D A/B/C/D/E; do echo x > "$d/F${#d}.TXT"; done
cd A/B/C || exit 1
expect_input "C:\\A... from C:\\A\\B\\C with /list" "y" 0 \
    $'\nDelete  C:\\A...*.*\n\nRecursive delete:   Verify = NONE\n'"$Q"$'y\n'\
$'\nDirectory C:\\A\\B\\C\\D\\E\nRemoved directory C:\\A\\B\\C\\D\\E\n'\
$'\nDirectory C:\\A\\B\\C\\D\nRemoved directory C:\\A\\B\\C\\D\n'\
$'\nDirectory C:\\A\\B\\C\n\nDirectory C:\\A\\B\n\nDirectory C:\\A\n'\
$'\n5 files, 2 directories deleted.\n' -- both "$VREM" 'C:\A...' /list
check "C, B and A stay, D and E are gone" [ "$(tree)" = "A A/B A/B/C " ]

# ------------------------------------------------------------------ attributes

make_scratch; cd "$SCRATCH" || exit 1
mkdir -p X/.hdir; echo h > X/.hid; echo v > X/VIS.TXT; echo s > X/.hdir/IN.TXT
expect "hidden file and hidden directory stay without /hidden" 0 \
    $'\n1 files, 0 directories deleted.\n' -- both "$VREM" 'X...' /verify=disabled
check "hidden entries untouched" [ "$(tree)" = "X X/.hdir X/.hdir/IN.TXT X/.hid " ]
expect "/hidden deletes hidden files, never enters a hidden directory" 0 \
    $'\n1 files, 0 directories deleted.\n' -- both "$VREM" 'X...' /verify=disabled /hidden
check "hidden directory and its file untouched" [ "$(tree)" = "X X/.hdir X/.hdir/IN.TXT " ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir D; echo r > D/RO.TXT; chmod u-w D/RO.TXT; echo w > D/RW.TXT
expect_input "read-only file is kept without /readonly, no Directory line for it" "y" 0 \
    $'\nDelete  C:\\D\\RO.TXT\n'"$Q"$'y\n'"$NONE" -- both "$VREM" 'D\RO.TXT' /list
check "read-only file stays" [ "$(tree)" = "D D/RO.TXT D/RW.TXT " ]
expect "/readonly deletes it" 0 $'\nDirectory C:\\D\n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'D\RO.TXT' /readonly /verify=disabled /list
check "read-only file deleted, neighbour stays" [ "$(tree)" = "D D/RW.TXT " ]
echo r > D/RO2.TXT; chmod u-w D/RO2.TXT
expect "/readonly then /noreadonly keeps it" 0 $'\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'D\*.*' /readonly /noreadonly /verify=disabled /nodirectories
check "only the writable file went" [ "$(tree)" = "D D/RO2.TXT " ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir S; mkfifo S/PIPE; echo p > S/PLAIN.TXT
expect "a system entry (FIFO) stays without /system" 0 $'\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'S\*.*' /verify=disabled
check "FIFO stays" [ "$(tree)" = "S S/PIPE " ]
expect "/system deletes it and the emptied directory" 0 $'\n1 files, 1 directories deleted.\n' \
    -- both "$VREM" 'S\*.*' /verify=disabled /sy
check "FIFO and S gone" [ "$(tree)" = "" ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir M; echo a > M/SAVED.TXT; echo b > M/NEW.TXT
if setfattr -n user.DOSATTRIB -v '"0x0"' M/SAVED.TXT 2>/dev/null; then
    expect "/modified takes only files with the archive bit" 0 $'\n1 files, 0 directories deleted.\n' \
        -- both "$VREM" 'M\*.*' /modified /verify=disabled
    check "the backed-up file stays" [ "$(tree)" = "M M/SAVED.TXT " ]
    echo c > M/NEW2.TXT
    expect "/unmodified takes only files without it" 0 $'\n1 files, 0 directories deleted.\n' \
        -- both "$VREM" 'M\*.*' /unmodified /verify=disabled
    check "the changed file stays" [ "$(tree)" = "M M/NEW2.TXT " ]
else
    echo "note: user xattrs unavailable here; archive-bit cases skipped"
fi

# ------------------------------------------------------------------ date window

make_scratch; cd "$SCRATCH" || exit 1
mkdir -p W/SUB; echo o > W/OLD.TXT; echo n > W/NEW.TXT; echo o > W/SUB/OLD2.TXT; echo n > W/SUB/NEW2.TXT
touch -t $OLD W/OLD.TXT W/SUB/OLD2.TXT
expect "/since=today leaves older files and their directories, silently" 0 \
    $'\nDirectory C:\\W\\SUB\n\nDirectory C:\\W\n\n2 files, 0 directories deleted.\n' \
    -- both "$VREM" 'W...' /since=today /verify=disabled /list
check "older files stay" [ "$(tree)" = "W W/OLD.TXT W/SUB W/SUB/OLD2.TXT " ]
echo n > W/SUB/NEW3.TXT
expect "/before=1-Jan-2000,12:01 takes files before it only" 0 \
    $'\n2 files, 0 directories deleted.\n' -- both "$VREM" 'W...' '/before=1-Jan-2000,12:01' /verify=disabled
check "the new file stays" [ "$(tree)" = "W W/SUB W/SUB/NEW3.TXT " ]
make_scratch; cd "$SCRATCH" || exit 1
echo e > EDGE.TXT; touch -t 200001011200 EDGE.TXT
expect "/before at the file's own time keeps it (exclusive)" 0 "$NONE" \
    -- both "$VREM" EDGE.TXT '/before=1-Jan-2000,12:00' /verify=disabled
expect "/since at the file's own time takes it (inclusive)" 0 $'\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" EDGE.TXT '/since=1-Jan-2000,12:00' /verify=disabled
check "EDGE.TXT gone" [ "$(tree)" = "" ]

# ------------------------------------------------------------------ verify levels

tree_t() {
    make_scratch; cd "$SCRATCH" || exit 1
    mkdir -p T/S1 T/S2 T/EMPTY
    echo 1 > T/S1/X.TXT; echo 2 > T/S2/Y.TXT; echo 3 > T/A.TXT; echo 4 > T/B.TXT
}
VD=$'\nRecursive delete:   Verify = directories\n'
tree_t
expect_input "/verify: deepest directories first, answers y n y" "yyny" 0 \
    $'\nDelete  C:\\T...*.*\n'"$VD$Q"$'y\n'\
$'\nDelete files from C:\\T\\S1  (Y or [N]) - y\n'\
$'\nDelete files from C:\\T\\S2  (Y or [N]) - n\n'\
$'\nDelete files from C:\\T  (Y or [N]) - y\n'\
$'\n3 files, 2 directories deleted.\n' -- both "$VREM" 'T...' /verify
check "S2 declined: it and T stay; EMPTY and S1 removed" [ "$(tree)" = "T T/S2 T/S2/Y.TXT " ]

tree_t
expect_input "/verify=directories answered n everywhere keeps everything but the empty dir" "ynnn" 0 \
    $'\nDelete  C:\\T...*.*\n'"$VD$Q"$'y\n'\
$'\nDelete files from C:\\T\\S1  (Y or [N]) - n\n'\
$'\nDelete files from C:\\T\\S2  (Y or [N]) - n\n'\
$'\nDelete files from C:\\T  (Y or [N]) - n\n'\
$'\n0 files, 1 directories deleted.\n' -- both "$VREM" 'T...' /verify=directories
check "only EMPTY went" [ "$(tree)" = "T T/A.TXT T/B.TXT T/S1 T/S1/X.TXT T/S2 T/S2/Y.TXT " ]

VA=$'\nRecursive delete:   Verify = directories\n                             files\n'
tree_t
echo 5 > T/C.TXT; echo 6 > T/README
expect_input "/verify=all: yes, no, skip, and the removal questions" "yyyyyyynys" 0 \
    $'\nDelete  C:\\T...*.*\n'"$VA$Q"$'y\n'\
$'Remove directory  C:\\T\\EMPTY  (Y or [N]) - y\n'\
$'\nDelete files from C:\\T\\S1  (Y or [N]) - y\n'\
$'Delete X.TXT         (Y, [N], or (S)kip) - y\n'\
$'Remove directory  C:\\T\\S1  (Y or [N]) - y\n'\
$'\nDelete files from C:\\T\\S2  (Y or [N]) - y\n'\
$'Delete Y.TXT         (Y, [N], or (S)kip) - y\n'\
$'Remove directory  C:\\T\\S2  (Y or [N]) - n\n'\
$'\nDelete files from C:\\T  (Y or [N]) - y\n'\
$'Delete A.TXT         (Y, [N], or (S)kip) - s\n'\
$'\n2 files, 2 directories deleted.\n' -- both "$VREM" 'T...' /verify=all
check "S2 kept empty; skip kept every file of T" \
    [ "$(tree)" = "T T/A.TXT T/B.TXT T/C.TXT T/README T/S2 " ]
expect_input "/verify=all: n keeps one file, README. shows its dot" "yyynyy" 0 \
    $'\nDelete  C:\\T...*.*\n'"$VA$Q"$'y\n'\
$'Remove directory  C:\\T\\S2  (Y or [N]) - y\n'\
$'\nDelete files from C:\\T  (Y or [N]) - y\n'\
$'Delete A.TXT         (Y, [N], or (S)kip) - n\n'\
$'Delete B.TXT         (Y, [N], or (S)kip) - y\n'\
$'Delete C.TXT         (Y, [N], or (S)kip) - y\n'\
$'Delete README.       (Y, [N], or (S)kip) - \n'\
$'\n2 files, 1 directories deleted.\n' -- both "$VREM" 'T...' /verify=all
check "end of input at a question is no" [ "$(tree)" = "T T/A.TXT T/README " ]

tree_t
expect_input "end of input right after yes deletes nothing" "y" 0 \
    $'\nDelete  C:\\T...*.*\n'"$VA$Q"$'y\n'\
$'Remove directory  C:\\T\\EMPTY  (Y or [N]) - \n'\
$'\nDelete files from C:\\T\\S1  (Y or [N]) - \n'\
$'\nDelete files from C:\\T\\S2  (Y or [N]) - \n'\
$'\nDelete files from C:\\T  (Y or [N]) - \n'"$NONE" -- both "$VREM" 'T...' /verify=all
check "nothing deleted" [ "$(tree)" = "T T/A.TXT T/B.TXT T/EMPTY T/S1 T/S1/X.TXT T/S2 T/S2/Y.TXT " ]

# ------------------------------------------------------------------ listings

tree_t
expect_input "/list=all lists directories, files and removals" "y" 0 \
    $'\nDelete  C:\\T...*.*\n\nRecursive delete:   Verify = NONE\n'"$Q"$'y\n'\
$'Removed directory C:\\T\\EMPTY\n'\
$'\nDirectory C:\\T\\S1\n     X.TXT       \nRemoved directory C:\\T\\S1\n'\
$'\nDirectory C:\\T\\S2\n     Y.TXT       \nRemoved directory C:\\T\\S2\n'\
$'\nDirectory C:\\T\n     A.TXT       \n     B.TXT       \nRemoved directory C:\\T\n'\
$'\n4 files, 4 directories deleted.\n' -- both "$VREM" 'T...' /list=all
check "the whole tree went" [ "$(tree)" = "" ]

tree_t
expect "/verify=disabled /list=all: no Removed lines" 0 \
    $'\nDirectory C:\\T\\S1\n     X.TXT       \n'\
$'\nDirectory C:\\T\\S2\n     Y.TXT       \n'\
$'\nDirectory C:\\T\n     A.TXT       \n     B.TXT       \n'\
$'\n4 files, 4 directories deleted.\n' -- both "$VREM" 'T...' /verify=disabled /list=all

tree_t
expect_input "/verify=all /list: questions only, no listing" "yyyyyyyyyyyy" 0 \
    $'\nDelete  C:\\T...*.*\n'"$VA$Q"$'y\n'\
$'Remove directory  C:\\T\\EMPTY  (Y or [N]) - y\n'\
$'\nDelete files from C:\\T\\S1  (Y or [N]) - y\n'\
$'Delete X.TXT         (Y, [N], or (S)kip) - y\n'\
$'Remove directory  C:\\T\\S1  (Y or [N]) - y\n'\
$'\nDelete files from C:\\T\\S2  (Y or [N]) - y\n'\
$'Delete Y.TXT         (Y, [N], or (S)kip) - y\n'\
$'Remove directory  C:\\T\\S2  (Y or [N]) - y\n'\
$'\nDelete files from C:\\T  (Y or [N]) - y\n'\
$'Delete A.TXT         (Y, [N], or (S)kip) - y\n'\
$'Delete B.TXT         (Y, [N], or (S)kip) - y\n'\
$'Remove directory  C:\\T  (Y or [N]) - y\n'\
$'\n4 files, 4 directories deleted.\n' -- both "$VREM" 'T...' /verify=all /list

tree_t
expect "/nodirectories keeps every directory" 0 $'\n4 files, 0 directories deleted.\n' \
    -- both "$VREM" 'T...' /verify=disabled /nodir
check "directories stay" [ "$(tree)" = "T T/EMPTY T/S1 T/S2 " ]

make_scratch; cd "$SCRATCH" || exit 1
echo a > KEEP.TXT
expect_input "nothing selected" "y" 0 $'\nDelete  C:\\*.BAK\n'"$Q"$'y\n'"$NONE" -- both "$VREM" '*.bak'
check "nothing touched" [ "$(tree)" = "KEEP.TXT " ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir -p H; echo h > H/.only
expect "a directory of hidden files only: no Directory line, it stays" 0 "$NONE" \
    -- both "$VREM" 'H...' /verify=disabled /list
check "hidden file and directory stay" [ "$(tree)" = "H H/.only " ]

make_scratch; cd "$SCRATCH" || exit 1
mkdir -p "T/Long Name" T/KEEP T/DEEP/ER
echo 1 > "T/Long Name/a.txt"; echo 2 > T/KEEP/b.txt; echo 3 > T/KEEP/notes.doc; echo 4 > T/DEEP/ER/c.txt
expect "a file the pattern leaves keeps its directory; the emptied ones go, aliased or nested" 0 \
    $'\nDirectory C:\\T\\DEEP\\ER\n\nDirectory C:\\T\\KEEP\n\nDirectory C:\\T\\LO7Q02~1\n'\
$'\n3 files, 3 directories deleted.\n' -- both "$VREM" 'T...\*.TXT' /verify=disabled /list
check "KEEP and T stay with the unmatched file" [ "$(tree)" = "T T/KEEP T/KEEP/notes.doc " ]

# A file another program puts into a directory after vrem found it empty
# (here while vrem asks whether to remove it) keeps the directory, as a file
# the pattern leaves does: no error, status 0, the new file intact.
make_scratch; cd "$SCRATCH" || exit 1
mkdir -p T/SUB; echo x > T/SUB/A.TXT; mkfifo keys
(
    exec 3> keys
    printf 'y\ny\ny\n' >&3
    for _ in $(seq 200); do grep -q 'Remove directory  C:.T.SUB' race.err 2> /dev/null && break; sleep 0.05; done
    echo new > T/SUB/NEW.TXT
    printf 'y\ny\n' >&3
) &
"$VREM" 'T...' /verify=all < keys > race.out 2> race.err
status=$?
wait
check "an entry made after the emptiness test: status 0 ($status)" test "$status" -eq 0
check "an entry made after the emptiness test: no error" test -z "$(grep -i 'unable' race.err)"
check "an entry made after the emptiness test: the count" test "$(cat race.out)" = $'\n1 files, 0 directories deleted.'
check "the directory stays with the new file" [ "$(tree)" = "T T/SUB T/SUB/NEW.TXT keys race.err race.out " ]

# ------------------------------------------------------------------ /list

# "/list" names a file once it is gone: a file that cannot be deleted (its
# directory not writable) is reported on standard error only, and the count
# holds only what was deleted. As the user nobody when run by root.
if unprivileged_prefix; then
    make_scratch; cd "$SCRATCH" || exit 1
    mkdir -p TREE/LOCKED TREE/OPEN; touch TREE/LOCKED/X.TMP TREE/OPEN/Y.TMP
    [ ${#AS_USER[@]} -gt 0 ] && chown -R 65534:65534 "$SCRATCH"
    chmod 555 TREE/LOCKED
    printf 'y\n' | "${AS_USER[@]}" "$VREM" 'TREE...\*.tmp' /list=all > list.out 2> list.err
    status=$?
    check "/list with a file that stays: status 2 ($status)" test "$status" -eq 2
    check "/list with a file that stays: only what went is listed" test "$(cat list.out; echo x)" = $'\nDirectory C:\\TREE\\LOCKED\n\nDirectory C:\\TREE\\OPEN\n     Y.TMP       \nRemoved directory C:\\TREE\\OPEN\n\n1 files, 1 directories deleted.\nx'
    check "/list with a file that stays: the failure on standard error" grep -qx 'Unable to delete C:.TREE.LOCKED.X.TMP: access denied' list.err
    check "/list with a file that stays: X.TMP is still there" test -e TREE/LOCKED/X.TMP
    chmod 755 TREE/LOCKED
else
    echo "SKIP: cannot run as an unprivileged user: the /list case with a file that stays"
fi

# ------------------------------------------------------------------ paging

make_scratch; cd "$SCRATCH" || exit 1
mkdir P; (cd P && touch F{01..30}.TXT)
PAGED=$("$VREM" 'P\*.*' /verify=disabled /list=all </dev/null)
check "a long listing into a pipe does not pause" [ "$(grep -c -- '-- More --' <<<"$PAGED")" = 0 ]
mkdir -p P; (cd P && touch F{01..30}.TXT)
UNPAGED=$("$VREM" 'P\*.*' /verify=disabled /list=all /nopause </dev/null)
check "/nopause lets it run on" [ "$(grep -c -- '-- More --' <<<"$UNPAGED")" = 0 ]
check "the listing names all 30 files" [ "$(grep -c '^     F..\.TXT' <<<"$UNPAGED")" = 30 ]

finish
