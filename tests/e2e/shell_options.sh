#!/usr/bin/env bash
# --help and --version in every tool: the usage screen (vrem and vlst: their
# -HELP screen, topicin: its /? screen) followed by the options in Unix
# form, the same block in every tool, or one line "<tool> <version>" with
# the project's version, status 0. Found anywhere on the command line, they
# stop everything else: no drive is opened, no file is touched.
# Sanitizer build: yes (--help and --version anywhere on the command line).
source "$(dirname "$0")/lib.sh" "$1"

VERSION=$(sed -n 's/^project(vtools VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
check "the project has a version" test -n "$VERSION"

make_scratch
cd "$SCRATCH" || exit 1
: > KEEP.TXT; mkdir DOS; printf 'x\r\n' > DOS/DOSHELP.HLP

# "quiet NAME STATUS OUTPUT -- COMMAND": as expect, and nothing on stderr.
quiet() {
    local name=$1; shift
    local err; err=$(mktemp)
    expect "$name" "$@" 2> "$err"
    check "$name: standard error stays empty" test ! -s "$err"
    rm -f "$err"
}

# topicin names the package's version and its own one (the one its /? screen shows).
version_line() { if [ "$1" = topicin ]; then echo "topicin $VERSION (TOPICIN Version 1.02P)"; else echo "$1 $VERSION"; fi; }
for tool in vlst vrem topicin; do
    prog="$BUILD_DIR/$tool"
    quiet "$tool --version" 0 "$(version_line $tool)"$'\n' -- "$prog" --version
    quiet "$tool --VERSION in capitals" 0 "$(version_line $tool)"$'\n' -- "$prog" --VERSION
done
check "topicin's /? shows the version --version names" \
    bash -c '"$1" /? < /dev/null | head -1 | grep -q "Version 1.02P"' _ "$TOPICIN"

USAGE_VLST=$("$VLST" -HELP < /dev/null; echo x); USAGE_VLST=${USAGE_VLST%x}
USAGE_VREM=$("$VREM" -HELP < /dev/null; echo x); USAGE_VREM=${USAGE_VREM%x}
USAGE_TOPICIN=$("$TOPICIN" /? < /dev/null; echo x); USAGE_TOPICIN=${USAGE_TOPICIN%x}
check "the usage screens are there" test ${#USAGE_VLST} -gt 200 -a ${#USAGE_VREM} -gt 200 -a ${#USAGE_TOPICIN} -gt 200
check "vlst's usage screen is its own" grep -q 'vlst  \[file-spec\]' <<<"$USAGE_VLST"

# --help adds to the usage screen the same block in every tool: the options
# in Unix form (vlst's own first), where drives are mapped, the manual page
# and the quoting a Unix shell needs.
shell_options() {  # TOOL [OWN_OPTION_LINES]
    printf 'Options in Unix form, anywhere on the command line:\n%s' "$2"
    printf '    --help        This screen.\n    --version     The version.\n\n'
    printf 'Drive L: is the directory or disk image DOSDRIVE_<L> names; see man %s.\n' "$1"
    printf "In a Unix shell, quote what holds a backslash: 'C:\\\\DOS'.\n\n"
}
LONG_NAMES=$'    --long-names  Adds each entry\'s long name after the columns (the host\n'
LONG_NAMES+=$'                  name on a host drive, the long name on a disk image) and\n'
LONG_NAMES+=$'                  selects by long names as well.\n'
VREM_LONG_NAMES=$'    --long-names  Selects by long names as well (the host name on a host\n'
VREM_LONG_NAMES+=$'                  drive, the long name on a disk image) and says them.\n'
VREM_LONG_NAMES+=$'    --dry-run     Decides everything as a run would, asks nothing and\n'
VREM_LONG_NAMES+=$'                  changes nothing: lists each file it would delete and\n'
VREM_LONG_NAMES+=$'                  each directory it would remove, and counts them.\n'
VREM_LONG_NAMES+=$'    --one-file-system\n'
VREM_LONG_NAMES+=$'                  Enters no directory on another file system than the\n'
VREM_LONG_NAMES+=$'                  one the walk starts in (a mount point): says so.\n'
VLST_SHELL_OPTIONS=$(shell_options vlst "$LONG_NAMES"; echo x); VLST_SHELL_OPTIONS=${VLST_SHELL_OPTIONS%x}
VREM_SHELL_OPTIONS=$(shell_options vrem "$VREM_LONG_NAMES"; echo x); VREM_SHELL_OPTIONS=${VREM_SHELL_OPTIONS%x}
TOPICIN_SHELL_OPTIONS=$(shell_options topicin; echo x); TOPICIN_SHELL_OPTIONS=${TOPICIN_SHELL_OPTIONS%x}
check "the block names the drive mapping" grep -q 'DOSDRIVE_<L> names; see man vrem\.$' <<<"$VREM_SHELL_OPTIONS"
check "the block shows the quoting" grep -qF "quote what holds a backslash: 'C:\DOS'." <<<"$VREM_SHELL_OPTIONS"
quiet "vlst --help is -HELP and the shell's options" 0 "$USAGE_VLST$VLST_SHELL_OPTIONS" -- "$VLST" --help
quiet "vrem --help is -HELP and the shell's options" 0 "$USAGE_VREM$VREM_SHELL_OPTIONS" -- "$VREM" --help
quiet "topicin --help is /? and the shell's options" 0 "$USAGE_TOPICIN$TOPICIN_SHELL_OPTIONS" -- "$TOPICIN" --help
# Every line of every --help fits an 80-column screen.
for tool in vlst vrem topicin; do
    check "$tool --help: no line over 79 columns" \
        bash -c '! "$1" --help < /dev/null | grep -q ".\{80\}"' _ "$BUILD_DIR/$tool"
done

# Anywhere on the command line, whatever else is there.
expect "vrem '*.*' --help deletes nothing" 0 "$USAGE_VREM$VREM_SHELL_OPTIONS" -- "$VREM" '*.*' /verify=disabled --help
check "KEEP.TXT is still there" test -f KEEP.TXT
expect "vrem '*.*' /verify=disabled --version deletes nothing" 0 "vrem $VERSION"$'\n' \
    -- "$VREM" '*.*' /verify=disabled --version
check "KEEP.TXT is still there after --version" test -f KEEP.TXT
expect "vlst /size --help: the usage screen only" 0 "$USAGE_VLST$VLST_SHELL_OPTIONS" -- "$VLST" /size --help
expect "topicin NEW 'C:\\DOS' --version touches no help file" 0 "$(version_line topicin)"$'\n' \
    -- "$TOPICIN" NEW 'C:\DOS' --version
check "DOSHELP.HLP untouched, no backup" test "$(ls DOS)" = DOSHELP.HLP
expect "--help wins over --version" 0 "$USAGE_VLST$VLST_SHELL_OPTIONS" -- "$VLST" --version --help

# No drive is opened: a faulty mapping or a directory outside every drive
# does not stop them.
expect "--version with a faulty mapping" 0 "vlst $VERSION"$'\n' -- env DOSDRIVE_D=/nonexistent "$VLST" --version
expect "--help outside every drive" 0 "$USAGE_VREM$VREM_SHELL_OPTIONS" -- env DOSDRIVE_C="$SCRATCH/DOS" "$VREM" --help

# A write error reaches the exit status: 2 for vlst and vrem, a write fault
# (101) for topicin, whose statuses are DOS codes.
for tool in vlst vrem topicin; do
    failed=2; [ "$tool" = topicin ] && failed=101
    for option in --version --help; do
        "$BUILD_DIR/$tool" $option > /dev/full 2> "$SCRATCH/../err$$"
        status=$?
        check "$tool $option > /dev/full: status $failed" test "$status" = "$failed"
        check "$tool $option > /dev/full: the reason on standard error" \
            grep -qx "Error writing standard output: no space left on device" "$SCRATCH/../err$$"
        rm -f "$SCRATCH/../err$$"
    done
done

# Other words that begin with "--" are no options of these tools.
out=$("$VLST" --helpme < /dev/null 2>&1)
check "--helpme is not --help" test "$out" != "$USAGE_VLST"
finish
