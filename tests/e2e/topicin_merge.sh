#!/bin/bash
# topicin: where new topics go in DOSHELP.HLP, replacing topics after the
# question, the layout of written topics and the backup.
# Sanitizer build: yes (help-file parsing and merging).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"


make_scratch; REF=$SCRATCH
[ -d "$REF" ] || exit 1
# A DOSHELP.HLP as MS-DOS 5 ships it: comment lines, names in columns 1-9,
# continuation lines indented by 9 blanks.
crlf "$REF/old.hlp" \
    '@ MS-DOS 5 help text: topic names in columns 1-9, text from column 10.' \
    '@ Continuation lines start with blanks.' \
    'APPEND   Allows programs to open data files in specified directories as if' \
    '         they were in the current directory.' \
    'CHKDSK   Checks a disk and displays a status report.' \
    'DIR      Displays a list of files and subdirectories in a directory.' \
    '         Use /P to pause after each screenful.' \
    '         Use /W for the wide list format.' \
    'EDIT     Starts MS-DOS Editor, which creates and changes ASCII files.' \
    'MEM      Displays the amount of used and free memory in your system.'
COMMENTS=('@ MS-DOS 5 help text: topic names in columns 1-9, text from column 10.'
          '@ Continuation lines start with blanks.')
APPEND=('APPEND   Allows programs to open data files in specified directories as if'
        '         they were in the current directory.')
CHKDSK='CHKDSK   Checks a disk and displays a status report.'
DIR=('DIR      Displays a list of files and subdirectories in a directory.'
     '         Use /P to pause after each screenful.'
     '         Use /W for the wide list format.')
EDIT='EDIT     Starts MS-DOS Editor, which creates and changes ASCII files.'
MEM='MEM      Displays the amount of used and free memory in your system.'

fresh() {  # a scratch C: holding the old DOSHELP.HLP; cwd at its root
    make_scratch
    cp "$REF/old.hlp" "$SCRATCH/DOSHELP.HLP"
    cd "$SCRATCH" || exit 1
}

# ---- new topics before, between and after the old ones (new file unsorted)
fresh
crlf NEW.HLP '@ new topics, out of order' '' 'ZOO' 'Animals.' '' 'ANSI' 'Loads the console driver.' '' \
    'COPY' '  Copies one or more files  ' 'to another location.' '' 'zip' 'Packs files.' '' 'DEBUG' 'Starts the debugger.'
expect "placement: messages" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: ANSI\nInstalling new topic: COPY\nInstalling new topic: DEBUG\nInstalling new topic: ZIP\nNew topics installed.\n' -- "$TOPICIN" new
crlf "$REF/want" "${COMMENTS[@]}" 'ANSI     Loads the console driver.' "${APPEND[@]}" "$CHKDSK" \
    'COPY     Copies one or more files to another location.' 'DEBUG    Starts the debugger.' \
    "${DIR[@]}" "$EDIT" "$MEM" 'ZIP      Packs files.' 'ZOO      Animals.'
same_text "placement: merged file" "$REF/want" DOSHELP.HLP
same_text "placement: backup holds the old text" "$REF/old.hlp" DOSHELP.BAK
check "placement: no DOSHELP.TMP left" test ! -e DOSHELP.TMP

# ---- replacing DIR: the answers N, Y, y with more text, Enter; end of input keeps
crlf "$REF/dir.hlp" 'dir' 'Lists the files of a directory.'
QUESTION=$'\aWarning: DIR already exists in DOS help file\n>DIR      Displays a list of files and subdirectories in a directory.\nOverwrite (Y/N)? '
crlf "$REF/replaced" "${COMMENTS[@]}" "${APPEND[@]}" "$CHKDSK" 'DIR      Lists the files of a directory.' "$EDIT" "$MEM"
for answer in $'N\n' $'n\n' $'no way\n' ''; do
    fresh; cp "$REF/dir.hlp" DIR.HLP
    expect_streams_input "answer ${answer%$'\n'} keeps DIR" "$answer" 0 \
        $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\nNOT Adding DIR to DOSHELP.HLP\n\nNew topic installed.\n' "$QUESTION" \
        -- "$TOPICIN" dir.hlp
    same_text "answer ${answer%$'\n'}: file unchanged" "$REF/old.hlp" DOSHELP.HLP
done
for answer in $'Y\n' $'y and more\n' $'\n' $'x\n'; do
    fresh; cp "$REF/dir.hlp" DIR.HLP
    expect_streams_input "answer [${answer%$'\n'}] replaces DIR" "$answer" 0 \
        $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\n\nNew topic installed.\n' "$QUESTION" -- "$TOPICIN" DIR
    same_text "answer [${answer%$'\n'}]: continuation lines dropped, EDIT whole" "$REF/replaced" DOSHELP.HLP
done

# ---- two questions in one run; a new topic right after a replaced one; the
# last topic replaced
fresh
crlf NEW.HLP 'MEM' 'Shows memory.' '' 'DOS' 'Loads DOS high.' '' 'DIR' 'Lists.' '' 'APPEND' 'Appends.'
expect_streams_input "three questions" $'y\nnever\n\n' 0 \
    $'Modifying DOSHELP.HLP in \nInstalling new topic: APPEND\n\nInstalling new topic: DIR\nNOT Adding DIR to DOSHELP.HLP\n\nInstalling new topic: DOS\nInstalling new topic: MEM\n\nNew topics installed.\n' \
    $'\aWarning: APPEND already exists in DOS help file\n>'"${APPEND[0]}"$'\nOverwrite (Y/N)? '"$QUESTION"$'\aWarning: MEM already exists in DOS help file\n>'"$MEM"$'\nOverwrite (Y/N)? ' \
    -- "$TOPICIN" NEW
crlf "$REF/want" "${COMMENTS[@]}" 'APPEND   Appends.' "$CHKDSK" "${DIR[@]}" 'DOS      Loads DOS high.' "$EDIT" 'MEM      Shows memory.'
same_text "three questions: merged file" "$REF/want" DOSHELP.HLP

fresh
crlf NEW.HLP 'DIR' 'Lists.' '' 'DOS' 'Loads DOS high.'
expect "replaced topic followed by a new one, no question" 0 \
    $'Modifying DOSHELP.HLP in \nInstalling new topic: DIR\nInstalling new topic: DOS\nNew topics installed.\n' -- "$TOPICIN" NEW /W-
crlf "$REF/want" "${COMMENTS[@]}" "${APPEND[@]}" "$CHKDSK" 'DIR      Lists.' 'DOS      Loads DOS high.' "$EDIT" "$MEM"
same_text "replaced topic followed by a new one: file" "$REF/want" DOSHELP.HLP

# ---- layout: wrapping at 70 characters after a blank and after a hyphen,
# long names cut to 8, a blank-only line inside a text, an empty text, a line
# longer than 255 characters cut there, mixed line ends, Ctrl-Z ends the file
fresh
LONG=$(printf 'x%.0s' $(seq 300))
{
    printf 'WRAP\r\n  Installs the help topics of an application into the help text of\n'
    printf "Microsoft's DOS so that the HELP command shows them beside the well-known   \r\n"
    printf 'topics of the system itself.\r\n\r\n'
    printf 'LONGTOPICNAME is cut\r\nEight characters at most.\r\n\n'
    printf 'ECHO\r\nfirst\r\n     \r\nsecond\r\n\r\n'
    printf 'TREE\r\n\r\n'
    printf 'WIDE\r\n%s\r\n\r\n' "$LONG"
    printf 'ZZZ\r\nlast one\x1aJUNK\r\nnot read\r\n'
} > NEW.HLP
expect "layout: messages" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: ECHO\nInstalling new topic: LONGTOPI\nInstalling new topic: TREE\nNew topics installed.\n' \
    -- "$TOPICIN" NEW
X70=${LONG:0:70}
crlf "$REF/want" "${COMMENTS[@]}" "${APPEND[@]}" "$CHKDSK" "${DIR[@]}" \
    'ECHO     first  second' "$EDIT" 'LONGTOPI Eight characters at most.' "$MEM" 'TREE     ' \
    'WIDE     '"$X70" '         '"$X70" '         '"$X70" '         '"${LONG:0:45}" \
    'WRAP     Installs the help topics of an application into the help text of ' \
    "         Microsoft's DOS so that the HELP command shows them beside the well-" \
    '         known topics of the system itself.' \
    'ZZZ      last one'
same_text "layout: merged file" "$REF/want" DOSHELP.HLP

# ---- an old file with LF line ends, an over-long line and a Ctrl-Z: read as
# lines, written back with CR LF, the long line cut at 255 characters
make_scratch; cd "$SCRATCH" || exit 1
printf '@%s\nAPPEND   Old append.\n\x1a@ after the end\n' "$LONG" > DOSHELP.HLP
crlf NEW.HLP 'ZAP' 'Zaps.'
expect "LF lines: messages" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: ZAP\nNew topic installed.\n' -- "$TOPICIN" NEW.HLP
crlf "$REF/want" "@${LONG:0:254}" 'APPEND   Old append.' 'ZAP      Zaps.'
same_text "LF lines: merged file" "$REF/want" DOSHELP.HLP

# ---- a name with trailing blanks does not match the topic of that name
fresh
crlf NEW.HLP 'MEM   ' 'Another memory topic.'
expect "trailing blanks: no question" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: MEM   \nNew topic installed.\n' -- "$TOPICIN" NEW
crlf "$REF/want" "${COMMENTS[@]}" "${APPEND[@]}" "$CHKDSK" "${DIR[@]}" "$EDIT" "$MEM" 'MEM      Another memory topic.'
same_text "trailing blanks: added beside the old topic" "$REF/want" DOSHELP.HLP

# ---- a name line that goes on past 8 characters: taken as it stands (its
# first 8 characters are the name), with a warning naming the file and the line
fresh
crlf NEW.HLP '@ names with text after them' 'MYTOOL  Does my things.' 'Usage: MYTOOL' '' \
    'verylongtopicname' 'A long name.' '' 'OK          ' 'Blanks after a name lose nothing.'
warn() {  # line number, line, name
    printf 'Warning: C:\\NEW.HLP line %s: text after the topic name is ignored ("%s" is the topic "%s")\n' "$1" "$2" "$3"
    printf '         A topic name has at most 8 characters; its text goes on the lines below it.\n'
}
expect_streams "text after a name: taken as written, warned" 0 \
    $'Modifying DOSHELP.HLP in \nInstalling new topic: MYTOOL  \nNew topics installed.\n' \
    "$(warn 2 'MYTOOL  Does my things.' 'MYTOOL  '; warn 5 verylongtopicname verylong)"$'\n' \
    -- "$TOPICIN" NEW
crlf "$REF/want" "${COMMENTS[@]}" "${APPEND[@]}" "$CHKDSK" "${DIR[@]}" "$EDIT" "$MEM" \
    'MYTOOL   Usage: MYTOOL' 'OK       Blanks after a name lose nothing.' 'VERYLONG A long name.'
same_text "text after a name: the topics as written" "$REF/want" DOSHELP.HLP
fresh
crlf NEW.HLP 'LONGNAME1'
expect_streams "quiet mode still warns" 0 '' "$(warn 1 LONGNAME1 LONGNAME)"$'\n' -- "$TOPICIN" NEW /q

finish
