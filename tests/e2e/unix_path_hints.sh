#!/usr/bin/env bash
# A word that reads as a Unix path (it begins with "/" and names an existing
# host path, begins with "./" or "../", or has a name followed by "/") gets,
# after the message the tool defines for it, one line on standard error
# that says it as a DOS file-spec: the drive and path it is on the mapped
# drive that holds it (8.3 names and aliases), or how to map one. DOS
# file-specs, Command Modifiers and values get no such line.
# Sanitizer build: yes (outside words through the Command Modifier reader and the hint).
source "$(dirname "$0")/lib.sh" "$1"

make_scratch
mkdir -p "$SCRATCH/WORK/src" "$SCRATCH/WORK/data" "$SCRATCH/WORK/report-2024.txt" "$SCRATCH/DOS"
printf 'x\r\n' > "$SCRATCH/DOS/DOSHELP.HLP"
printf 'x\n' > "$SCRATCH/WORK/src/a.c"
cd "$SCRATCH/WORK" || exit 1
PARENT=$(cd "$SCRATCH/.." && pwd -P)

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
hint() { printf '"%s" is a Unix path; as a DOS file-spec on drive %s it is '"'"'%s'"'"'\n' "$1" "$2" "$3"; }
unmapped() {
    printf '"%s" is a Unix path; no drive holds it: map one (DOSDRIVE_D=%s) and write '"'"'%s'"'"'\n' "$1" "$2" "$3"
}
unknown() { printf '\nUnknown Command Modifier "%s"\n' "$1"; }

# ------------------------------------------------------------------ after an unknown modifier
streams "vlst ../dir2" 1 "" "$(unknown /dir2; hint ../dir2 C: 'C:\DIR2')"$'\n' -- "$VLST" ../dir2
streams "vlst src/*.c" 1 "" "$(unknown '/*.c'; hint 'src/*.c' C: 'C:\WORK\SRC\*.C')"$'\n' -- "$VLST" 'src/*.c'
# A directory whose host name is no 8.3 name is said by its alias.
streams "vlst report-2024.txt/*.c: the directory's alias" 1 "" \
    "$(unknown '/*.c'; hint 'report-2024.txt/*.c' C: 'C:\WORK\REV3N4~1.TXT\*.C')"$'\n' \
    -- "$VLST" 'report-2024.txt/*.c'
# An absolute host path: on the drive of the longest root that holds it.
streams "vlst $SCRATCH/WORK/src/*.c with D: mapped to WORK" 1 "" \
    "$(for part in ${SCRATCH//\// } WORK src '*.c'; do unknown "/$part"; done
       hint "$SCRATCH/WORK/src/*.c" D: 'D:\SRC\*.C')"$'\n' \
    -- env DOSDRIVE_D="$SCRATCH/WORK" "$VLST" "$SCRATCH/WORK/src/*.c"
# The issue's /tmp: with C: the host's root it is C:\TMP; where no drive
# holds it, the line says how to map one.
if [ "$(cd /tmp && pwd -P)" = /tmp ]; then
    streams "vlst /tmp with C: the host's root" 1 "" "$(unknown /tmp; hint /tmp C: 'C:\TMP')"$'\n' \
        -- env -u DOSDRIVE_C "$VLST" /tmp
    streams "vrem /tmp with C: the host's root" 1 "" "$(unknown /tmp; hint /tmp C: 'C:\TMP')"$'\n' \
        -- env -u DOSDRIVE_C "$VREM" /tmp
    streams "vlst /tmp outside every drive" 1 "" "$(unknown /tmp; unmapped /tmp /tmp 'D:\')"$'\n' -- "$VLST" /tmp
fi

# ------------------------------------------------------------------ after vrem's refusal of a glued modifier
streams "vrem ./x.txt" 1 "" "$(printf '\n"./x.txt": the Command Modifier "/x.txt" is written against the file-spec ".".\n'
    printf 'A Command Modifier must be set apart by a blank:  . /x.txt\n'
    printf 'and paths take "\\":  '"'"'.\\x.txt'"'"'\n'
    hint ./x.txt C: 'C:\WORK\X.TXT')"$'\n' -- "$VREM" ./x.txt
# A "/" at the end marks a directory: no "data /" is suggested.
streams "vrem data/" 1 "" "$(printf '\n"data/": a "/" is written against the file-spec "data", and no Command Modifier follows it.\n'
    hint data/ C: 'C:\WORK\DATA\')"$'\n' -- "$VREM" data/
check "nothing deleted" test -d data -a -d src

# ------------------------------------------------------------------ after a directory not found
cd "$SCRATCH" || exit 1
streams "vlst ../dir at the drive's root" 1 "" \
    "$(printf 'Directory ".." not found.\n'; unmapped ../dir "$PARENT" 'D:\DIR')"$'\n' -- "$VLST" ../dir
cd "$SCRATCH/WORK" || exit 1

# ------------------------------------------------------------------ topicin, after its refusal
streams "topicin ../NEW.HLP" 1 "" "$(printf 'ERROR: File not found: C:\\.HLP\n'; hint ../NEW.HLP C: 'C:\NEW.HLP')"$'\n' \
    -- "$TOPICIN" ../NEW.HLP 'C:\DOS'
check "DOSHELP.HLP untouched" test "$(ls "$SCRATCH/DOS")" = DOSHELP.HLP

# ------------------------------------------------------------------ no hint
# Modifiers, DOS file-specs with modifiers against them, values, and "/"
# words that name nothing on the host are what they are.
streams "vlst /xyz" 1 "" "$(unknown /xyz)"$'\n' -- "$VLST" /xyz
streams "vlst *.*/sizes" 1 "" "$(unknown /sizes)"$'\n' -- "$VLST" '*.*/sizes'
streams "vlst C:\\WORK/sizes" 1 "" "$(unknown /sizes)"$'\n' -- "$VLST" 'C:\WORK/sizes'
streams "vrem TEMP.../xyz" 1 "" "$(printf '\n"TEMP.../xyz": the Command Modifier "/xyz" is written against the file-spec "TEMP...".\n'
    printf 'A Command Modifier must be set apart by a blank:  TEMP... /xyz\n'
    printf 'and paths take "\\":  '"'"'TEMP...\\xyz'"'"'\n')"$'\n' -- "$VREM" 'TEMP.../xyz'
# A word that is the tool's own is still taken as it always was.
streams "vlst src/size lists SRC's files with sizes" 0 $'Directory C:\\WORK\\SRC\n\na.c                   2\n' "" \
    -- "$VLST" src/size /nofoot
finish
