#!/bin/bash
# --long-names on a host drive folds case as Unicode does and compares names
# in canonical composition: "ı" (dotless) is neither "i" nor "I", "ß" is
# "ss", the Kelvin sign is "k", a decomposed "é" is the "é" typed. vlst
# lists and vrem deletes the same files, and only those, for each typed
# file-spec, in a file name and in a directory part. A typed name that two
# host names answer to, neither of them byte for byte as typed ("Strasse.txt"
# beside straße.txt and STRASSE.TXT), selects neither: both tools refuse it,
# status 2, and nothing is deleted. Invalid bytes count one
# character each in the alias, in the long-name column and in a pattern,
# and in the C locale every character outside ASCII is one "_".
# Sanitizer build: yes (host names matched to UTF-8 file-specs).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/long_names_helpers.bash"
export LC_ALL=C.UTF-8

KELVIN=$'\u212a'                  # the Kelvin sign, whose folded form is k
CAFE=$'cafe\u0301.txt'            # e and a combining acute accent
SURROGATE=$'ab.\xed\xa0\x80b'     # an encoded surrogate: three invalid bytes

# The tree. Aliases fixed by the host names: F_NKL7~1.TXT for fıle.txt,
# K_GMHF~1.TXT for kısa.txt, STILLA~1.TXT for straße.txt, CAR2K1~1.TXT for
# the decomposed café.txt, ABVH2J~1.___ for the name with the surrogate.
make_tree() {
    local f
    rm -rf "${SCRATCH:?}/"*
    cd "$SCRATCH" || exit 1
    for f in 'fıle.txt' FILE.TXT 'kısa.txt' kisa.txt 'straße.txt' STRASSE.TXT "${KELVIN}elvin.dat" kelvin.dat \
        "$CAFE" other.txt; do
        printf '%s\n' "$f" > "$f"
    done
    mkdir 'Straße' 'fıles' FILES
    printf 'in Straße\n' > 'Straße/a.txt'
    printf 'in fıles\n' > 'fıles/b.txt'
    printf 'in FILES\n' > 'FILES/c.txt'
}
make_scratch
make_tree
ALL_FILES=$(host_files "$SCRATCH")

# TEXT padded with blanks to 12 columns, WIDTH being the columns it takes.
padw() { printf '%s%*s' "$1" $((12 - $2 > 0 ? 12 - $2 : 0)) ''; }

# The typed file-spec, the directory vrem names, and the host names of the
# files selected in it, in the order vrem and vlst give them (their DOS
# names' order); "!" for a name that two entries answer to, neither by its
# host name as it stands, which selects none.
TABLE=(
    'C:\file.txt|C:\|FILE.TXT'
    'C:\FILE.TXT|C:\|FILE.TXT'
    'C:\fıle.txt|C:\|fıle.txt'
    'C:\FıLE.TXT|C:\|fıle.txt'
    'C:\f?le.txt|C:\|FILE.TXT;fıle.txt'
    'C:\KISA.TXT|C:\|kisa.txt'
    'C:\KıSA.TXT|C:\|kısa.txt'
    'C:\Strasse.txt|C:\|!'
    'C:\STRAßE.TXT|C:\|!'
    'C:\straße.txt|C:\|straße.txt'
    'C:\stra?e.*|C:\|straße.txt'
    'C:\KELVIN.DAT|C:\|!'
    "C:\\${KELVIN}elvin.DAT|C:\\|!"
    "C:\\${KELVIN}elvin.dat|C:\\|${KELVIN}elvin.dat"
    "C:\\${KELVIN}ELVIN.*|C:\\|kelvin.dat;${KELVIN}elvin.dat"
    'C:\kelvin.dat|C:\|kelvin.dat'
    "C:\\café.txt|C:\\|$CAFE"
    "C:\\CAFÉ.*|C:\\|$CAFE"
    "C:\\caf?.txt|C:\\|$CAFE"
    'C:\STRASSE\*|C:\Straße|a.txt'
    'C:\FıLES\*|C:\fıles|b.txt'
    'C:\files\*|C:\FILES|c.txt'
)

for row in "${TABLE[@]}"; do
    IFS='|' read -r typed dir names <<<"$row"
    if [ "$names" = '!' ]; then
        refused_as_ambiguous "'$typed'" "$typed" "$typed" host_files "$SCRATCH"
        continue
    fi
    IFS=';' read -r -a selected <<<"$names"
    inside=$(printf '%s' "${dir#C:\\}" | tr '\\' '/')  # the directory's host path from the root
    said=$'\n'"Directory $dir"$'\n'
    listed=''
    gone=''
    for name in "${selected[@]}"; do
        width=${#name}
        [ "$name" = "$CAFE" ] && width=8   # the combining accent takes no column
        said+="     $(padw "$name" "$width")"$'\n'
        listed+="$name"$'\n'
        gone+="./${inside:+$inside/}$name"$'\n'
    done
    # A directory the delete empties goes with its files.
    said+=$'\n'"${#selected[@]} files, $([ "$dir" = 'C:\' ] && echo 0 || echo 1) directories deleted."$'\n'

    out=$("$VLST" "$typed" --long-names /nodirectories /nopause < /dev/null)
    check "'$typed': vlst runs" test $? = 0
    # The host name stands after the 12 columns of the DOS name and two blanks.
    check_same "'$typed': vlst lists these files" "${listed%$'\n'}" \
        "$(entry_lines <<<"$out" | cut -c15-)"
    expect "'$typed': vrem deletes and lists them" 0 "$said" \
        -- both "$VREM" "$typed" --long-names /list=all /verify=disabled
    check_same "'$typed': these files are gone, no other" "$(sort <<<"${gone%$'\n'}")" \
        "$(comm -23 <(printf '%s\n' "$ALL_FILES") <(host_files "$SCRATCH"))"
    make_tree
done

# ------------------------------------------------------------ invalid bytes
# The alias and the long-name column count the three invalid bytes of the
# encoded surrogate alike, one "_" each, in any locale, and a pattern takes
# each as one character.
printf 'x\n' > "$SCRATCH/$SURROGATE"
for locale in C.UTF-8 C; do
    out=$(LC_ALL=$locale "$VLST" 'C:\ab*' --long-names /nodirectories /nopause < /dev/null)
    check_same "$locale: the alias and the long name of ab.ED A0 80 b agree" 'abvh2j~1.___  ab.___b' \
        "$(entry_lines <<<"$out")"
done
out=$("$VLST" 'C:\ab.?b' --long-names /nodirectories /nopause < /dev/null)
check "'ab.?b' does not match three invalid bytes" grep -q '^    No files found\.$' <<<"$out"
expect "'ab.???b' deletes the file" 0 $'\nDirectory C:\\\n     ab.___b     \n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'C:\ab.???b' --long-names /list=all /verify=disabled
check "'ab.???b': the file is gone" test ! -e "$SCRATCH/$SURROGATE"

# ------------------------------------------------------------ the C locale
# One "_" a character outside ASCII, as in the alias: fıle.txt is f_le.txt,
# not f__le.txt; the decomposed café.txt is cafe_.txt (its accent is one
# character).
out=$(LC_ALL=C "$VLST" 'C:\*' --long-names /nodirectories /nopause < /dev/null)
check_same "C locale: one _ a character" "$(printf '%s\n' 'cafe_.txt' 'FILE.TXT' 'f_le.txt' 'kelvin.dat' \
    'kisa.txt' 'k_sa.txt' 'other.txt' 'stra_e.txt' 'STRASSE.TXT' '_elvin.dat')" \
    "$(entry_lines <<<"$out" | cut -c15-)"

finish
