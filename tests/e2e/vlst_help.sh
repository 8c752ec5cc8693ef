# vlst end to end: every way of asking for help, and what else happens then.
# Sanitizer build: yes (the command line's help forms).
source "$(dirname "$0")/lib.sh" "$1"

make_scratch
cd "$SCRATCH"
truncate -s 1 A.TXT

USAGE='vlst:  List the names of and information about files found in one or more
       directories.

usage:
    vlst  [file-spec]  [/Command_Modifiers...]

file-spec:
    A wildcarded file specification.  If none is given, the current
    directory is assumed.

Command Modifiers:
/allocated /archive   /attributes  /before    /bydate  /bysize     /columns
/date      /debug     /directories /foot      /full    /grandtotal /heading
/hidden    /modified  /pause       /readonly  /since   /size       /system
/total

Help for Command Modifiers:
        vlst  -HELP  [/Command_Modifiers...]

Other Help Topics:
    -ALL    -HELP    -VERSION

'
FULL=$'\n/full\n\n    Shows all information about each file.  The default is the names only.\n'
SIZE=$'\n/size\n\n    Shows each file\'s size in bytes; /allocated shows the space it takes.\n'
COLUMNS=$'\n/columns=n\n\n    Arranges the display in n columns; by default n is 5.\n    Modifiers that show more than the name force n to 1.\n'
VERSION=$'\n-VERSION\n\n    This is Version 1.1 of the VLST command, is\n\n    owned by the vtools authors.\n    It is available together with its source code\n    from the vtools authors.'

expect "-HELP alone: the usage screen" 0 "$USAGE" -- both "$VLST" -HELP
expect "/? alone: the usage screen" 0 "$USAGE" -- both "$VLST" '/?'
expect "-help abbreviated and in lower case" 0 "$USAGE" -- both "$VLST" -he
expect "-HELP with modifiers: only their topics, in topic order" 0 "$FULL$SIZE" -- both "$VLST" -HELP /size /full
expect "modifiers before -HELP count as well" 0 "$FULL$SIZE" -- both "$VLST" /size /full -HELP
expect "-VERSION: no final newline" 0 "$VERSION" -- both "$VLST" -VERSION
expect "-HELP twice prints nothing" 0 "" -- both "$VLST" -HELP -HELP
expect "help with a file-spec does nothing else" 0 "$USAGE" -- both "$VLST" -HELP '*.TXT'
# The file-spec is resolved where it stands, help or not.
expect "a file-spec of a missing directory ends the run, help or not" 1 \
    'Directory "NOPE" not found.'$'\n' -- both "$VLST" -HELP 'NOPE\*.*'
mkdir -p SUB
expect "/debug=path reports the file-spec that follows it, help or not" 1 \
    $'\ndir_path = \'C:\\SUB\'\nfilename = \'*.*\'\n' -- both "$VLST" -HELP /debug=path 'SUB\*.*'
expect "help ends with status 0 after an unknown modifier" 0 \
    $'\nUnknown Command Modifier "/xyz"\n'"$USAGE" -- both "$VLST" /xyz -HELP
expect "-HELP /columns=0: the message, then the /columns topic" 0 \
    $'\nIn "/columns=n", n must be positive, not "0".\n'"$COLUMNS" -- both "$VLST" -HELP /columns=0
"$VLST" -HELP /since=18-FOO-89 /debug=x /full > quiet.txt < /dev/null
status=$?
check "-HELP before bad /since and /debug values: status 0" test $status -eq 0
check "-HELP quiets the value messages of /since and /debug" \
    bash -c '! grep -q -e "Error in date" -e "expects" -e "/debug=x" quiet.txt'
check "-HELP /since /debug /full prints topics 10, 13 and 20" \
    test "$(grep -x -e '/debug=date' -e '/full' -e '/since=date/time' quiet.txt | tr '\n' ' ')" = \
    "/debug=date /full /since=date/time "

# (two topics fill more than one screen: the pager's prompts are taken out)
"$VLST" -HELP /since=today /size < /dev/null | sed 's/-- More --\r          \r//g' > two.txt
status=${PIPESTATUS[0]}
check "-HELP /since=today /size: status 0" test $status -eq 0
check "-HELP /since=today /size prints topics 20 and 21 only" \
    test "$(grep -c -x -e '/since=date/time' -e '/size' two.txt):$(head -c 18 two.txt)" = $'2:\n/since=date/time'
check "-HELP /since=today /size ends with the /size topic" \
    cmp -s <(tail -c ${#SIZE} two.txt) <(printf '%s' "$SIZE")

# "/modified" shares the code of "/archive": its own topic only comes with -ALL.
"$VLST" -HELP /modified > out.txt < /dev/null
status=$?
check "-HELP /modified: status 0" test $status -eq 0
check "-HELP /modified prints the /archive topic" grep -q '^/archive$' out.txt
check "-HELP /modified does not print topic 17" bash -c '! grep -q "^/modified$" out.txt'

# -ALL: every topic, in order, once, and no pause with /nopause.
"$VLST" -ALL /nopause > all.txt < /dev/null
status=$?
check "-ALL: status 0" test $status -eq 0
check "-ALL starts with the usage screen" cmp -s <(head -c ${#USAGE} all.txt) <(printf '%s' "$USAGE")
order=$(grep -n -x -e '/allocated' -e '/archive' -e '/attributes' -e '/before=date/time' \
    -e '/bydate' -e '/bysize' -e '/columns=n' -e '/date' -e '/debug=date' -e '/directories' \
    -e '/foot   (d)' -e '/full' -e '/grandtotal' -e '/heading    (d)' -e '/hidden' -e '/modified' \
    -e '/pause   (d)' -e '/readonly' -e '/since=date/time' -e '/size' -e '/system' -e '/total' \
    -e '-VERSION' all.txt | cut -d: -f2 | tr '\n' ' ')
# (the first /total is the last line of the usage screen's modifier list)
check "-ALL prints the 23 modifier topics once each, in order" test "$order" = \
"/total /allocated /archive /attributes /before=date/time /bydate /bysize /columns=n /date /debug=date /directories /foot   (d) /full /grandtotal /heading    (d) /hidden /modified /pause   (d) /readonly /since=date/time /size /system /total -VERSION "
check "-ALL ends with the -VERSION topic" test "$(tail -c ${#VERSION} all.txt)" = "$VERSION"
check "-ALL /nopause does not pause" bash -c '! grep -q -- "-- More --" all.txt'
check "-ALL has no line wider than the screen" test "$(awk '{ if (length($0) > 79) n++ } END { print n + 0 }' all.txt)" = 0
check "the /since topic states the years accepted" grep -q '1980 through 2099' all.txt

# Output into a file never pauses, even without /nopause.
"$VLST" -ALL < /dev/null > paged.txt
check "-ALL into a file does not pause" bash -c '! grep -q -- $'"'"'-- More --\r'"'"' paged.txt'
check "-ALL into a file prints the same text as with /nopause" cmp -s paged.txt all.txt

finish
