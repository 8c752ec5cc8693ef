#!/bin/bash
# The build's include check (cmake/check_includes.cmake), run on a small
# tree of its own: an include of a folder the layer may not use, or a
# system header where none is allowed, stops it with a message naming the
# file and the header; includes within the allowed folders pass and leave
# the stamp the build waits for.
# Sanitizer build: no.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
CHECK="$HERE/../../cmake/check_includes.cmake"

make_scratch
mkdir -p "$SCRATCH/low" "$SCRATCH/high"
printf '#pragma once\n' > "$SCRATCH/low/low.h"
printf '#pragma once\n' > "$SCRATCH/high/high.h"

# run_check FOLDER ALLOWED SYSTEM_HEADERS: the check's status; its messages in $WORK_OUT.
run_check() {
    rm -f "$SCRATCH/stamp"
    cmake -DROOT="$SCRATCH" -DFOLDER="$1" -DALLOWED="$2" -DSYSTEM_HEADERS="$3" -DSTAMP="$SCRATCH/stamp" \
        -P "$CHECK" > "$SCRATCH/out" 2>&1
}

mkdir -p "$SCRATCH/mid"
printf '#include "low/low.h"\n#include "mid/own.h"\n#include <vector>\n' > "$SCRATCH/mid/own.cpp"
printf '#pragma once\n' > "$SCRATCH/mid/own.h"
run_check mid 'mid|low' OFF
check "includes of its own folder and a lower one pass" test $? -eq 0
check "a passing check leaves its stamp" test -f "$SCRATCH/stamp"

printf '#include "high/high.h"\n' > "$SCRATCH/mid/up.cpp"
run_check mid 'mid|low' OFF
check "an include of a higher layer fails" test $? -ne 0
check "the message names the file and the header" grep -q 'mid/up.cpp: includes "high/high.h"' "$SCRATCH/out"
check "a failing check leaves no stamp" test ! -f "$SCRATCH/stamp"
rm "$SCRATCH/mid/up.cpp"

printf '#include "low/deeper/x.h"\n' > "$SCRATCH/mid/deep.cpp"
run_check mid 'mid|low' OFF
check "a folder below an allowed one is not allowed with it" test $? -ne 0
rm "$SCRATCH/mid/deep.cpp"

printf '#include <unistd.h>\n' > "$SCRATCH/mid/sys.cpp"
run_check mid 'mid|low' OFF
check "a system header fails where none is allowed" test $? -ne 0
check "the message names the system header" grep -q 'mid/sys.cpp: includes <unistd.h>' "$SCRATCH/out"
run_check mid 'mid|low' ON
check "a system header passes where they are allowed" test $? -eq 0

finish
