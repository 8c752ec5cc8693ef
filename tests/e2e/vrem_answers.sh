#!/usr/bin/env bash
# vrem end to end: answers from a pipe or file. Keys are the bytes of
# standard input; the line ending after an answer belongs to it, and an empty
# line is Enter (no). The end of input answers no.
# Sanitizer build: yes (answers read from standard input).
source "$(dirname "$0")/lib.sh" "$1"

# Questions and their echoes may go to standard output or standard error:
# the two are compared as the terminal shows them, one after the other.
answers() {  # NAME KEYS STATUS OUTPUT -- COMMAND...
    local name=$1 keys=$2 want_status=$3 want=$4; shift 4
    [ "$1" = "--" ] && shift
    expect_input "$name" "$keys" "$want_status" "$want" -- both "$@"
}
tree() { find . -mindepth 1 | sort | sed 's|^\./||' | tr '\n' ' '; }

three() {
    make_scratch; cd "$SCRATCH" || exit 1
    mkdir T; : > T/A.BAK; : > T/B.BAK; : > T/C.BAK
}
Q=$'\nDelete  C:\\T\\*.BAK\n\n    Are you sure (Y or [N])? '
DIR_Q=$'\nDelete files from C:\\T  (Y or [N]) - '
file_q() { printf 'Delete %s.BAK         (Y, [N], or (S)kip) - ' "$1"; }
ALL_YES="$Q"$'y\n'"$DIR_Q"$'y\n'"$(file_q A)"$'y\n'"$(file_q B)"$'y\n'"$(file_q C)"$'y\n'\
$'Remove directory  C:\\T  (Y or [N]) - y\n\n3 files, 1 directories deleted.\n'

three
answers "yes | vrem /verify=all answers yes to everything" "$(yes | head -n 50)"$'\n' 0 "$ALL_YES" \
    -- "$VREM" 'T\*.BAK' /verify=all
check "yes: every file and T went" [ "$(tree)" = "" ]

three
answers "y CR LF lines answer yes each" $'y\r\ny\r\ny\r\ny\r\ny\r\ny\r\n' 0 "$ALL_YES" \
    -- "$VREM" 'T\*.BAK' /verify=all
check "CR LF: every file and T went" [ "$(tree)" = "" ]

three
answers "printf 'y\\ny\\n': two yeses, then the end of input is no" $'y\ny\n' 0 \
    "$Q"$'y\n'"$DIR_Q"$'y\n'"$(file_q A)"$'\n'"$(file_q B)"$'\n'"$(file_q C)"$'\n'\
$'\n    No files or directories deleted.\n\n' -- "$VREM" 'T\*.BAK' /verify=all
check "y y: nothing deleted" [ "$(tree)" = "T T/A.BAK T/B.BAK T/C.BAK " ]

three
answers "printf 'yyyny': one key an answer" 'yyyny' 0 \
    "$Q"$'y\n'"$DIR_Q"$'y\n'"$(file_q A)"$'y\n'"$(file_q B)"$'n\n'"$(file_q C)"$'y\n'\
$'\n2 files, 0 directories deleted.\n' -- "$VREM" 'T\*.BAK' /verify=all
check "yyyny: B.BAK stays" [ "$(tree)" = "T T/B.BAK " ]

three
answers "printf 'yny': the second answer is no" 'yny' 0 \
    "$Q"$'y\n'"$DIR_Q"$'n\n\n    No files or directories deleted.\n\n' -- "$VREM" 'T\*.BAK' /verify=all
check "yny: nothing deleted" [ "$(tree)" = "T T/A.BAK T/B.BAK T/C.BAK " ]

three
answers "an empty line is Enter, which is no" $'y\ny\n\ny\n\n' 0 \
    "$Q"$'y\n'"$DIR_Q"$'y\n'"$(file_q A)"$'\n'"$(file_q B)"$'y\n'"$(file_q C)"$'\n'\
$'\n1 files, 0 directories deleted.\n' -- "$VREM" 'T\*.BAK' /verify=all
check "empty lines: A.BAK and C.BAK stay" [ "$(tree)" = "T T/A.BAK T/C.BAK " ]

three
answers "an answer line is one key: the rest of a longer line answers on" $'yes\n' 0 \
    "$Q"$'y\n'"$DIR_Q"$'e\n\n    No files or directories deleted.\n\n' -- "$VREM" 'T\*.BAK' /verify=all
check "yes as a word: nothing deleted" [ "$(tree)" = "T T/A.BAK T/B.BAK T/C.BAK " ]

three
answers "control bytes are not echoed" $'\x1b\n' 1 "$Q"$'\n' -- "$VREM" 'T\*.BAK'
check "Escape: nothing deleted" [ "$(tree)" = "T T/A.BAK T/B.BAK T/C.BAK " ]

# The issue's tree: nine files in three directories, every one asked for.
make_scratch; cd "$SCRATCH" || exit 1
mkdir -p T3/S1 T3/S2
for d in T3 T3/S1 T3/S2; do : > "$d/A.BAK"; : > "$d/B.BAK"; : > "$d/C.BAK"; done
yes | "$VREM" 'C:\T3...\*.BAK' /verify=all > "$SCRATCH/../log$$" 2>&1
status=${PIPESTATUS[1]}
rm -f "$SCRATCH/../log$$"
check "yes | vrem 'C:\\T3...\\*.BAK' /verify=all: status 0" test "$status" = 0
check "yes | vrem 'C:\\T3...\\*.BAK' /verify=all deletes all 9 files" [ "$(tree)" = "" ]
finish
