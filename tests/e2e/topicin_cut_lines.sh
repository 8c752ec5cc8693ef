#!/bin/bash
# topicin: a line of a help file holds at most 255 characters. A longer one,
# in the new help file or in DOSHELP.HLP, is cut there as defined, and each
# cut is named on standard error with the file and the line; DOSHELP.HLP's
# other lines (comments, continuation lines) are kept up to 255 characters.
# Sanitizer build: yes (help files with lines longer than a line holds).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"

repeat() { printf "%${2}s" '' | tr ' ' "$1"; }  # CHARACTER COUNT
warn() {  # FILE LINE LENGTH
    printf 'Warning: %s line %s: text after character 255 is ignored (the line has %s)\n' "$1" "$2" "$3"
    printf '         A line of a help file has at most 255 characters.\n'
}

make_scratch
cd "$SCRATCH" || exit 1
COMMENT="@ $(repeat c 398)"                   # 400 characters
CONTINUED="         $(repeat m 291)"          # 300
crlf DOSHELP.HLP "$COMMENT" 'MEM      Displays memory.' "$CONTINUED" 'XCOPY    Copies files.'
crlf NEW.HLP "@ $(repeat x 258)" 'ZZZ' "$(repeat a 400)" '' "NAME$(repeat n 296)" 'Named.'
cp DOSHELP.HLP old.hlp

want_err="$(warn 'C:\NEW.HLP' 1 260; warn 'C:\NEW.HLP' 3 400; warn 'C:\NEW.HLP' 5 300)
Warning: C:\\NEW.HLP line 5: text after the topic name is ignored (\"NAME$(repeat n 251)\" is the topic \"NAMEnnnn\")
         A topic name has at most 8 characters; its text goes on the lines below it.
$(warn DOSHELP.HLP 1 400; warn DOSHELP.HLP 3 300)"$'\n'
expect_streams "cut lines are named, file and line" 0 \
    $'Modifying DOSHELP.HLP in \nInstalling new topic: NAMENNNN\nInstalling new topic: ZZZ\nNew topics installed.\n' "$want_err" \
    -- "$TOPICIN" new /W-

# The text of ZZZ is the line's first 255 characters, written as topicin
# writes a long text (broken after its 70th character where no blank is).
A70=$(repeat a 70)
crlf want "${COMMENT:0:255}" 'MEM      Displays memory.' "${CONTINUED:0:255}" 'NAMENNNN Named.' \
    'XCOPY    Copies files.' "ZZZ      $A70" "         $A70" "         $A70" "         $(repeat a 45)"
same_text "DOSHELP.HLP keeps its other lines up to 255 characters" want DOSHELP.HLP
check "the backup is the old text, uncut" cmp -s old.hlp DOSHELP.BAK

# Quiet mode says what is cut all the same; a line of 255 is not cut.
crlf DOSHELP.HLP "@ $(repeat c 253)" 'MEM      Displays memory.'
crlf NEW.HLP 'ZZZ' "$(repeat b 300)"
expect_streams "quiet mode names the cut" 0 '' "$(warn 'C:\NEW.HLP' 2 300)"$'\n' -- "$TOPICIN" new /Q /W-

finish
