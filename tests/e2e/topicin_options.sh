#!/bin/bash
# topicin: usage screen, options, argument splitting, the new file's name and
# where DOSHELP.HLP is found (current directory, given directory, PATH).
# Sanitizer build: yes (the command line and its argument splitting).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"


make_scratch; REF=$SCRATCH
[ -d "$REF" ] || exit 1
crlf "$REF/old.hlp" '@ help' 'DIR      Lists files.' '         More about DIR.' 'MEM      Shows memory.'
crlf "$REF/new.hlp" 'dir' 'Lists the files.' '' 'Grep' 'Searches text.'
fresh() {  # scratch C: with DOSHELP.HLP and NEW.HLP at its root
    make_scratch
    cp "$REF/old.hlp" "$SCRATCH/DOSHELP.HLP"
    cp "$REF/new.hlp" "$SCRATCH/NEW.HLP"
    cd "$SCRATCH" || exit 1
}

USAGE='TOPICIN - An Application Help Installation Utility - Version 1.02P
Adds the topics of an application'"'"'s help file to the MS-DOS 5 help
file, in alphabetical order, keeping the old file as a backup.

TOPICIN newhelp[.hlp] [d:path] [/option]

[d:path]  TOPICIN will search the path for the DOSHELP file, but if not
          found, you will have to provide the path

[/option] is one or more of
         /?   This screen.
         /B-  Suppress making a backup of DOSHELP.HLP
         /Q+  Quiet Mode - Minimal screen output
         /U-  Don'"'"'t make program title uppercase
         /W-  Don'"'"'t warn of overwriting topics

'

# ---- usage screen: no arguments, and "/?" anywhere (nothing is changed)
fresh
expect "no arguments" 0 "$USAGE" -- "$TOPICIN"
expect "/? first" 0 "$USAGE" -- "$TOPICIN" /? new
expect "/? after the names" 0 "$USAGE" -- "$TOPICIN" new C:\\ /?
expect "/? after quiet mode and a missing file" 0 "$USAGE" -- "$TOPICIN" /Q+ nope.hlp /?
expect "/? glued to the name" 0 "$USAGE" -- "$TOPICIN" 'new.hlp/b-/?'
same_text "usage: DOSHELP.HLP untouched" "$REF/old.hlp" DOSHELP.HLP
check "usage: no DOSHELP.TMP or .BAK" test ! -e DOSHELP.TMP -a ! -e DOSHELP.BAK

# ---- /W: warning on by default and with /W, /W+; off with /W-, /w-, /Wx
crlf "$REF/replaced" '@ help' 'DIR      Lists the files.' 'GREP     Searches text.' 'MEM      Shows memory.'
QUESTION=$'\aWarning: DIR already exists in DOS help file\n>DIR      Lists files.\nOverwrite (Y/N)? '
for opt in /W /W+ /w+; do
    fresh
    expect_streams_input "$opt asks" $'y\n' 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\n\nInstalling new topic: GREP\nNew topics installed.\n' "$QUESTION" \
        -- "$TOPICIN" new "$opt"
done
for opt in /W- /w- /Wx /wOFF; do
    fresh
    expect_input "$opt replaces without asking" $'n\n' 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\nInstalling new topic: GREP\nNew topics installed.\n' \
        -- "$TOPICIN" new "$opt"
    same_text "$opt: file" "$REF/replaced" DOSHELP.HLP
done

# ---- /U-: names keep their case; matching still ignores it; the warning
# shows the name as written, the refusal the upper-case key
fresh
expect_streams_input "/U- keeps case" $'n\n' 0 \
    $'Modifying DOSHELP.HLP in \nInstalling new topic: dir\nNOT Adding DIR to DOSHELP.HLP\n\nInstalling new topic: Grep\nNew topics installed.\n' \
    $'\aWarning: dir already exists in DOS help file\n>DIR      Lists files.\nOverwrite (Y/N)? ' \
    -- "$TOPICIN" new /U-
crlf "$REF/want" '@ help' 'DIR      Lists files.' '         More about DIR.' 'Grep     Searches text.' 'MEM      Shows memory.'
same_text "/U-: file" "$REF/want" DOSHELP.HLP
for opt in /u- /Ux; do
    fresh
    expect "$opt keeps case" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: dir\nInstalling new topic: Grep\nNew topics installed.\n' \
        -- "$TOPICIN" new "$opt" /W-
    crlf "$REF/want" '@ help' 'dir      Lists the files.' 'Grep     Searches text.' 'MEM      Shows memory.'
    same_text "$opt: file" "$REF/want" DOSHELP.HLP
done
fresh
expect "/U- then /U turns it back on" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\nInstalling new topic: GREP\nNew topics installed.\n' \
    -- "$TOPICIN" new /U- /W- /U

# ---- /B: a backup by default and with /B, /B+; none with /B-, /b-, /Bx
# (an older DOSHELP.BAK is then left alone)
for opt in "" /B /b+; do
    fresh; printf 'older backup\r\n' > DOSHELP.BAK
    expect "backup with [$opt]" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\nInstalling new topic: GREP\nNew topics installed.\n' \
        -- "$TOPICIN" new /W- $opt
    same_text "backup with [$opt]: DOSHELP.BAK is the old text" "$REF/old.hlp" DOSHELP.BAK
    same_text "backup with [$opt]: new file" "$REF/replaced" DOSHELP.HLP
done
for opt in /B- /b- /Bx; do
    fresh; printf 'older backup\r\n' > DOSHELP.BAK
    expect "no backup with $opt" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\nInstalling new topic: GREP\nNew topics installed.\n' \
        -- "$TOPICIN" new /W- "$opt"
    check "$opt: older DOSHELP.BAK untouched" test "$(cat DOSHELP.BAK)" = $'older backup\r'
    same_text "$opt: new file" "$REF/replaced" DOSHELP.HLP
    fresh
    "$TOPICIN" new /W- "$opt" > /dev/null
    check "$opt: no DOSHELP.BAK made" test ! -e DOSHELP.BAK
done

# ---- /Q: quiet with /Q, /Q+, /q; only the question is written
for opt in /Q /Q+ /q; do
    fresh
    expect "quiet $opt without questions" 0 "" -- "$TOPICIN" new "$opt" /W-
    same_text "quiet $opt: file" "$REF/replaced" DOSHELP.HLP
done
fresh
expect_streams_input "quiet mode still asks" $'N\n' 0 $'NOT Adding DIR to DOSHELP.HLP\n\n' "$QUESTION" -- "$TOPICIN" /q new
for opt in /Q- /Qx; do
    fresh
    expect "$opt is not quiet" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\nInstalling new topic: GREP\nNew topics installed.\n' \
        -- "$TOPICIN" new /W- /Q+ "$opt"
done

# ---- other letters and a lone "/" are ignored; options glued to the name;
# a quoted name; an empty pair of quotes disappears
fresh
expect "unknown letters ignored" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\nInstalling new topic: GREP\nNew topics installed.\n' \
    -- "$TOPICIN" /X new /Z- / /W-
fresh
expect "options glued to the name" 0 "" -- "$TOPICIN" 'new/q+/w-'
same_text "glued options: file" "$REF/replaced" DOSHELP.HLP
fresh
expect "quoted name" 0 "" -- "$TOPICIN" '"new.hlp"' /q/w-
fresh
expect "empty quotes vanish" 0 "" -- "$TOPICIN" 'ne""w' '/q+' '/w-'

# ---- the new file's name: expanded, upper-cased, ".HLP" added only when
# the whole path has no extension dot
fresh
mkdir -p WORK/MY.DIR SUB
crlf WORK/NEW.TXT 'TXT' 'From a .TXT file.'
crlf WORK/MY.DIR/NEW 'NOEXT' 'No extension.'
crlf SUB/NEW.HLP 'SUBTOPIC' 'From SUB.'
cd WORK || exit 1
expect "name keeps its extension" 0 $'Installing new topic: TXT\nNew topic installed.\n' -- "$TOPICIN" new.txt C:
expect "dot in a directory: nothing added" 0 $'Installing new topic: NOEXT\nNew topic installed.\n' -- "$TOPICIN" 'my.dir\new' C:\\
expect "relative name with ..: .HLP added" 0 $'Installing new topic: SUBTOPIC\nNew topic installed.\n' -- "$TOPICIN" '..\sub\new' 'C:\'
expect_streams "missing file named in full" 1 '' $'ERROR: File not found: C:\\WORK\\NEW.HLP\n' -- "$TOPICIN" new C:
cd "$SCRATCH" || exit 1
crlf "$REF/want" '@ help' 'DIR      Lists files.' '         More about DIR.' 'MEM      Shows memory.' 'NOEXT    No extension.' 'SUBTOPIC From SUB.' 'TXT      From a .TXT file.'
same_text "name forms: root DOSHELP.HLP" "$REF/want" DOSHELP.HLP

# ---- where DOSHELP.HLP is: the current directory (the message names no
# directory), a given directory ("C:" is the root, a trailing "\" is added,
# a relative one is taken from the current directory, a third argument
# replaces the second), else along PATH
fresh
mkdir -p WORK DOS HELP/SUB
mv DOSHELP.HLP DOS/
cp "$REF/old.hlp" WORK/DOSHELP.HLP
crlf WORK/A.HLP 'ATOPIC' 'A.'
cd WORK || exit 1
expect "current directory" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: ATOPIC\nNew topic installed.\n' -- "$TOPICIN" a
check "current directory: backup there" test -e DOSHELP.BAK
expect "given directory C:\\DOS" 0 $'Installing new topic: ATOPIC\nNew topic installed.\n' -- "$TOPICIN" a 'C:\DOS'
check "given directory: changed" grep -q ATOPIC ../DOS/DOSHELP.HLP
check "given directory: backup beside it" cmp -s "$REF/old.hlp" ../DOS/DOSHELP.BAK
cp "$REF/old.hlp" ../HELP/SUB/DOSHELP.HLP
expect "relative directory, third argument wins" 0 $'Installing new topic: ATOPIC\nNew topic installed.\n' -- "$TOPICIN" a 'C:\NOWHERE' '..\help\sub\'
check "relative directory: changed" grep -q ATOPIC ../HELP/SUB/DOSHELP.HLP
check "relative directory: C:\\NOWHERE not created" test ! -e ../NOWHERE
cp "$REF/old.hlp" ../DOSHELP.HLP
expect "C: is the root" 0 $'Installing new topic: ATOPIC\nNew topic installed.\n' -- "$TOPICIN" a C:
check "C:: root file changed" grep -q ATOPIC ../DOSHELP.HLP
rm ../DOSHELP.HLP DOSHELP.HLP

cp "$REF/old.hlp" ../DOS/DOSHELP.HLP
expect "along PATH" 0 $'Modifying DOSHELP.HLP in C:\\DOS\\\nInstalling new topic: ATOPIC\nNew topic installed.\n' \
    env PATH="/usr/bin:$SCRATCH/HELP:$SCRATCH/DOS:/bin" "$TOPICIN" a
check "along PATH: changed" grep -q ATOPIC ../DOS/DOSHELP.HLP
check "along PATH: backup beside it" cmp -s "$REF/old.hlp" ../DOS/DOSHELP.BAK
cp "$REF/old.hlp" DOSHELP.HLP
expect "current directory before PATH" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: ATOPIC\nNew topic installed.\n' \
    env PATH="$SCRATCH/DOS" "$TOPICIN" a /q-
check "current directory before PATH: C:\\DOS untouched" test "$(grep -c ATOPIC ../DOS/DOSHELP.HLP)" = 1
rm DOSHELP.HLP
cp "$REF/old.hlp" ../HELP/SUB/DOSHELP.HLP
expect "PATH entry in a second drive" 0 $'Modifying DOSHELP.HLP in D:\\\nInstalling new topic: ATOPIC\nNew topic installed.\n' \
    env DOSDRIVE_D="$SCRATCH/HELP/SUB" PATH="/usr/bin:$SCRATCH/HELP/SUB" "$TOPICIN" 'C:\WORK\A'

finish
