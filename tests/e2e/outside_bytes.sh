#!/bin/bash
# Text from outside the program passes one filter on its way to the terminal,
# in every message and every locale: bytes 80h-FFh of help files and image
# names are the code page's characters (shown in a UTF-8 locale, "_" in any
# other), and no C1 control (U+0080-U+009F), bidirectional override or
# isolate (U+202A-U+202E, U+2066-U+2069), zero-width or other format
# character ever reaches it: topicin's warnings, the refusal of a
# differencing VHD (whose parent's name is UTF-16 in the file), vlst's long
# names of host files, names on images whose code page has such characters.
# Columns are padded by what the terminal shows (a combining mark takes no
# column), and code pages whose bytes below 80h are not ASCII, or that have
# characters of two bytes, are refused with the reason.
# Sanitizer build: yes (hostile names, help files and VHD headers).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in qemu-img mkfs.fat mcopy perl; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (qemu-utils, dosfstools, mtools, perl)"; exit 1; }
done
UTF8=C.UTF-8

make_scratch
cd "$SCRATCH" || exit 1
# Every stream of every run below, by locale, judged at the end.
: > all.C; : > all.UTF-8

# The streams of COMMAND under locale LOC: status, standard output, standard error.
streams() {  # LOC COMMAND...
    local loc=$1; shift
    LC_ALL=$loc "$@" > out 2> err < /dev/null
    STATUS=$?
    local all=all.C
    [ "$loc" = C ] || all=all.UTF-8
    cat out err >> $all
}

# ---- topicin: a name line with bytes 80h-FFh (9Bh is the 8-bit CSI, 85h NEL)
crlf DOSHELP.HLP 'MEM      Displays memory.'
printf 'N\x9bM\x85 more\r\nA text.\r\n' > NEW.HLP
cp DOSHELP.HLP fresh.hlp
warning() {  # THE LINE AS SHOWN, THE NAME AS SHOWN
    printf 'Warning: C:\\NEW.HLP line 1: text after the topic name is ignored ("%s" is the topic "%s")\n' "$1" "$2"
    printf '         A topic name has at most 8 characters; its text goes on the lines below it.\n'
}
streams C "$TOPICIN" new /W-
check "C locale: topicin ends with status 0" test "$STATUS" -eq 0
printf '%s' "$(warning 'N_M_ more' 'N_M_ mor')"$'\n' > want
same_text "C locale: the warning shows the code page's bytes as _" want err
printf 'Modifying DOSHELP.HLP in \nInstalling new topic: N_M_ MOR\nNew topic installed.\n' > want
same_text "C locale: the topic announced with _" want out
cp fresh.hlp DOSHELP.HLP
streams $UTF8 "$TOPICIN" new /W-
printf '%s' "$(warning 'NøMà more' 'NøMà mor')"$'\n' > want
same_text "UTF-8: the warning shows code page 850's characters" want err
printf 'Modifying DOSHELP.HLP in \nInstalling new topic: NøMà MOR\nNew topic installed.\n' > want
same_text "UTF-8: the topic announced in code page 850's characters" want out

# ---- a differencing VHD whose parent's name holds U+009B, U+0085, U+202E
# and U+200B: refused, the name shown as names are.
mkfs.fat -C raw.img 4096 > /dev/null
qemu-img convert -f raw -O vpc -o subformat=dynamic raw.img diff.vhd || { echo "qemu-img failed"; exit 1; }
perl -e '
    my ($file) = @ARGV;
    open(my $f, "+<:raw", $file) or die; local $/; my $v = <$f>;
    my $seal = sub {
        my ($start, $size, $field) = @_;
        substr($v, $start + $field, 4) = "\0\0\0\0";
        my $sum = 0; $sum += $_ for unpack("C*", substr($v, $start, $size));
        substr($v, $start + $field, 4) = pack("N", ~$sum & 0xFFFFFFFF);
    };
    for my $at (0, length($v) - 512) { substr($v, $at + 60, 4) = pack("N", 4); $seal->($at, 512, 64); }
    my $header = unpack("N", substr($v, 20, 4));
    substr($v, $header + 64, 24) = pack("n*", map { ord } split //, "P\x{9b}Q\x{85}R\x{202e}gpj.S\x{200b}D");
    $seal->($header, 1024, 36);
    seek($f, 0, 0); print $f $v; close($f) or die;
' diff.vhd
refusal() { printf 'DOSDRIVE_D=%s: a differencing VHD, whose disk is completed by its parent image "%s": qemu-img convert -O raw makes a raw image of the two.\n' "$SCRATCH/diff.vhd" "$1"; }
DOSDRIVE_D=$SCRATCH/diff.vhd streams C "$VLST" 'D:\' /nopause
check "C locale: the differencing VHD is refused" test "$STATUS" -eq 1
refusal 'P_Q_R_gpj.S_D' > want
same_text "C locale: its parent's name in ASCII and _, one a character" want err
DOSDRIVE_D=$SCRATCH/diff.vhd streams $UTF8 "$VLST" 'D:\' /nopause
refusal 'P_Q_R_gpj.S_D' > want
same_text "UTF-8: its parent's name without C1 controls, override or zero-width space" want err

# ---- vlst --long-names: host names with U+202E and U+200B
mkdir host
touch "host/a"$'\xe2\x80\xae'"txt.exe" "host/zero"$'\xe2\x80\x8b'"width.txt" "host/caf"$'\xc3\xa9'".txt"
DOSDRIVE_H=$SCRATCH/host streams $UTF8 "$VLST" 'H:\' --long-names /nopause
check "UTF-8: vlst lists the long names" test "$STATUS" -eq 0
check "UTF-8: U+202E shown as _" grep -q -F 'a_txt.exe' out
check "UTF-8: U+200B shown as _" grep -q -F 'zero_width.txt' out
check "UTF-8: é stays" grep -q -F 'café.txt' out
DOSDRIVE_H=$SCRATCH/host streams C "$VLST" 'H:\' --long-names /nopause
check "C locale: U+202E shown as one _" grep -q -F 'a_txt.exe' out

# ---- names on an image in code pages that have format characters and
# combining marks. The names are written into the directory as bytes.
mkfs.fat -C cp.img 1440 > /dev/null
for name in AXB.TXT CDE.TXT FGH.TXT IJK.TXT LMN.TXT OPQ.TXT; do printf 'x' > "$name"; mcopy -i cp.img "$name" ::/; done
name_bytes() {  # IMAGE 11-BYTE-NAME BYTES
    perl -e '
        my ($file, $from, $to) = @ARGV;
        open(my $f, "+<:raw", $file) or die; local $/; my $v = <$f>;
        my $at = index($v, $from); die "no $from\n" if $at < 0 || $at % 32;
        substr($v, $at, 11) = $to;
        seek($f, 0, 0); print $f $v; close($f) or die;
    ' "$1" "$2" "$3"
}
name_bytes cp.img 'AXB     TXT' "$(printf 'A\321B     TXT')"        # 874: D1h, a Thai mark above
name_bytes cp.img 'CDE     TXT' "$(printf 'C\324\325E    TXT')"      # 874: two marks
name_bytes cp.img 'FGH     TXT' "$(printf 'F\375H     TXT')"        # 1255: FDh, LEFT-TO-RIGHT MARK
name_bytes cp.img 'IJK     TXT' "$(printf 'I\236K     TXT')"        # 1256: 9Eh, ZERO WIDTH JOINER
export DOSDRIVE_X=$SCRATCH/cp.img
# In 874 D1h is U+0E31, D4h and D5h U+0E34 and U+0E35: marks above the
# letter before them, no column of their own. FDh and 9Eh are no character
# there. Each name takes 12 columns and 3 more go between.
DOSCODEPAGE=874 streams $UTF8 "$VLST" 'X:\' /nopause
printf '\nDirectory X:\\\n\n%s         %s         f_h.txt        i_k.txt        lmn.txt     \nopq.txt        \n\nTotal of 6 files, 6 bytes, 3,072 allocated.\n1,454,592 bytes free out of 1,457,664 bytes total.\n' \
    a$'\xe0\xb8\xb1'b.txt c$'\xe0\xb8\xb4\xe0\xb8\xb5'e.txt > want
same_text "874: the columns straight, padded by what the terminal shows" want out
DOSCODEPAGE=1255 streams $UTF8 "$VLST" 'X:\F*.TXT' /nopause
check "1255: its left-to-right mark (FDh) shown as _" grep -q -F -x 'f_h.txt        ' out
DOSCODEPAGE=1256 streams $UTF8 "$VLST" 'X:\I*.TXT' /nopause
check "1256: its zero width joiner (9Eh) shown as _" grep -q -F -x 'i_k.txt        ' out

# ---- code pages refused, with the reason
refused_cp() {  # NUMBER REASON
    DOSCODEPAGE=$1 expect "code page $1 refused" 1 "DOSCODEPAGE=$1: $2."$'\n' -- both "$VLST" 'X:\' /nopause
}
refused_cp 500 'not a DOS code page: its bytes below 80h are not ASCII (04h is U+009C in it)'
refused_cp 1047 'not a DOS code page: its bytes below 80h are not ASCII (04h is U+009C in it)'
refused_cp 932 "not a code page of one byte a character (81h is not a character of its own)"

# ---- nothing that acts on the terminal, in anything written above
check "C locale: no byte from 80h at all" test "$(LC_ALL=C grep -c -a -P '[\x80-\xff]' all.C)" -eq 0
check "UTF-8: well-formed throughout" iconv -f UTF-8 -t UTF-8 -o /dev/null all.UTF-8
check "UTF-8: no C1 control" test "$(LC_ALL=C grep -c -a -P '\xc2[\x80-\x9f]' all.UTF-8)" -eq 0
check "UTF-8: no U+202A-U+202E, U+2066-U+2069 or U+200B-U+200F" \
    test "$(LC_ALL=C grep -c -a -P '\xe2\x80[\xaa-\xae\x8b-\x8f]|\xe2\x81[\xa6-\xa9]' all.UTF-8)" -eq 0

finish
