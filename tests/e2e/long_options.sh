#!/usr/bin/env bash
# Long options in every tool: a word that begins with "--" is one. An unknown
# one is refused ("unknown option --json" and a line that names --help, on
# standard error, status 1) before anything is read or touched, wherever it
# stands; --help still wins. "--" ends the options: every later word is a
# file-spec or Command Modifier word as the tool defines it ("--x.bak" a
# file), and words with one "-" keep their meaning.
# Sanitizer build: yes (every argument passes the long-option reader first).
source "$(dirname "$0")/lib.sh" "$1"

make_scratch
cd "$SCRATCH" || exit 1
: > a.bak; : > b.bak; : > keep.txt; : > --x.bak; : > -y.bak
mkdir DOS; printf 'x\r\n' > DOS/DOSHELP.HLP
printf 'MYTOOL\r\nDoes things.\r\n' > --new.hlp

# streams NAME STATUS STDOUT STDERR -- COMMAND: both streams byte for byte
# and the status.
streams() {
    local name=$1 status=$2 out=$3 err=$4; shift 4
    local err_file want_file; err_file=$(mktemp); want_file=$(mktemp)
    expect "$name" "$status" "$out" "$@" 2> "$err_file"
    printf '%s' "$err" > "$want_file"
    same_text "$name: standard error" "$want_file" "$err_file"
    rm -f "$err_file" "$want_file"
}
# refusal TOOL OPTION...: what an unknown option gets.
refusal() {
    local tool=$1; shift
    printf 'unknown option %s\n' "$@"
    printf "Try '%s --help' for more information.\n" "$tool"
}
files() { ls -A | tr '\n' ' '; }
BEFORE=$(files)

# ------------------------------------------------------------------ unknown options
set -f  # the table's words are passed as they stand, wildcards and all
while read -r tool args; do
    # shellcheck disable=SC2086  # the table's words are the arguments
    streams "$tool $args is refused" 1 "" "$(refusal "$tool" $(printf '%s\n' $args | grep '^--'))"$'\n' \
        -- "$BUILD_DIR/$tool" $args
done <<'TABLE'
vlst --json
vlst --all
vlst /size --json *.BAK
vlst --json /size --sort=size
vrem --json
vrem --force *.BAK /verify=disabled
vrem *.BAK /verify=disabled --recursive
topicin --json
topicin --new C:\DOS
topicin --quiet --new.hlp C:\DOS
TABLE
set +f
check "unknown options change nothing" test "$(files)" = "$BEFORE"
check "DOSHELP.HLP untouched" test "$(cat DOS/DOSHELP.HLP)" = $'x\r'

# A known option is still answered: --help wins over an unknown one.
HELP=$("$VLST" --help < /dev/null; echo x); HELP=${HELP%x}
streams "vlst --json --help is the help" 0 "$HELP" "" -- "$VLST" --json --help
# Letter case does not make an option unknown; a near miss is no option.
streams "vlst --LONG-NAMES is --long-names" 0 $'Directory C:\\\n\nkeep.txt      keep.txt\n' "" \
    -- "$VLST" 'KEEP.*' /nofoot --LONG-NAMES
streams "vlst --long-name is unknown" 1 "" "$(refusal vlst --long-name)"$'\n' -- "$VLST" --long-name

# ------------------------------------------------------------------ "--" ends the options
# vrem -- '*.BAK' was "More than one file name specified": "--" is no word.
expect_input "vrem -- '*.BAK' asks about *.BAK" n 1 $'\nDelete  C:\\*.BAK\n\n    Are you sure (Y or [N])? n\n' \
    -- both "$VREM" -- '*.BAK'
check "answered no: nothing deleted" test "$(files)" = "$BEFORE"
# After "--" a word that begins with "--" is a file-spec, so the file --x.bak
# can be named; "--help" and "--long-names" there are files too.
streams "vlst -- --x.bak lists the file" 0 $'Directory C:\\\n\n--x.bak        \n' "" \
    -- "$VLST" /nofoot -- --x.bak
streams "vlst -- --help: a file-spec, not the help" 0 $'\n    No files found.\n\n' "" \
    -- "$VLST" /nofoot -- --help
streams "vlst --long-names -- --long-names: the option, then a file-spec" 0 \
    $'\n    No files found.\n\n' "" -- "$VLST" --long-names /nofoot -- --long-names
streams "Command Modifiers after -- are still modifiers" 0 $'Directory C:\\\n\n--x.bak               0\n' "" \
    -- "$VLST" -- --x.bak /nofoot /size
streams "vrem -- --x.bak deletes that file" 0 $'\n1 files, 0 directories deleted.\n' "" \
    -- "$VREM" /verify=disabled -- --x.bak
check "only --x.bak is gone" test "$(files)" = "--new.hlp -y.bak DOS a.bak b.bak keep.txt "
# One "-" keeps its meaning: a file-spec where it names no help topic.
streams "vrem -y.bak deletes that file" 0 $'\n1 files, 0 directories deleted.\n' "" \
    -- "$VREM" /verify=disabled -y.bak
check "-y.bak is gone" test ! -e -y.bak
streams "topicin -- --new installs --new.hlp" 0 $'Installing new topic: MYTOOL\nNew topic installed.\n' "" \
    -- "$TOPICIN" -- --new 'C:\DOS'
check "DOSHELP.HLP holds the topic" grep -q '^MYTOOL   Does things' DOS/DOSHELP.HLP
finish
