# Helpers of the image listing tests, sourced after lib.sh with $WORK set:
# what mtools and vlst show of an image, as lines that can be compared.

# mdir -/ -a and mattrib -/ into lines "DIR|NAME|SIZE|DATE TIME|ATTRS",
# leaving out hidden and system entries and "." and "..", as vlst does.
mtools_view() {  # IMAGE
    mattrib -/ -i "$1" ::/ | awk '{
        flags = substr($0, 1, 10); path = $0; sub(/^[^:]*::/, "", path); a = ""
        if (index(flags, "A")) a = a "A"
        if (index(flags, "H")) a = a "H"
        if (index(flags, "R")) a = a "R"
        if (index(flags, "S")) a = a "S"
        print toupper(path) "\t" a }' > "$WORK/attrs"
    mdir -/ -a -i "$1" ::/ | awk -v attrs="$WORK/attrs" '
        BEGIN { while ((getline l < attrs) > 0) { split(l, p, "\t"); at[p[1]] = p[2] } }
        /^Directory for ::/ { dir = substr($0, 17); next }
        /^[^ ]/ && / [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] / {
            base = substr($0, 1, 8); ext = substr($0, 10, 3)
            sub(/ +$/, "", base); sub(/ +$/, "", ext)
            name = base (ext == "" ? "" : "." ext)
            if (name == "." || name == "..") next
            rest = substr($0, 14); n = split(rest, f, " ")
            # mattrib shows the long name where there is one (after the time).
            long = ""; for (i = 4; i <= n; i++) long = long (i > 4 ? " " : "") f[i]
            path = (dir == "/" ? "/" : dir "/") (long != "" ? long : name)
            a = at[toupper(path)]
            if (a ~ /[HS]/) next
            if (f[1] == "<DIR>") a = ""
            print dir "|" name "|" f[1] "|" f[2] " " f[3] "|" a
        }' | sort
}

# vlst /full into the same lines.
vlst_view() {  # LISTING
    awk 'BEGIN { split("JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC", m, " "); for (i = 1; i <= 12; i++) mon[m[i]] = sprintf("%02d", i) }
        /^Directory X:/ { dir = substr($0, 13); gsub(/\\/, "/", dir); if (dir == "") dir = "/"; if (substr(dir,1,1) != "/") dir = "/" dir; next }
        NF >= 4 && ($2 == "<DIR>" || $2 ~ /^[0-9,]+$/) && $0 !~ /^Total|^Grand/ {
            name = toupper($1); sub(/\.$/, "", name)
            if ($2 == "<DIR>") { size = "<DIR>"; d = $3; t = $4; a = "" }
            else {
                size = $2; gsub(/,/, "", size); d = $4; t = $5; a = ""
                for (i = 6; i <= NF; i++) a = a substr($i, 1, 1)
                n = split(a, c, ""); a = ""
                for (k = 1; k <= 4; k++) { L = substr("AHRS", k, 1); for (i = 1; i <= n; i++) if (c[i] == L) a = a L }
            }
            split(d, p, "-")
            print dir "|" name "|" size "|" p[3] "-" mon[p[2]] "-" sprintf("%02d", p[1]) " " t "|" a
        }' "$1" | sort
}

# vlst /full of IMAGE (mapped as X:) against what mtools shows of it: the
# run's status, at least MIN entries that mdir sees, and the same entries.
# The listing stays in $WORK/vlst.out.
listing_agrees_with_mtools() {  # LABEL IMAGE MIN
    DOSDRIVE_X="$2" "$VLST" 'X:\...' /full /nopause > "$WORK/vlst.out"
    check "$1: vlst runs" test $? -eq 0
    mtools_view "$2" > "$WORK/want"
    vlst_view "$WORK/vlst.out" > "$WORK/got"
    check "$1: mdir sees the entries" test "$(wc -l < "$WORK/want")" -ge "$3"
    if cmp -s "$WORK/want" "$WORK/got"; then
        PASSED=$((PASSED + 1))
    else
        FAILED=$((FAILED + 1)); echo "FAIL: $1: vlst entries differ from mdir/mattrib"
        diff "$WORK/want" "$WORK/got" | head -20
    fi
}
