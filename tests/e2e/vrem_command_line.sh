# vrem's command line: help topics, parser and value messages, the checks
# made after the whole line is read, the scope display and "Are you sure".
# Sanitizer build: yes (the command line).
source "$(dirname "$0")/lib.sh" "$1"

make_scratch
cd "$SCRATCH" || exit 1
mkdir -p TEMP SUB
echo a > A.TXT
echo k > TEMP/KEEP.TXT
snapshot() { (cd "$SCRATCH" && find . | LC_ALL=C sort); }
BEFORE=$(snapshot)
unchanged() { [ "$(snapshot)" = "$BEFORE" ]; }

# ------------------------------------------------------------------ help

USAGE=$'\nvrem:    Delete files and directories found in one or more directories.\n\nusage:\n'
USAGE+=$'    vrem  file-spec  [/Command_Modifiers...]\n\nfile-spec:\n'
USAGE+=$'    A wildcarded, recursive file specification.\n\nCommand Modifiers:\n'
USAGE+=$'/before    /directories  /hidden  /list    /modified    /patterns  /pause\n'
USAGE+=$'/readonly  /secure       /since   /system  /unmodified  /verify\n\n'
USAGE+=$'Help for Command Modifiers:\n        vrem  -HELP  [/Command_Modifiers...]\n\n'
USAGE+=$'Other Help Topics:\n    -ALL    -HELP    -VERSION\n\n'

expect "-HELP prints the usage screen" 0 "$USAGE" -- both "$VREM" -HELP
expect "/? prints the usage screen" 0 "$USAGE" -- both "$VREM" '/?'
expect "-h abbreviates -HELP, help wins over a file-spec" 0 "$USAGE" -- both "$VREM" A.TXT -h
expect "-HELP twice prints nothing" 0 "" -- both "$VREM" -HELP -HELP
expect "help wins over command-line errors" 0 $'\nUnknown Command Modifier "/xyz"\n'"$USAGE" \
    -- both "$VREM" /xyz -HELP
check "help deletes nothing" unchanged

VERSION_OUT=$("$VREM" -VERSION </dev/null)
VERSION_OPENING=$'\n-VERSION\n\n    This is Version 1.1 of the VREM command, is\n\n'
check "-VERSION opens with its fixed text" \
    [ "${VERSION_OUT:0:${#VERSION_OPENING}}" = "$VERSION_OPENING" ]
check "-VERSION goes on with its notice" [ ${#VERSION_OUT} -gt ${#VERSION_OPENING} ]

expect "-HELP /hidden prints only that topic" 0 \
    $'\n/hidden\n\n    Delete hidden files along with all others meeting deletion criteria.\n\n    By default, hidden, readonly and system files are not deleted.\n\n' \
    -- both "$VREM" -HELP /hidden

# Every topic through its own modifier(s); -ALL must be exactly the empty
# topic, the usage screen, then every topic in this order.
# A topic printed alone may be long enough to pause; the prompt and its
# erasing sequence are taken out to compare the text itself.
MORE=$'-- More --\r          \r'
help_text() { local out; out=$("$VREM" -HELP "$@" </dev/null; echo x); out=${out%x}; printf '%s' "${out//"$MORE"/}"; }
ALL_WANT="$USAGE"
for mods in "/before=today" "/directories" "/nodirectories" "/hidden" "/list" "/modified" \
            "/unmodified" "/patterns=1" "/pause" "/nopause" "/readonly" "/noreadonly" \
            "/secure" "/since=today" "/system" "/verify" "-VERSION"; do
    out=$(help_text $mods; echo x); out=${out%x}
    status=$("$VREM" -HELP $mods </dev/null >/dev/null; echo $?)
    first=${out:0:1}
    check "topic for $mods starts on a new line, status 0" [ "$first" = $'\n' -a "$status" = 0 ]
    case $mods in
        /nodirectories) check "/nodirectories shares the /directories topic" [ "$out" = "$prev" ] ;;
        /unmodified|/nopause|/noreadonly)
            check "$mods shares its pair's topic" [ "$out" = "$prev" ] ;;
        *) ALL_WANT+="$out" ;;
    esac
    prev=$out
done
expect "-ALL prints every topic once, in order" 0 "$ALL_WANT" -- both "$VREM" -ALL /nopause
expect "-ALL with other modifiers still prints every topic" 0 "$ALL_WANT" -- both "$VREM" /nopause -ALL /since=today
PAUSE_TOPIC=$(help_text /pause; echo x); PAUSE_TOPIC=${PAUSE_TOPIC%x}
SECURE_TOPIC=$(help_text /secure; echo x); SECURE_TOPIC=${SECURE_TOPIC%x}
BOTH=$(help_text /secure /pause; echo x); BOTH=${BOTH%x}
check "two topics print in topic order whatever the order given" [ "$BOTH" = "$PAUSE_TOPIC$SECURE_TOPIC" ]

ALL_PAGED=$("$VREM" -ALL </dev/null)
check "-ALL without /nopause pauses with -- More --" grep -q -- '-- More --' <<<"$ALL_PAGED"
check "-ALL without /nopause is the same text with prompts" [ "${ALL_PAGED//"$MORE"/}" = "${ALL_WANT%$'\n\n'}" ]
help_lines_ok() { awk 'length($0) > 79 { bad = 1 } END { exit bad }' <<<"$ALL_WANT"; }
check "every help line fits 79 columns" help_lines_ok

# ------------------------------------------------------------------ refusals

expect "no arguments" 1 $'\nNo file specified.\n' -- both "$VREM"
expect "modifiers only" 1 $'\nNo file specified.\n' -- both "$VREM" /list
expect "unknown modifier" 1 $'\nUnknown Command Modifier "/xyz"\n' -- both "$VREM" A.TXT /xyz
expect "unknown modifier's value is skipped" 1 $'\nUnknown Command Modifier "/xyz"\n' -- both "$VREM" A.TXT /xyz=B.TXT
expect "ambiguous /s lists the candidates" 1 \
    $'\nAmbiguous Command Modifier "/s"\n        /secure\n        /since\n        /system\n' \
    -- both "$VREM" A.TXT /s
expect "second file name" 1 $'\nMore than one file name specified:  "B.TXT".\n' -- both "$VREM" A.TXT B.TXT
expect "a value after a modifier without one is a second file name" 1 \
    $'\nMore than one file name specified:  "x".\n' -- both "$VREM" '*.*' /hidden=x
expect "directory not found" 1 $'Directory "NOPE" not found.\n' -- both "$VREM" 'NOPE\*.*'
expect "no drive Q" 1 $'Failure to select drive Q\nDirectory "Q:" not found.\n' -- both "$VREM" 'Q:x'
expect "bad /verify keyword" 1 \
    $'\nLegal options for Command Modifier "verify=" are\n    all\n    directories\n    disabled\n' \
    -- both "$VREM" A.TXT /verify=bogus
expect "bad /list keyword" 1 \
    $'\nLegal options for Command Modifier "list=" are\n    all\n    directories\n' \
    -- both "$VREM" A.TXT /list=files
expect "/secure=0" 1 $'\nFor /secure_flag=n, n must be > 1.\n' -- both "$VREM" A.TXT /secure=0
expect "/secure=-2" 1 $'\nFor /secure_flag=n, n must be > 1.\n' -- both "$VREM" A.TXT /secure=-2
expect "/secure=65537 is refused, not one pass" 1 \
    $'\nFor /secure_flag=n, n must be 32767 or less.\n' -- both "$VREM" A.TXT /secure=65537
expect "/secure=32768 is refused" 1 \
    $'\nFor /secure_flag=n, n must be 32767 or less.\n' -- both "$VREM" A.TXT /secure=32768
expect "/secure=4294967297 does not wrap to one pass" 1 \
    $'\nFor /secure_flag=n, n must be 32767 or less.\n' -- both "$VREM" A.TXT /secure=4294967297
expect "/secure with two counts" 1 $'\nExpecting "/secure=n",  not "/secure=1,2".\n' \
    -- both "$VREM" A.TXT /secure=1,2
expect "/patterns without a value" 1 \
    $'\nExpecting "/patterns=m,n,o,p,q,r,s,t,u,v",  not "/patterns=".\n' -- both "$VREM" A.TXT /patterns
expect "/patterns out of range" 1 $'\nFor /patterns=n1,n2..., n must be 0 - 255\n' \
    -- both "$VREM" A.TXT /patterns=7,300
expect "/patterns=-1" 1 $'\nFor /patterns=n1,n2..., n must be 0 - 255\n' -- both "$VREM" A.TXT /patterns=-1
expect "/patterns=4294967297 does not wrap to 1" 1 $'\nFor /patterns=n1,n2..., n must be 0 - 255\n' \
    -- both "$VREM" A.TXT /patterns=4294967297
expect "more patterns than overwrites" 1 $'\nMore patterns specified than security overwrites.\n' \
    -- both "$VREM" A.TXT /patterns=1,2,3 /secure=2
expect "bad date" 1 \
    $'\n  /since=18-FOO-89  Error in date/time string.\n\n\n  /since string expects form "=DD-MMM-YY,HH:MM"\n                            "=MM-DD-YY,HH:MM"\n                            "=today"\n                            "=yesterday"\n' \
    -- both "$VREM" A.TXT /since=18-FOO-89
expect "/before without a value" 1 \
    $'\n  /before string expects form "=DD-MMM-YY,HH:MM"\n                            "=MM-DD-YY,HH:MM"\n                            "=today"\n                            "=yesterday"\n' \
    -- both "$VREM" A.TXT /before
check "refusals delete nothing" unchanged

# ------------------------------------------------------------------ scope and "Are you sure"

Q=$'\n    Are you sure (Y or [N])? '
expect_input "plain file, answer n" "n" 1 $'\nDelete  C:\\A.TXT\n'"$Q"$'n\n' -- both "$VREM" a.txt
expect_input "Enter is no" $'\r' 1 $'\nDelete  C:\\A.TXT\n'"$Q"$'\n' -- both "$VREM" A.TXT
expect_input "an extended key is no" $'\xe0H' 1 $'\nDelete  C:\\A.TXT\n'"$Q"$'\n' -- both "$VREM" A.TXT
expect "end of input is no" 1 $'\nDelete  C:\\A.TXT\n'"$Q"$'\n' -- both "$VREM" A.TXT
check "declined requests delete nothing" unchanged

expect "whole disk caution" 1 \
    $'\nDelete  C:\\...*.*\n\nCAUTION:  Scope is the WHOLE DISK.\n\nRecursive delete:   Verify = NONE\n'"$Q"$'\n' \
    -- both "$VREM" 'C:\...'
expect "whole disk of *.txt is no caution" 1 \
    $'\nDelete  C:\\...*.TXT\n\nRecursive delete:   Verify = NONE\n'"$Q"$'\n' -- both "$VREM" 'C:\...*.txt'
expect "recursion with /verify" 1 \
    $'\nDelete  C:\\TEMP...*.*\n\nRecursive delete:   Verify = directories\n'"$Q"$'\n' \
    -- both "$VREM" 'TEMP...' /verify
expect "recursion with /verify=all" 1 \
    $'\nDelete  C:\\TEMP...*.*\n\nRecursive delete:   Verify = directories\n                             files\n'"$Q"$'\n' \
    -- both "$VREM" 'TEMP\...' /v=all
expect "since and before lines" 1 \
    $'\nDelete  C:\\*.TXT\n  Since = Tue Jan 01 00:00:00 1991\n Before = Mon Jul 01 08:15:00 1991\n'"$Q"$'\n' \
    -- both "$VREM" '*.TXT' /since=1-Jan-91 /before=1-JUL-1991,8:15
expect "a directory named with a backslash shows *.*" 1 $'\nDelete  C:\\TEMP\\*.*\n'"$Q"$'\n' \
    -- both "$VREM" 'TEMP\'
# The security banner: shown for an image drive (a host drive refuses the
# overwrite before the question); end of input answers no.
export PATH="$PATH:/usr/sbin:/sbin"
mkfs.fat -C "$SCRATCH/banner.img" 1440 >/dev/null
BEFORE=$(snapshot)
banner_image=$(md5sum < "$SCRATCH/banner.img")
export DOSDRIVE_A="$SCRATCH/banner.img"
expect "one overwrite" 1 \
    $'\n--------- Security Delete.  1 overwrite. ---------\nDelete  A:\\A.TXT\n'"$Q"$'\n' \
    -- both "$VREM" 'A:\A.TXT' /secure=1
expect "patterns alone give their count of overwrites" 1 \
    $'\n--------- Security Delete.  3 overwrites. ---------\nDelete  A:\\A.TXT\n'"$Q"$'\n' \
    -- both "$VREM" 'A:\A.TXT' /patterns=1,2,3
expect "a later /patterns replaces the earlier list" 1 \
    $'\n--------- Security Delete.  2 overwrites. ---------\nDelete  A:\\A.TXT\n'"$Q"$'\n' \
    -- both "$VREM" 'A:\A.TXT' /patterns=1,2,3 /patterns=4 /secure=2
expect "the largest overwrite count" 1 \
    $'\n--------- Security Delete.  32767 overwrites. ---------\nDelete  A:\\A.TXT\n'"$Q"$'\n' \
    -- both "$VREM" 'A:\A.TXT' /secure=32767
unset DOSDRIVE_A
check "declined overwrites leave the image as it was" test "$(md5sum < "$SCRATCH/banner.img")" = "$banner_image"
expect "/verify=disabled asks nothing: a missing file deletes nothing" 0 \
    $'\n    No files or directories deleted.\n\n' -- both "$VREM" NONE.TXT /verify=disabled
check "scope questions delete nothing" unchanged

# ------------------------------------------------------------------ a modifier glued to the file-spec
# On Linux "/" also separates path names: 'data/r' is a path to the user of
# rm, where the Command Modifier grammar would read "/readonly". It is
# refused, whatever the modifier, and nothing is asked or deleted.
mkdir -p data
echo r > data/r; echo a > data/a.txt; echo b > data/b.txt; chmod u-w data/b.txt
BEFORE=$(snapshot)
glued() {  # argument word rest [DOS path of the Unix-path hint]
    printf '\n"%s": the Command Modifier "%s" is written against the file-spec "%s".\n' "$1" "$3" "$2"
    printf 'A Command Modifier must be set apart by a blank:  %s %s\n' "$2" "$3"
    printf 'and paths take "\\":  '"'"'%s'"'"'\n' "${1//\//\\}"
    [ "${4:--}" = - ] || printf '"%s" is a Unix path; as a DOS file-spec on drive C: it is '"'"'%s'"'"'\n' "$1" "$4"
}
# A word that reads as a Unix path (a name, then "/") also gets the line that
# says it as a DOS file-spec; DOS wildcards, "..." and values do not.
while read -r argument word rest hint; do
    expect_input "vrem $argument /list=all answered y is refused" "y" 1 \
        "$(glued "$argument" "$word" "$rest" "$hint")"$'\n' -- both "$VREM" "$argument" /list=all
done <<'TABLE'
data/r data /r C:\DATA\R
data/h data /h C:\DATA\H
data/v data /v C:\DATA\V
data/d data /d C:\DATA\D
data/l data /l C:\DATA\L
data/xyz data /xyz C:\DATA\XYZ
nope/r nope /r C:\NOPE\R
*.*/since=today/list *.* /since=today/list -
TEMP.../verify=disabled TEMP... /verify=disabled -
TABLE
expect "a glued modifier after a value read as the file-spec is refused" 1 \
    "$(glued '/hidden=data/r' data /r)"$'\n' -- both "$VREM" '/hidden=data/r' /verify=disabled
check "a glued modifier deletes nothing" unchanged
expect "modifiers glued to each other after a blank still work" 0 \
    $'\nDirectory C:\\DATA\n     A.TXT       \n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'data\a.txt' /verify=disabled/list=all
expect "a path with backslashes reaches the file" 0 \
    $'\nDirectory C:\\DATA\n     R.          \n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'data\r' /list=all /verify=disabled
check "only data/a.txt and data/r are gone" test "$(ls data)" = b.txt
chmod u+w data/b.txt; rm -r data
BEFORE=$(snapshot)

# ------------------------------------------------------------------ the question names what widens it
while IFS='|' read -r line mods; do
    want=$'\nDelete  C:\\A.TXT\n'
    [ -n "$line" ] && want+="$line"$'\n'
    # shellcheck disable=SC2086
    expect "question with $mods" 1 "$want$Q"$'\n' -- both "$VREM" A.TXT $mods
done <<'TABLE'
Including read-only files.|/readonly
Including hidden files.|/hidden
Including system files.|/system
Including read-only and hidden files.|/r /h
Including hidden and system files.|/sy /hid
Including read-only and system files.|/system /readonly
Including read-only, hidden and system files.|/readonly /hidden /system
Including read-only, hidden and system files.|/h/sy/r
|/readonly /noreadonly
|/modified
TABLE
expect "the widening line stands under Delete, before the dates and the recursion" 1 \
    $'\nDelete  C:\\TEMP...*.*\nIncluding hidden files.\n  Since = Tue Jan 01 00:00:00 1991\n\nRecursive delete:   Verify = NONE\n'"$Q"$'\n' \
    -- both "$VREM" 'TEMP...' /hidden /since=1-Jan-91
expect "the question and its lines go to standard error alone" 1 "" -- bash -c '"$1" A.TXT /hidden 2> /dev/null' _ "$VREM"
check "widened questions answered no delete nothing" unchanged

finish
