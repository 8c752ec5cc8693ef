# Helpers of the vlst end-to-end scripts (sourced after lib.sh).

# "1234567" -> "1,234,567"
group() {
    local n=$1 s=""
    while [ ${#n} -gt 3 ]; do s=",${n: -3}$s"; n=${n:0:${#n}-3}; done
    printf '%s' "$n$s"
}
# Bytes taken by a file of size $1 in whole clusters: what the host file
# system allocates to a file written in full (not sparse), as du counts it.
alloc() { echo $(( ($1 + CLUSTER - 1) / CLUSTER * CLUSTER )); }
# Writes files of $1 bytes, every byte written (no hole), so that the host
# allocates them in whole blocks.
filled() { local size=$1 f; shift; for f in "$@"; do head -c "$size" /dev/zero > "$f"; done; }
# The bytes du counts for the files given (a sparse file takes less than
# its size).
du_bytes() { du -B1 -c "$@" | tail -1 | cut -f1; }
# A byte count in its 11-character listing field.
fld() { printf '%11s' "$(group "$1")"; }
# A name in its 12-character column.
nm() { printf '%-12s' "$1"; }

# Runs vlst with no input and prints its output with the free-byte figure of
# the closing line replaced by FREE (the host disk changes under the test).
vlst_nf() {
    local out
    out=$("$VLST" "$@" < /dev/null; printf 'x%d' $?)
    local status=${out##*x}
    out=${out%x*}
    printf '%s' "$out" | sed -E 's/^[0-9][0-9,]* bytes free out of /FREE bytes free out of /'
    return "$status"
}

# A fresh scratch drive C:, with its cluster size and the closing line.
new_drive() {
    make_scratch
    CLUSTER=$(stat -f -c %S "$SCRATCH")
    TOTAL=$(( $(stat -f -c %b "$SCRATCH") * CLUSTER ))
    FOOT="FREE bytes free out of $(group "$TOTAL") bytes total."$'\n'
}
