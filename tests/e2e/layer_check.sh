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

# run_check FOLDER ALLOWED SYSTEM_HEADERS [PUBLIC]: the check's status; its messages in $SCRATCH/out.
run_check() {
    rm -f "$SCRATCH/stamp"
    cmake -DROOT="$SCRATCH" -DFOLDER="$1" -DALLOWED="$2" -DPUBLIC="${4:-}" -DSYSTEM_HEADERS="$3" \
        -DSTAMP="$SCRATCH/stamp" -P "$CHECK" > "$SCRATCH/out" 2>&1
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

# A tool's boundary: the public headers of a lower layer, none of its others.
mkdir -p "$SCRATCH/tool" "$SCRATCH/dos/fat"
printf '#pragma once\n' > "$SCRATCH/dos/dos.h"
printf '#pragma once\n' > "$SCRATCH/dos/fat/volume.h"
printf '#include "dos/dos.h"\n' > "$SCRATCH/tool/main.cpp"
run_check tool 'tool' OFF 'dos/dos.h|dos/shown_paths.h'
check "a public header of the DOS layer passes" test $? -eq 0
printf '#include "dos/fat/volume.h"\n' > "$SCRATCH/tool/inside.cpp"
run_check tool 'tool' OFF 'dos/dos.h|dos/shown_paths.h'
check "any other header of the DOS layer fails" test $? -ne 0
check "the message names it" grep -q 'tool/inside.cpp: includes "dos/fat/volume.h"' "$SCRATCH/out"
# The real tree: the toolkit and the tools include no header of dos/ but
# the public ones (the build would have stopped otherwise; this says which).
REPO=$(cd "$HERE/../.." && pwd)
public=$(sed -n '/^set(DOS_PUBLIC_HEADERS/,/)/p' "$REPO/CMakeLists.txt" | grep -o 'dos/[a-z_/]*\.h' | sort)
used=$(cd "$REPO" && grep -rhoE '#include "dos/[^"]+"' toolkit vrem vlst topicin completion | sed 's/#include "//;s/"//' | sort -u)
check "the toolkit and the tools include only the public headers" test -z "$(comm -13 <(echo "$public") <(echo "$used"))"

finish
