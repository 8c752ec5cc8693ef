#!/bin/bash
# A name is never path syntax, with --long-names on a host drive, where a
# host name may hold "\": the directories "..\..\WINDOWS\SYSTEM32" (hidden:
# it begins with a dot) and "WINDOWS\SYSTEM32", and the file "a\b.txt", are
# each one name wherever they are shown: vlst's long-name column and
# headings, vrem's questions (the scope, "Delete files from", each file),
# its /list lines. Each "\" or "/" of a name is "_" there, so no shown path
# has more parts than the path itself. A "*" or "?" in a host name is a
# character like any other, matched by the wildcards and by itself.
# Sanitizer build: yes (host names holding path syntax and wildcards, matched and shown).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/long_names_helpers.bash"
export LC_ALL=C.UTF-8

# The tree. The aliases, fixed by the host names: _P40E~1._WI for
# "..\..\WINDOWS\SYSTEM32", WI9RAM~1 for "WINDOWS\SYSTEM32", A_EAPC~1.TXT
# for "a\b.txt", A_6DWM~1.TXT for "a*b.txt", A_2UK8~1.TXT for "a?c.txt".
make_tree() {
    find "${SCRATCH:?}" -mindepth 1 -delete
    cd "$SCRATCH" || exit 1
    mkdir '..\..\WINDOWS\SYSTEM32' 'WINDOWS\SYSTEM32'
    printf 'evil\n' > '..\..\WINDOWS\SYSTEM32/evil.txt'
    printf 'driver\n' > 'WINDOWS\SYSTEM32/drv.sys'
    for f in 'a\b.txt' 'a*b.txt' 'a?c.txt' abc.txt; do printf '%s\n' "$f" > "$f"; done
}
make_scratch
make_tree

# No line of TEXT names a path of more parts than it should: none holds
# "WINDOWS\" or "a\b".
no_path_syntax() {  # TEXT
    ! grep -q -e 'WINDOWS\\' -e 'a\\b' <<<"$1"
}

# ------------------------------------------------------------ vlst
out=$("$VLST" 'C:\*' --long-names /nopause < /dev/null)
check_same "vlst 'C:\\*': the long-name column" \
    "$(printf '%s\n' 'abc.txt       abc.txt' 'a_2uk8~1.txt  a?c.txt' 'a_6dwm~1.txt  a*b.txt' 'a_eapc~1.txt  a_b.txt' \
        'WI9RAM~1.     WINDOWS_SYSTEM32')" "$(entry_lines <<<"$out")"
out=$("$VLST" 'C:\*' --long-names /hidden /nopause < /dev/null)
check_same "vlst 'C:\\*' /hidden: the hidden directory's long name" '_p40e~1._wi   .._.._WINDOWS_SYSTEM32' \
    "$(entry_lines <<<"$out")"
out=$("$VLST" 'C:\...' --long-names /nopause < /dev/null)
check "vlst 'C:\\...': the heading of WINDOWS\\SYSTEM32 is one name" grep -qx 'Directory C:\\WINDOWS_SYSTEM32' <<<"$out"
check "vlst 'C:\\...': no path syntax in any name" no_path_syntax "$out"
for typed in 'C:\_P40E~1._WI\*' 'C:\_p40e~1._wi\*.*'; do
    out=$("$VLST" "$typed" --long-names /nopause < /dev/null)
    check_same "vlst '$typed': the heading" 'Directory C:\.._.._WINDOWS_SYSTEM32' "$(sed -n 2p <<<"$out")"
done

# ------------------------------------------------------------ vrem
expect_input "vrem 'C:\\...' /verify=all: each question says one name" ynynnnn 0 \
    $'\nDelete  C:\\...*.*\n\nCAUTION:  Scope is the WHOLE DISK.\n\nRecursive delete:   Verify = directories\n                             files\n\n    Are you sure (Y or [N])? y\n\nDelete files from C:\\WINDOWS_SYSTEM32  (Y or [N]) - n\n\nDelete files from C:\\  (Y or [N]) - y\nDelete abc.txt       (Y, [N], or (S)kip) - n\nDelete a?c.txt       (Y, [N], or (S)kip) - n\nDelete a*b.txt       (Y, [N], or (S)kip) - n\nDelete a_b.txt       (Y, [N], or (S)kip) - n\n\n    No files or directories deleted.\n\n' \
    -- both "$VREM" 'C:\...' --long-names /verify=all
check "vrem 'C:\\...' /verify=all: nothing is deleted" test -e "$SCRATCH/a?c.txt" -a -e "$SCRATCH/WINDOWS\\SYSTEM32/drv.sys"

expect_input "vrem 'C:\\a?b.txt' /verify=all: the file question says one name" yyny 0 \
    $'\nDelete  C:\\a?b.txt\n\n    Are you sure (Y or [N])? y\n\nDelete files from C:\\  (Y or [N]) - y\nDelete a*b.txt       (Y, [N], or (S)kip) - n\nDelete a_b.txt       (Y, [N], or (S)kip) - y\n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'C:\a?b.txt' --long-names /verify=all
check "vrem 'C:\\a?b.txt': a\\b.txt is gone, a*b.txt stays" test ! -e "$SCRATCH/a\\b.txt" -a -e "$SCRATCH/a*b.txt"
make_tree

expect_input "vrem 'C:\\WI9RAM~1': the scope says the directory's one name" y 0 \
    $'\nDelete  C:\\WINDOWS_SYSTEM32\\*.*\n\n    Are you sure (Y or [N])? y\n\n1 files, 1 directories deleted.\n' \
    -- both "$VREM" 'C:\WI9RAM~1\*.*' --long-names
check "vrem 'C:\\WI9RAM~1\\*.*': the directory is gone" test ! -e "$SCRATCH/WINDOWS\\SYSTEM32"
make_tree

expect "vrem 'C:\\_P40E~1._WI\\*' /list=all: the directory line says one name" 0 \
    $'\nDirectory C:\\.._.._WINDOWS_SYSTEM32\n     evil.txt    \n\n1 files, 1 directories deleted.\n' \
    -- both "$VREM" 'C:\_P40E~1._WI\*' --long-names /list=all /verify=disabled
check "vrem 'C:\\_P40E~1._WI\\*': the hidden directory's file is gone" test ! -e "$SCRATCH/..\\..\\WINDOWS\\SYSTEM32/evil.txt"
make_tree

# ------------------------------------------------------------ "*" and "?" in names
# The table: typed, the host names selected in their DOS names' order
# (ABC.TXT comes before the aliases A_...).
for row in 'C:\a*|abc.txt a?c.txt a*b.txt a\b.txt' 'C:\a*b.txt|a*b.txt a\b.txt' 'C:\a?c.txt|abc.txt a?c.txt' \
           'C:\a??.txt|abc.txt a?c.txt a*b.txt a\b.txt'; do
    typed=${row%%|*}
    read -r -a selected <<<"${row#*|}"
    said=$'\nDirectory C:\\\n'
    for name in "${selected[@]}"; do said+="     $(pad12 "${name//\\/_}")"$'\n'; done
    said+=$'\n'"${#selected[@]} files, 0 directories deleted."$'\n'
    expect "vrem '$typed'" 0 "$said" -- both "$VREM" "$typed" --long-names /list=all /verify=disabled
    for name in a\\b.txt 'a*b.txt' 'a?c.txt' abc.txt; do
        if [[ " ${selected[*]} " == *" $name "* ]]; then
            check "vrem '$typed': $name is gone" test ! -e "$SCRATCH/$name"
        else
            check "vrem '$typed': $name stays" test -e "$SCRATCH/$name"
        fi
    done
    make_tree
done

# A "\" typed is always a path's separator: 'C:\a\b.txt' is b.txt in a
# directory a, which is not there, never the file "a\b.txt".
expect "vrem 'C:\\a\\b.txt': the directory a is not found" 1 $'Directory "C:\\a" not found.\n' \
    -- both "$VREM" 'C:\a\b.txt' --long-names /verify=disabled
check "vrem 'C:\\a\\b.txt': a\\b.txt stays" test -e "$SCRATCH/a\\b.txt"

finish
