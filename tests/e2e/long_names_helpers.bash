# Helpers of the tests of selection by long names (--long-names), sourced
# after lib.sh. The scripts run in a UTF-8 locale: the names hold letters
# outside ASCII, which mtools and the tools then read and show as UTF-8, and
# ${#text} counts characters.

# TEXT padded with blanks to 12 characters, as vrem's /list column and
# vlst's name column show a name (a longer name is not cut).
pad12() {  # TEXT
    local text=$1
    while [ "${#text}" -lt 12 ]; do text+=' '; done
    printf '%s' "$text"
}

# The files of IMAGE's directory DIR (mtools path, "::/..."), one 8.3 name a
# line ("NAME.EXT", letters in upper case, those outside ASCII too: mdir
# shows a name stored with its case flags in lower case), sorted: the names
# that identify each file whatever its long name. Directories are left out.
image_files() {  # IMAGE DIR
    mdir -i "$1" "$2" 2>/dev/null | awk '
        / [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] / && $2 != "<DIR>" && $3 != "<DIR>" && $1 != "." && $1 != ".." {
            # "BASE EXT SIZE DATE ..." or, without an extension, "BASE SIZE DATE ..."
            print ($3 ~ /^[0-9]+$/ && $4 ~ /-/) ? $1 "." $2 : $1
        }' | perl -CS -pe '$_ = join("", map { my $u = uc; length($u) == 1 ? $u : $_ } split(//))' | sort
}

# The files of DIR on IMAGE that a run of COMMAND on a copy of IMAGE took
# away (COMMAND runs with the copy's path in $COPY), one 8.3 name a line.
taken_away() {  # IMAGE DIR COMMAND...
    local image=$1 dir=$2; shift 2
    COPY="$WORK/taken.img"
    cp --sparse=always "$image" "$COPY"
    "$@" > /dev/null 2>&1 < /dev/null
    comm -23 <(image_files "$image" "$dir") <(image_files "$COPY" "$dir")
}

# The entry lines of a vlst listing of one directory on standard input:
# from the fourth line (after the empty line under "Directory ...") to the
# next empty line.
entry_lines() { awk 'NR >= 4 && $0 == "" { exit } NR >= 4'; }

# The host files under DIR (paths relative to it), sorted.
host_files() {  # DIR
    (cd "$1" && find . -type f | sort)
}

# check_same NAME EXPECTED ACTUAL: passes when the two texts are equal, else
# shows both.
check_same() {
    if [ "$2" = "$3" ]; then PASSED=$((PASSED + 1)); return; fi
    FAILED=$((FAILED + 1))
    echo "FAIL: $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /' | head -20
}

# A typed name that more than one entry answers to (with --long-names): vlst
# and vrem refuse it with status 2 and say so for SAID (the path as typed),
# vlst lists nothing and vrem deletes nothing: the command STATE prints the
# same before and after. The drive is mapped by the caller's environment.
refused_as_ambiguous() {  # LABEL TYPED SAID STATE...
    local label=$1 typed=$2 said=$3 before err listed status; shift 3
    local message="Unable to read directory $said: more than one entry has that name"
    before=$("$@")
    listed=$(mktemp)
    err=$("$VLST" "$typed" --long-names /nodirectories /nopause 2>&1 > "$listed" < /dev/null)
    status=$?
    check "$label: vlst refuses it with status 2" test "$status" = 2
    check_same "$label: vlst says why" "$message" "$err"
    check "$label: vlst lists nothing" grep -qx '    No files found\.' "$listed"
    rm -f "$listed"
    expect "$label: vrem refuses it" 2 "$message"$'\n\n    No files or directories deleted.\n\n' \
        -- both "$VREM" "$typed" --long-names /list=all /verify=disabled
    check_same "$label: nothing is deleted" "$before" "$("$@")"
}
