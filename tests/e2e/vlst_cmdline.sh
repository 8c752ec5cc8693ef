# vlst end to end: the command-line reader's messages and exit statuses, and
# the "/debug" reports of dates and file-specs.
# Sanitizer build: yes (the command line, dates and file-specs).
source "$(dirname "$0")/lib.sh" "$1"

make_scratch
cd "$SCRATCH"
mkdir SUB
truncate -s 1 A.C SUB/X.C

EXPECTS=$'\n  /debug string expects "=date"\n                        "=path"\n'
SINCE_FORMS=$'\n  /since string expects form "=DD-MMM-YY,HH:MM"\n                            "=MM-DD-YY,HH:MM"\n                            "=today"\n                            "=yesterday"\n'

# ---------------------------------------------------------------- parser messages
expect "unknown modifier" 1 $'\nUnknown Command Modifier "/xyz"\n' -- both "$VLST" /xyz
expect "unknown modifier: its value is dropped, not taken as a file-spec" 1 \
    $'\nUnknown Command Modifier "/xyz"\n' -- both "$VLST" /xyz=a.c
expect "ambiguous modifier with its candidates sorted" 1 \
    $'\nAmbiguous Command Modifier "/d"\n        /date\n        /debug\n        /directories\n' -- both "$VLST" /d
expect "ambiguous /no lists every negated form in alphabetical order" 1 \
    $'\nAmbiguous Command Modifier "/NO"\n        /noarchive\n        /nodirectories\n        /nofoot\n        /noheading\n        /nopause\n        /noreadonly\n' \
    -- both "$VLST" /NO
expect "two file-specs" 1 $'\nMore than one file name specified:  "b*.*".\n' -- both "$VLST" 'a*.*' 'b*.*'
expect "every fault is reported before the run ends" 1 \
    $'\nUnknown Command Modifier "/q"\n\nMore than one file name specified:  "x".\n\nIn "/columns=n", n must be positive, not "-3".\n' \
    -- both "$VLST" /q '*.*' x /columns=-3
expect "/columns=0" 1 $'\nIn "/columns=n", n must be positive, not "0".\n' -- both "$VLST" /columns=0
expect "/columns=-3" 1 $'\nIn "/columns=n", n must be positive, not "-3".\n' -- both "$VLST" /columns=-3
expect "/columns with two values" 1 $'\nExpecting "/columns=n",  not "/columns=2,3".\n' -- both "$VLST" /columns=2,3
expect "/columns without a value" 1 \
    $'\nExpecting "/columns=n",  not "/columns=".\n\nIn "/columns=n", n must be positive, not "".\n' -- both "$VLST" /columns
expect "bad /since value" 1 $'\n  /since=18-FOO-89  Error in date/time string.\n\n'"$SINCE_FORMS" -- both "$VLST" /since=18-FOO-89
expect "/since without a value" 1 "$SINCE_FORMS" -- both "$VLST" /since=
expect "/before with a year beyond 2099" 1 \
    $'\n  /before=1-JAN-2100  Error in date/time string.\n\n'"${SINCE_FORMS//since/before}" -- both "$VLST" /before=1-JAN-2100
expect "a modifier written against the file-spec" 0 \
    $'Directory C:\\\n\na.c            \n' -- both "$VLST" '*.c/nofoot/nopause'

# ---------------------------------------------------------------- /debug
expect "/debug=x" 1 $'\n  /debug=x'"$EXPECTS" -- both "$VLST" /debug=x
expect "/debug without a value" 1 "$EXPECTS" -- both "$VLST" /debug
expect "/debug=date reports the date and ends with status 0" 0 \
    $'\nThu Apr 05 08:15    1990\n' -- both "$VLST" /debug=date /since=5-April-1990,8:15
expect "/debug=dat (abbreviated) reports the /before date" 0 \
    $'\nWed Jun 07 11:00    1989\n' -- both "$VLST" /debug=dat /before=6-7-89,11
expect "/debug=date reads dates after 2038" 0 \
    $'\nSat Jan 01 00:00    2050\n' -- both "$VLST" /debug=date /since=1-JAN-2050
expect "/debug=date after the date lists as usual" 0 \
    $'Directory C:\\\n\na.c            \n' -- both "$VLST" '*.c' /since=1-JAN-1990 /debug=date /nofoot /nopause
expect "/debug=date with only 'yesterday' lists as usual" 0 \
    $'Directory C:\\\n\na.c            \n' -- both "$VLST" /debug=date /since=yesterday '*.c' /nofoot /nopause
expect "/debug=path reports the file-spec and ends with status 1" 1 \
    $'\ndir_path = \'C:\\SUB\'\nfilename = \'*.C\'\n' -- both "$VLST" /debug=path 'SUB\*.c'
expect "/debug=path with recursion" 1 \
    $'\nRecursive flag set\ndir_path = \'C:\\\'\nfilename = \'*.*\'\n' -- both "$VLST" /debug=path '...'
expect "/debug=path with no file-spec reports the default" 1 \
    $'\ndir_path = \'C:\\\'\nfilename = \'*.*\'\n' -- both "$VLST" /debug=path
expect "/debug=path after the file-spec reports the re-parse of a named directory" 1 \
    $'\ndir_path = \'C:\\SUB\'\nfilename = \'*.*\'\n' -- both "$VLST" SUB /debug=path
expect "/debug=path after a wildcard file-spec lists as usual" 0 \
    $'Directory C:\\\n\na.c            \n' -- both "$VLST" '*.c' /debug=path /nofoot /nopause
expect "a bad /debug value leaves the path report on" 1 \
    $'\n  /debug=x'"$EXPECTS"$'\ndir_path = \'C:\\\'\nfilename = \'*.C\'\n' -- both "$VLST" /debug=x '*.c'

# ---------------------------------------------------------------- start-up
out=$(DOSDRIVE_C="$SCRATCH/no such dir" "$VLST" /nopause < /dev/null 2>&1 >/dev/null)
status=$?
check "a drive mapping that cannot be used ends with status 1" test $status -eq 1
check "a drive mapping that cannot be used is named on standard error" grep -q DOSDRIVE_C <<< "$out"

# Command-line faults are on standard error: hidden by 2>/dev/null, kept by >/dev/null.
for args in '/xyz' '/s' '/columns' '/since=0-MAR-91' '/debug=what'; do
    err=$("$VLST" $args /nopause 2>&1 >/dev/null < /dev/null)
    status=$?
    check "vlst $args: refused with status 1" test $status -eq 1
    check "vlst $args: the fault is on standard error" test -n "$err"
    out=$("$VLST" $args /nopause 2>/dev/null < /dev/null)
    check "vlst $args: nothing on standard output" test -z "$out"
done

finish
