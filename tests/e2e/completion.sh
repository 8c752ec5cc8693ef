#!/usr/bin/env bash
# The bash completion the build writes for each tool (BUILD_DIR/completion/):
# bash reads it and binds it to the tool; it completes the Command Modifiers
# (and topicin's options) of the tool's own tables, the keywords after "=",
# the options in Unix form, the drive letters of the DOSDRIVE_<L> variables
# and file-specs in DOS form ('C:\DIR\') with the names vlst shows, on host
# drives and images; it quotes what it inserts as the word is quoted. Each
# keyword it offers is one the tool takes. Then the same in an interactive
# bash in a terminal (tmux), as a user's Tab key gets it.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
COMPLETIONS="$BUILD_DIR/completion"
for tool in mkfs.fat mcopy; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools)"; exit $SKIP; }
done
export MTOOLS_SKIP_CHECK=1

for tool in vrem vlst topicin; do
    file="$COMPLETIONS/$tool"
    check "$tool: the completion file is there" test -s "$file"
    check "$tool: bash -n reads it" bash -n "$file"
    check "$tool: no #! line (it is sourced)" bash -c '[ "$(head -c 2 "$1")" != "#!" ]' _ "$file"
    expect "$tool: complete -p names its function" 0 "complete -F _vtools_complete_$tool $tool"$'\n' \
        -- bash --norc --noprofile -c 'source "$1"; complete -p "$2"' _ "$file" "$tool"
done

# complete_word TOOL LINE CUR: runs the tool's completion for LINE (the
# command line up to the cursor), CUR being the part of the last word that
# readline completes; prints the replies one a line, then "nospace" when
# the reply is to go on without a blank.
complete_word() {
    PATH="$BUILD_DIR:$PATH" bash --norc --noprofile -c '
        source "$1/$2"
        compopt() { [ "$1 $2" = "-o nospace" ] && nospace=1; return 0; }
        COMP_LINE=$3 COMP_POINT=${#3}
        "_vtools_complete_$2" "$2" "$4" ""
        [ ${#COMPREPLY[@]} -gt 0 ] && printf "%s\n" "${COMPREPLY[@]}"
        [ -n "$nospace" ] && echo nospace
        true' _ "$COMPLETIONS" "$@"
}
lines() { printf '%s\n' "$@"; }

make_scratch
cd "$SCRATCH" || exit 1
mkdir SUB 'my dir' OTHER
: > readme.txt; : > archive.tar.gz; : > .hidden; : > SUB/inner.txt; : > SUB/second.dat
mkfs.fat -C "$SCRATCH/../floppy$$.img" 1440 > /dev/null
FLOPPY="$SCRATCH/../floppy$$.img"
_SCRATCHES+=("$FLOPPY")
mmd -i "$FLOPPY" ::WORK && mcopy -i "$FLOPPY" readme.txt ::WORK/NOTES.TXT && mcopy -i "$FLOPPY" readme.txt ::TOP.TXT

# Command Modifiers from the tables: with "=" when they take a value, also
# without it when the value may be left out.
expect "vrem /s" 0 "$(lines /secure /secure= /since= /system)"$'\n' -- complete_word vrem "vrem /s" "/s"
expect "vlst /s" 0 "$(lines /size /since= /system)"$'\n' -- complete_word vlst "vlst /s" "/s"
expect "vrem /ver: optional value" 0 "$(lines /verify /verify=)"$'\n' -- complete_word vrem "vrem /ver" "/ver"
expect "vlst /col: a number follows" 0 "$(lines /columns= nospace)"$'\n' -- complete_word vlst "vlst /col" "/col"
expect "vrem /HID in capitals" 0 "$(lines /hidden)"$'\n' -- complete_word vrem "vrem /HID" "/HID"
# A "?" comes quoted: unquoted, the shell would take "/?" as a pattern.
expect "topicin / : its options as its usage screen lists them" 0 "$(lines '/\?' /B- /Q+ /U- /W-)"$'\n' \
    -- complete_word topicin "topicin /" "/"
expect "vrem - : -HELP, -VERSION, -ALL and the Unix options" 0 "$(lines -HELP -VERSION -ALL --long-names --dry-run --one-file-system --help --version)"$'\n' \
    -- complete_word vrem "vrem -" "-"
expect "vlst -- : --long-names too" 0 "$(lines --long-names --help --version)"$'\n' -- complete_word vlst "vlst --" "--"

# Keywords after "=" (readline completes the part after "="), for the
# modifier a prefix names; none after an ambiguous prefix.
expect "vrem /verify=" 0 "$(lines all directories disabled)"$'\n' -- complete_word vrem "vrem /verify=" ""
expect "vrem /ver=di" 0 "$(lines directories disabled)"$'\n' -- complete_word vrem "vrem /ver=di" "di"
expect "vrem /list=" 0 "$(lines all directories)"$'\n' -- complete_word vrem "vrem /list=" ""
expect "vlst /debug=p" 0 "$(lines path)"$'\n' -- complete_word vlst "vlst /debug=p" "p"
expect "vlst /si=t: /si is ambiguous" 0 "" -- complete_word vlst "vlst /si=t" "t"
expect "vlst /sin=y" 0 "$(lines yesterday)"$'\n' -- complete_word vlst "vlst /sin=y" "y"
expect "vrem /before=" 0 "$(lines today yesterday)"$'\n' -- complete_word vrem "vrem /before=" ""
expect "vrem /secure=: a number, nothing to offer" 0 "" -- complete_word vrem "vrem /secure=" ""
# Modifiers against each other, and against vlst's file-spec; vrem refuses
# a modifier against its file-spec, so none is offered there.
expect "vlst /size/no" 0 "$(lines /size/nodirectories /size/nopause /size/noheading /size/nofoot /size/noarchive /size/noreadonly)"$'\n' \
    -- complete_word vlst "vlst /size/no" "/size/no"
expect "vlst '*.*/d (open quote)" 0 "$(lines '*.*/date' '*.*/directories' '*.*/debug=')"$'\n' \
    -- complete_word vlst "vlst '*.*/d" "*.*/d"
expect "vrem '*.*/d: nothing" 0 "" -- complete_word vrem "vrem '*.*/d" "*.*/d"

# Every modifier the help lists is completed, and every one completed is
# one the tool takes.
for tool in vrem vlst; do
    help=$("$BUILD_DIR/$tool" -ALL /nopause < /dev/null | grep -o '^/[a-z?]*' | sort -u)
    completed=$(complete_word "$tool" "$tool /" "/" | sed 's/=$//; s/\\//' | sort -u)
    missing=$(comm -23 <(echo "$help") <(echo "$completed") | tr '\n' ' ')
    check "$tool: / completes what -ALL describes (missing: $missing)" test -z "$missing"
    unknown=""
    for m in $completed; do
        "$BUILD_DIR/$tool" "$m" < /dev/null 2>&1 | grep -q "Unknown Command Modifier" && unknown+=" $m"
    done
    check "$tool: every modifier completed is known to it (unknown:$unknown)" test -z "$unknown"
    check "$tool: a word it does not know is unknown to it" \
        bash -c '"$1" /nosuchthing < /dev/null 2>&1 | grep -q "Unknown Command Modifier"' _ "$BUILD_DIR/$tool"
done

# Each keyword offered is taken by the tool; a word it does not take is
# refused (so the check can fail).
takes() {  # TOOL ARGUMENTS...: the tool ends with status 0
    "$@" > /dev/null 2>&1 < /dev/null
}
for modifier in /verify /list /since /before; do
    for value in $(complete_word vrem "vrem $modifier=" ""); do
        check "vrem NONE.ZZ $modifier=$value: taken" takes "$VREM" NONE.ZZ "$modifier=$value" /verify=disabled
    done
done
for modifier in /since /before; do
    for value in $(complete_word vlst "vlst $modifier=" ""); do
        check "vlst $modifier=$value: taken" takes "$VLST" "$modifier=$value" /nopause
    done
done
# /debug shows how the file-spec is read and ends; a word it does not take
# gets its list of those it does.
for value in $(complete_word vlst "vlst /debug=" ""); do
    check "vlst /debug=$value: taken" bash -c '! "$1" "$2" "*.*" /nopause < /dev/null 2>&1 | grep -q "expects"' _ "$VLST" "/debug=$value"
done
check "vlst /debug=everything: refused" bash -c '"$1" /debug=everything "*.*" /nopause < /dev/null 2>&1 | grep -q "expects"' _ "$VLST"
check "vrem /verify=sometimes: refused" bash -c '! "$1" NONE.ZZ /verify=sometimes /verify=disabled > /dev/null 2>&1 < /dev/null' _ "$VREM"
check "vlst /since=tomorrow: refused" bash -c '! "$1" /since=tomorrow /nopause > /dev/null 2>&1 < /dev/null' _ "$VLST"

# Drive letters: C: always, and each DOSDRIVE_<L> (a partition number is
# no drive); the names of the current directory as vlst shows them (8.3
# names and aliases, directories with "\", no hidden file), in capitals.
export DOSDRIVE_C="$SCRATCH" DOSDRIVE_A="$FLOPPY" DOSDRIVE_Q_PARTITION=1
expect "vrem ' (open quote): drives and names" 0 \
    "$(lines 'C:\' 'A:\' 'ARIBY7~1.GZ' 'MYY0QG~1\' 'OTHER\' 'README.TXT' 'SUB\')"$'\n' -- complete_word vrem "vrem '" ""
unset DOSDRIVE_Q_PARTITION
expect "vrem 'C:\\S" 0 "$(lines 'C:\SUB\' nospace)"$'\n' -- complete_word vrem "vrem 'C:\\S" 'C:\S'
expect "vrem 'c:\\sub\\ keeps what was typed" 0 "$(lines 'c:\sub\INNER.TXT' 'c:\sub\SECOND.DAT')"$'\n' \
    -- complete_word vrem "vrem 'c:\\sub\\" 'c:\sub\'
expect "vrem 'C:\\SUB\\I: one file" 0 "$(lines 'C:\SUB\INNER.TXT')"$'\n' -- complete_word vrem "vrem 'C:\\SUB\\I" 'C:\SUB\I'
expect "vrem \"C:\\S (double quotes): backslashes doubled" 0 "$(lines 'C:\\SUB\\' nospace)"$'\n' \
    -- complete_word vrem 'vrem "C:\S' 'C:\S'
# Without quotes readline completes after the ":" (a word break): the rest
# comes with backslashes quoted.
expect "vrem C:\\\\S (no quotes)" 0 "$(lines '\\SUB\\' nospace)"$'\n' -- complete_word vrem 'vrem C:\\S' '\\S'
# After closed quotes readline gives the whole word: single quotes again.
expect "vrem 'C:\\SUB\\' (closed quotes)" 0 "$(lines "'C:\\SUB\\INNER.TXT'" "'C:\\SUB\\SECOND.DAT'")"$'\n' \
    -- complete_word vrem "vrem 'C:\\SUB\\'" "'C:\\SUB\\'"
expect "vlst 'A:\\ (an image drive)" 0 "$(lines 'A:\TOP.TXT' 'A:\WORK\')"$'\n' -- complete_word vlst "vlst 'A:\\" 'A:\'
expect "vlst 'A:\\WORK\\" 0 "$(lines 'A:\WORK\NOTES.TXT')"$'\n' -- complete_word vlst "vlst 'A:\\WORK\\" 'A:\WORK\'
expect "vlst 'X:\\: a drive not mapped" 0 "" -- complete_word vlst "vlst 'X:\\" 'X:\'
# topicin: the new help file, then the directory of DOSHELP.HLP.
expect "topicin 'C:\\S: the help file" 0 "$(lines 'C:\SUB\' nospace)"$'\n' -- complete_word topicin "topicin 'C:\\S" 'C:\S'
expect "topicin NEW.HLP 'C:\\: directories only" 0 "$(lines 'C:\MYY0QG~1\' 'C:\OTHER\' 'C:\SUB\')"$'\n' \
    -- complete_word topicin "topicin NEW.HLP 'C:\\" 'C:\'
expect "topicin /Q+ NEW.HLP 'C:\\O: an option is no argument" 0 "$(lines 'C:\OTHER\' nospace)"$'\n' \
    -- complete_word topicin "topicin /Q+ NEW.HLP 'C:\\O" 'C:\O'
# Typed with a path, the tool's own vlst lists the names.
expect "a path to vrem: its vlst lists" 0 "$(lines nospace 'C:\SUB\')"$'\n' \
    -- env PATH=/usr/bin:/bin bash --norc --noprofile -c '
        source "$1/vrem"; compopt() { [ "$1 $2" = "-o nospace" ] && echo nospace; }
        COMP_LINE="$2/vrem '"'"'C:\S" COMP_POINT=${#COMP_LINE}
        _vtools_complete_vrem vrem "C:\\S" ""; printf "%s\n" "${COMPREPLY[@]}"' _ "$COMPLETIONS" "$BUILD_DIR"

# In an interactive bash in a terminal: Tab Tab lists, Tab completes.
if command -v tmux > /dev/null; then
    SOCKET="vcomp$$"
    tmx() { tmux -L "$SOCKET" "$@"; }
    trap 'tmx kill-server 2> /dev/null; _cleanup' EXIT
    screen() { tmx capture-pane -p -t t; }
    # A loaded machine may take seconds to start bash and run a completion:
    # each wait gives it 20.
    wait_for() {
        local i
        for i in $(seq 1 200); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
        return 1
    }
    tmx new-session -d -s t -x 100 -y 20 \
        "env -i PATH='$BUILD_DIR:/usr/bin:/bin' TERM=xterm DOSDRIVE_C='$SCRATCH' bash --norc --noprofile"
    tmx send-keys -t t "PS1='\$ '; cd '$SCRATCH'; source '$COMPLETIONS/vrem'; clear; echo RE''ADY" Enter
    check "terminal: bash is ready" wait_for 'READY'
    tmx send-keys -t t -l 'vrem /s'
    tmx send-keys -t t Tab Tab
    check "terminal: vrem /s Tab Tab lists the modifiers" wait_for "/secure=  /since=   /system"
    tmx send-keys -t t C-c
    tmx send-keys -t t -l "vrem 'C:\\"
    tmx send-keys -t t Tab Tab
    check "terminal: vrem 'C:\\ Tab Tab lists the names" wait_for 'C:\MYY0QG~1\'
    check "terminal: ... in DOS form" wait_for 'C:\README.TXT'
    tmx send-keys -t t -l "S"
    tmx send-keys -t t Tab
    check "terminal: vrem 'C:\\S Tab completes the directory" wait_for "\$ vrem 'C:\\SUB\\'"
    tmx send-keys -t t -l "I"
    tmx send-keys -t t Tab
    check "terminal: and Tab again goes into it" wait_for "\$ vrem 'C:\\SUB\\INNER.TXT'"
    tmx send-keys -t t C-c
    tmx send-keys -t t -l 'vrem /verify=d'
    tmx send-keys -t t Tab
    check "terminal: vrem /verify=d Tab completes what its keywords share" wait_for '$ vrem /verify=di'
    tmx send-keys -t t Tab Tab
    check "terminal: Tab Tab lists them" wait_for 'directories  disabled'
    tmx send-keys -t t -l 's'
    tmx send-keys -t t Tab
    check "terminal: vrem /verify=dis Tab completes it" wait_for '$ vrem /verify=disabled'
    if [ -n "$DEBUG_SCREEN" ]; then screen; fi
    tmx kill-server 2> /dev/null
fi

finish
