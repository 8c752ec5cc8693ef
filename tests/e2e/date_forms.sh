#!/usr/bin/env bash
# Dates of /since and /before end to end: the ISO form YYYY-MM-DD[,hh:mm] as
# /debug=date reads it, and date parts that are never signed: day 0, a "-"
# where a number belongs and years outside 1980-2099 are refused with the
# date message, in vlst and vrem alike.
# Sanitizer build: yes (dates on the command line).
source "$(dirname "$0")/lib.sh" "$1"
make_scratch
cd "$SCRATCH" || exit 1
: > KEEP.TXT

read_as() {  # NAME VALUE READING
    expect "$1" 0 $'\n'"$3"$'\n' -- "$VLST" /debug=date "/since=$2"
}
read_as "ISO date" 2026-12-01 'Tue Dec 01 00:00    2026'
read_as "ISO date and time" 2026-12-01,16:45 'Tue Dec 01 16:45    2026'
read_as "ISO date with an hour" 2030-1-5,8 'Sat Jan 05 08:00    2030'
read_as "ISO leap day" 2028-02-29 'Tue Feb 29 00:00    2028'
read_as "older form unchanged" 5-April-1990,8:15 'Thu Apr 05 08:15    1990'
read_as "MM-DD-YY unchanged" 6-7-89,11 'Wed Jun 07 11:00    1989'

FORMS=$'\n  /since string expects form "=DD-MMM-YY,HH:MM"\n                            "=MM-DD-YY,HH:MM"\n                            "=today"\n                            "=yesterday"\n'
refused() {  # NAME VALUE
    local err; err=$(mktemp)
    "$VLST" "/since=$2" < /dev/null > "$err" 2>&1
    local status=$?
    _compare "vlst: $1" 1 $'\n  /since='"$2"$'  Error in date/time string.\n\n'"$FORMS" "$status" "$err"
    "$VREM" '*.*' "/since=$2" /verify=disabled < /dev/null > "$err" 2>&1
    status=$?
    _compare "vrem: $1" 1 $'\n  /since='"$2"$'  Error in date/time string.\n\n'"$FORMS" "$status" "$err"
    rm -f "$err"
}
refused "day 0" 0-MAR-91
refused "a minus before an hour" -1
refused "a minus before the minutes" 12:-5
refused "day 0 of the first year" 0-JAN-80
refused "ISO day 0" 2026-12-00
refused "ISO month 13" 2026-13-01
refused "ISO 29 February of a common year" 2026-02-29
refused "ISO year before 1980" 1979-12-31
refused "ISO year after 2099" 2100-01-01
refused "ISO date with a comma and nothing after" 2026-12-01,
check "nothing was deleted" test -f KEEP.TXT

# Selection with an ISO date: a file of 2020 is before 2021-01-01, not since.
touch -d '2020-06-15 12:00' OLD.TXT
out=$("$VLST" '*.TXT' /since=2021-01-01 /nopause < /dev/null)
check "/since=2021-01-01 passes over a file of 2020, lists one of today" \
    bash -c '! grep -q "old.txt" <<<"$1" && grep -q "keep.txt" <<<"$1"' _ "$out"
out=$("$VLST" '*.TXT' /before=2021-01-01 /nopause < /dev/null)
check "/before=2021-01-01 lists a file of 2020, not one of today" \
    bash -c 'grep -q "old.txt" <<<"$1" && ! grep -q "keep.txt" <<<"$1"' _ "$out"
finish
