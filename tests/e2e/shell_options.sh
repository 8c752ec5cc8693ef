#!/usr/bin/env bash
# --help and --version in every tool: the usage screen (vrem and vlst: their
# -HELP screen, topicin: its /? screen) or one line "<tool> <version>" with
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

# vlst's --help adds the options outside the Command Modifiers to -HELP.
VLST_SHELL_OPTIONS=$'Options outside the Command Modifiers:\n'
VLST_SHELL_OPTIONS+=$'    --long-names  Adds each entry\'s long name after the columns (the host\n'
VLST_SHELL_OPTIONS+=$'                  name on a host drive, the long name on a disk image) and\n'
VLST_SHELL_OPTIONS+=$'                  selects by long names as well.\n'
VLST_SHELL_OPTIONS+=$'    --help        This screen.\n'
VLST_SHELL_OPTIONS+=$'    --version     The version.\n\n'
quiet "vlst --help is -HELP and the shell's options" 0 "$USAGE_VLST$VLST_SHELL_OPTIONS" -- "$VLST" --help
VREM_SHELL_OPTIONS=$'Options outside the Command Modifiers:\n'
VREM_SHELL_OPTIONS+=$'    --long-names  Selects by long names as well (the host name on a host\n'
VREM_SHELL_OPTIONS+=$'                  drive, the long name on a disk image) and says them.\n'
VREM_SHELL_OPTIONS+=$'    --help        This screen.\n'
VREM_SHELL_OPTIONS+=$'    --version     The version.\n\n'
quiet "vrem --help is -HELP and the shell's options" 0 "$USAGE_VREM$VREM_SHELL_OPTIONS" -- "$VREM" --help
quiet "topicin --help is /?" 0 "$USAGE_TOPICIN" -- "$TOPICIN" --help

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
