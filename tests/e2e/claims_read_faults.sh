#!/bin/bash
# One read error at each read of the image a secure delete makes: on FAT12,
# FAT16 and FAT32 images made by mkfs.fat and mtools, \PRIV\XL.DAT and
# \KEEP\XL.DAT share one chain (PRIV's entry was pointed at KEEP's first
# cluster), and PRIV holds P1.TXT besides; DOCS and DOCS\OLD hold more
# files, so that the check of who else claims PRIV's clusters reads several
# directories. vrem 'C:\PRIV...' /secure=3 /verify=disabled runs once
# undisturbed (PRIV\XL.DAT is refused: "... shares clusters with
# C:\KEEP\XL.DAT: not overwritten", status 2), then once for every n from 1
# to the number of reads that run made, under strace with the n-th pread64
# of the image failing with EIO. Every time:
# - the failure is reported: standard error says more than that PRIV\XL.DAT
#   shares clusters with some entry (a read that fails and is taken for an
#   empty directory, or for an unknown claimant, is a failure said nowhere);
# - the status is 2, or 1 with the image unchanged (the failure hit the
#   start, before anything was done);
# - \KEEP\XL.DAT keeps its entry, its chain (FAT entries and bytes) and its
#   data, which mtools reads whole, and no F6h pass reached them.
# Sanitizer build: no.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/fat_entries.bash"
source "$HERE/claims_helpers.bash"
claims_scratch strace

# Sets KEEP_AT and PRIV_AT (the two XL.DAT entries).
shared_volume() {  # IMAGE TYPE
    local i k
    new_volume "$1" "$2"
    data xl.dat QXLQ 5000
    data p1.dat QP1Q 900
    data k2.dat QK2Q 800
    mmd -i "$1" ::PRIV ::KEEP ::DOCS ::DOCS/OLD
    mcopy -i "$1" p1.dat ::PRIV/P1.TXT
    mcopy -i "$1" xl.dat ::PRIV/PRIVXL.DAT
    mcopy -i "$1" xl.dat ::KEEP/KEEPXL.DAT
    mcopy -i "$1" k2.dat ::KEEP/K2.TXT
    for i in 1 2 3; do
        mcopy -i "$1" k2.dat "::DOCS/D$i.TXT"
        mcopy -i "$1" k2.dat "::DOCS/OLD/O$i.TXT"
    done
    PRIV_AT=$(fat "$1" find PRIVXL DAT) && KEEP_AT=$(fat "$1" find KEEPXL DAT) || exit 1
    read -r _ k _ < <(fat "$1" get "$KEEP_AT")
    fat "$1" cluster "$PRIV_AT" "$k"
    fat "$1" name "$PRIV_AT" XL DAT
    fat "$1" name "$KEEP_AT" XL DAT
}

# vrem under strace, tracing the reads of run.img (and failing the n-th
# with EIO when n is given); standard output in out.txt, standard error in
# err.txt, the trace in trace.txt.
traced_vrem() {  # [N]
    local inject=()
    [ -n "${1:-}" ] && inject=(-e "inject=pread64:error=EIO:when=$1")
    DOSDRIVE_C="$WORK/run.img" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        timeout 120 strace -o "$WORK/trace.txt" -P "$WORK/run.img" -e trace=pread64 "${inject[@]}" \
        "$VREM" 'C:\PRIV...' /secure=3 /verify=disabled > "$WORK/out.txt" 2> "$WORK/err.txt" < /dev/null
}

# What is wrong after a run with the n-th read failed (nothing printed when
# all is right); fails when something is.
judge_fault() {  # WHAT STATUS
    local what=$1 status=$2 bad=0 said
    said=$(grep -v -x -e '^C:\\PRIV\\XL\.DAT shares clusters with .*: not overwritten$' err.txt | grep -c .)
    if [ "$said" -eq 0 ]; then
        echo "    $what: the failure is not reported (status $status): $(tr '\n' '|' < err.txt)"; bad=1
    fi
    if [ "$status" -eq 1 ]; then
        cmp -s pristine.img run.img || { echo "    $what: status 1, but the image changed"; bad=1; }
    elif [ "$status" -ne 2 ]; then
        echo "    $what: status $status: $(tr '\n' '|' < err.txt)"; bad=1
    fi
    chain_untouched pristine.img run.img "$KEEP_AT" > /dev/null ||
        { echo "    $what: \\KEEP\\XL.DAT's entry or chain changed: $(tr '\n' '|' < err.txt)"; bad=1; }
    mtools_reads run.img ::/KEEP/XL.DAT xl.dat || { echo "    $what: mtools does not read \\KEEP\\XL.DAT whole"; bad=1; }
    return $bad
}

fault_tests() {  # TYPE
    local type=$1 label="FAT$1 \\PRIV\\XL.DAT and \\KEEP\\XL.DAT" n k status bad=0
    shared_volume pristine.img "$type"
    cp pristine.img run.img
    traced_vrem
    status=$?
    check "$label: undisturbed, PRIV\\XL.DAT is refused, status 2" test "$status" -eq 2
    same_text "$label: undisturbed, the refusal is said" <(printf '%s\n' \
        'C:\PRIV\XL.DAT shares clusters with C:\KEEP\XL.DAT: not overwritten') err.txt
    same_text "$label: undisturbed, P1.TXT is deleted" <(printf '\n1 files, 0 directories deleted.\n') out.txt
    check "$label: undisturbed, \\KEEP\\XL.DAT's entry and chain are as they were" \
        chain_untouched pristine.img run.img "$KEEP_AT"
    check "$label: undisturbed, P1.TXT's data are gone" image_lacks run.img 'QP1Q|'
    n=$(grep -c '^pread64(' trace.txt)
    check "$label: the run reads the image" test "$n" -gt 0
    for ((k = 1; k <= n; k++)); do
        cp pristine.img run.img
        traced_vrem "$k"
        status=$?
        grep -q 'pread64(.*= -1 EIO (Input/output error) (INJECTED)' trace.txt ||
            { echo "    read $k of $n: no read was failed"; bad=$((bad + 1)); continue; }
        judge_fault "read $k of $n" "$status" || bad=$((bad + 1))
    done
    check "$label: a failure at any of the $n reads is reported, and \\KEEP\\XL.DAT is kept ($bad runs wrong)" test "$bad" -eq 0
}

for type in 12 16 32; do
    fault_tests "$type"
done

finish
