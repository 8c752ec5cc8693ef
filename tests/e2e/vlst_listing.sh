# vlst end to end: the listing formats, columns, totals, filters, sorting,
# sizes beyond 32 bits and names given by their 8.3 aliases.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"

source "$(dirname "$0")/vlst_helpers.bash"

# ---------------------------------------------------------------- formats
new_drive
cd "$SCRATCH"
filled 100 A.C
filled 3000 B.C
mkdir SUB
filled 10 SUB/X.TXT
touch -d '2023-05-06 07:08:09' A.C
touch -d '2021-01-02 03:04:05' B.C
touch -d '2022-02-02 10:00:00' SUB
AL=$(( $(alloc 100) + $(alloc 3000) ))
TOT="Total of 3 files, 3,100 bytes, $(group $AL) allocated."$'\n'

expect "default listing" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)   $(nm b.c)   $(nm SUB.)   "$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /nopause

expect "/size" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)$(fld 100)"$'\n'"$(nm b.c)      3,000"$'\n'"$(nm SUB.)      <DIR>"$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /size /nopause

expect "/allocated alone" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)$(fld "$(alloc 100)")"$'\n'"$(nm b.c)$(fld "$(alloc 3000)")"$'\n'"$(nm SUB.)      <DIR>"$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /allocated /nopause

expect "/allocated /size" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)        100 $(fld "$(alloc 100)")"$'\n'"$(nm b.c)      3,000 $(fld "$(alloc 3000)")"$'\n'"$(nm SUB.)      <DIR>            "$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /al /siz /nopause

expect "/date" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)   6-MAY-2023  7:08"$'\n'"$(nm b.c)   2-JAN-2021  3:04"$'\n'"$(nm SUB.)   2-FEB-2022 10:00"$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /date /nopause

expect "/full" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)        100 $(fld "$(alloc 100)")   6-MAY-2023  7:08  A          "$'\n'"$(nm b.c)      3,000 $(fld "$(alloc 3000)")   2-JAN-2021  3:04  A          "$'\n'"$(nm SUB.)      <DIR>               2-FEB-2022 10:00             "$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /full /nopause

G27=$(printf '%27s' '')
expect "/columns=2: 79/2-12 = 27 blanks between columns" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)$G27$(nm b.c)"$'\n'"$(nm SUB.)$G27"$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /columns=2 /nopause

expect "/columns=9 is lowered to the 5 that fit" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)   $(nm b.c)   $(nm SUB.)   "$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /columns=9 /nopause

expect "/date /columns=3 gives 2 columns, 8 blanks apart" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)   6-MAY-2023  7:08        $(nm b.c)   2-JAN-2021  3:04"$'\n'"$(nm SUB.)   2-FEB-2022 10:00        "$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /date /columns=3 /nopause

expect "/total: heading and total line, no entries" 0 \
    $'\nDirectory C:\\\n\n\n'"$TOT$FOOT" \
    -- vlst_nf /total /nopause

expect "/grandtotal even with /nofoot" 0 \
    $'\nGrand total of 1 directories, 3 files, 3,100 bytes, '"$(group $AL) allocated"$'\n'"$FOOT" \
    -- vlst_nf /nofoot /grandtotal /nopause

expect "/nofoot: no blank line before the heading, no totals, no free space" 0 \
    $'Directory C:\\\n\n'"$(nm a.c)   $(nm b.c)   $(nm SUB.)   "$'\n' \
    -- vlst_nf /nofoot /nopause

expect "/foot after /nofoot wins" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)   $(nm b.c)   $(nm SUB.)   "$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /nofoot /foot /nopause

expect "/noheading" 0 \
    $'\n'"$(nm a.c)   $(nm b.c)   $(nm SUB.)   "$'\n\n'"$TOT$FOOT" \
    -- vlst_nf /noheading /nopause

expect "/noheading /nofoot: the bare names" 0 \
    "$(nm a.c)   $(nm b.c)   $(nm SUB.)   "$'\n' \
    -- vlst_nf /noh /nof /nopause

expect "/bydate: latest first" 0 \
    $'Directory C:\\\n\n'"$(nm a.c)   6-MAY-2023  7:08"$'\n'"$(nm SUB.)   2-FEB-2022 10:00"$'\n'"$(nm b.c)   2-JAN-2021  3:04"$'\n' \
    -- vlst_nf /bydate /nofoot /nopause

expect "/bysize: largest first" 0 \
    $'Directory C:\\\n\n'"$(nm b.c)      3,000"$'\n'"$(nm a.c)        100"$'\n'"$(nm SUB.)      <DIR>"$'\n' \
    -- vlst_nf /bysize /nofoot /nopause

expect "/directories" 0 \
    $'Directory C:\\\n\n'"$(nm SUB.)   "$'\n' \
    -- vlst_nf /directories /nofoot /nopause

expect "/nodirectories" 0 \
    $'Directory C:\\\n\n'"$(nm a.c)   $(nm b.c)   "$'\n' \
    -- vlst_nf /nodirectories /nofoot /nopause

expect "/since is inclusive" 0 \
    $'Directory C:\\\n\n'"$(nm a.c)   "$'\n' \
    -- vlst_nf /since=6-MAY-23,7:08 /nofoot /nopause

expect "/before is exclusive" 0 \
    $'Directory C:\\\n\n'"$(nm b.c)   $(nm SUB.)   "$'\n' \
    -- vlst_nf /before=6-MAY-23,7:08 /nofoot /nopause

expect "/since and /before together" 0 \
    $'Directory C:\\\n\n'"$(nm SUB.)   "$'\n' \
    -- vlst_nf /since=1-JAN-2022 /before=1-JAN-2023 /nofoot /nopause

expect "a date window that passes everything over" 0 \
    $'\n    No files found.\n\n' \
    -- vlst_nf /since=1-JAN-2099 /nofoot /nopause

expect "a file-spec with a pattern" 0 \
    $'\nDirectory C:\\\n\n'"$(nm a.c)   $(nm b.c)   "$'\n\nTotal of 2 files, 3,100 bytes, '"$(group $AL) allocated."$'\n'"$FOOT" \
    -- vlst_nf '*.c' /nopause

# ---------------------------------------------------------------- attributes
new_drive
cd "$SCRATCH"
truncate -s 5 PLAIN.TXT
truncate -s 7 RO.TXT
chmod u-w RO.TXT
truncate -s 9 .secret          # hidden: SE881H~1
mkfifo pipe                    # system, no archive bit: PIPE
mkdir .hdir                    # hidden directory: HDYQ56~1
truncate -s 1 .hdir/IN.TXT
touch -d '2020-01-01 00:00:00' PLAIN.TXT RO.TXT .secret pipe .hdir

expect "hidden entries are passed over, system ones listed by default" 0 \
    $'Directory C:\\\n\n'"$(nm pipe.)   $(nm plain.txt)   $(nm ro.txt)   "$'\n' \
    -- vlst_nf /nofoot /nopause

expect "/attributes" 0 \
    $'Directory C:\\\n\n'"$(nm pipe.)          Sys"$'\n'"$(nm plain.txt)  A          "$'\n'"$(nm ro.txt)  A R        "$'\n' \
    -- vlst_nf /attributes /nofoot /nopause

expect "/hidden: a hidden directory is shown in lower case" 0 \
    $'Directory C:\\\n\n'"$(nm hdyq56~1.)      Hid    "$'\n'"$(nm se881h~1.)  A   Hid    "$'\n' \
    -- vlst_nf /hidden /attributes /nofoot /nopause

expect "/directories /size: a hidden directory has size 0, not <DIR>" 0 \
    $'Directory C:\\\n\n'"$(nm hdyq56~1.)          0"$'\n' \
    -- vlst_nf /directories /size /nofoot /nopause

expect "/system" 0 \
    $'Directory C:\\\n\n'"$(nm pipe.)   "$'\n' \
    -- vlst_nf /system /nofoot /nopause

expect "/system /hidden" 0 \
    $'Directory C:\\\n\n'"$(nm hdyq56~1.)   $(nm pipe.)   $(nm se881h~1.)   "$'\n' \
    -- vlst_nf /system /hidden /nofoot /nopause

expect "/readonly" 0 \
    $'Directory C:\\\n\n'"$(nm ro.txt)   "$'\n' \
    -- vlst_nf /readonly /nofoot /nopause

expect "/noreadonly" 0 \
    $'Directory C:\\\n\n'"$(nm pipe.)   $(nm plain.txt)   "$'\n' \
    -- vlst_nf /noreadonly /nofoot /nopause

expect "/archive and /modified" 0 \
    $'Directory C:\\\n\n'"$(nm plain.txt)   $(nm ro.txt)   "$'\n' \
    -- vlst_nf /modified /nofoot /nopause

expect "/noarchive and /unmodified" 0 \
    $'Directory C:\\\n\n'"$(nm pipe.)   "$'\n' \
    -- vlst_nf /unmodified /nofoot /nopause

# ---------------------------------------------------------------- big sizes, aliases
new_drive
cd "$SCRATCH"
truncate -s 123456789 BIG.DAT
truncate -s 12345678901 HUGE.DAT
printf 'hello\n' > 'long name file.txt'
printf 'x' > README
# The two big files are sparse: they take what du counts, not their size.
BIGAL=$(( $(du_bytes BIG.DAT HUGE.DAT) + $(alloc 6) + $(alloc 1) ))

expect "sizes of 9 digits and beyond 32 bits" 0 \
    $'\nDirectory C:\\\n\n'"$(nm big.dat)  123,456,789"$'\n'"$(nm huge.dat)12,345,678,901"$'\n'"$(nm lo4992~1.txt)          6"$'\n'"$(nm readme.)          1"$'\n\nTotal of 4 files, 12,469,135,697 bytes, '"$(group $BIGAL) allocated."$'\n'"$FOOT" \
    -- vlst_nf /size /nopause

expect "a file-spec naming a long host name by its alias" 0 \
    $'\nDirectory C:\\\n\n'"$(nm lo4992~1.txt)          6"$'\n\nTotal of 1 files, 6 bytes, '"$(group "$(alloc 6)") allocated."$'\n'"$FOOT" \
    -- vlst_nf 'lo4992~1.txt' /size /nopause

# The free-space figure itself: what the host file system reports as free to
# the user, in its own blocks. Other work on the disk moves it a little
# between the two readings, so a margin of 64 MiB is allowed.
before=$(( $(stat -f -c %a "$SCRATCH") * CLUSTER ))
line=$("$VLST" /nopause < /dev/null | tail -n 1)
after=$(( $(stat -f -c %a "$SCRATCH") * CLUSTER ))
shown=${line%% bytes free*}
shown=${shown//,/}
check "free-space line has the total of the host file system" \
    test "${line#* bytes free out of }" = "$(group "$TOTAL") bytes total."
check "free-space figure is the host's free space" \
    test "$shown" -ge $(( (before < after ? before : after) - 67108864 )) -a \
         "$shown" -le $(( (before > after ? before : after) + 67108864 ))

finish
