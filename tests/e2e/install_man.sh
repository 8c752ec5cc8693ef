#!/usr/bin/env bash
# cmake --install puts the three programs in bin/, a manual page for each
# in share/man/man1/, their bash completions in
# share/bash-completion/completions/ and the README, copyright and changelog
# in share/doc/vtools/. The pages pass mandoc's lint (the only messages
# allowed are about a referenced page that the system's manual database does
# not hold, and the style note on a footer that names the package), give the
# project's version as --version prints it and in their footer, and
# describe every Command Modifier that the tool's help knows.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
if ! command -v mandoc >/dev/null; then
    echo "mandoc is not installed"
    exit $SKIP
fi
make_scratch
PREFIX="$SCRATCH/prefix"

cmake --install "$BUILD_DIR" --prefix "$PREFIX" > "$SCRATCH/install.log" 2>&1
check "cmake --install succeeds" test $? = 0
check "three programs in bin/" test "$(cd "$PREFIX/bin" && ls | tr '\n' ' ')" = "topicin vlst vrem "
for tool in vlst vrem topicin; do
    check "bin/$tool is executable" test -x "$PREFIX/bin/$tool"
done
check "three pages in share/man/man1/" \
    test "$(cd "$PREFIX/share/man/man1" && ls | tr '\n' ' ')" = "topicin.1 vlst.1 vrem.1 "
check "the installed vlst runs" test "$("$PREFIX/bin/vlst" --version)" = "$("$VLST" --version)"
check "three completions in share/bash-completion/completions/" \
    test "$(cd "$PREFIX/share/bash-completion/completions" && ls | tr '\n' ' ')" = "topicin vlst vrem "
check "README, copyright and changelog in share/doc/vtools/" \
    test "$(cd "$PREFIX/share/doc/vtools" && ls | tr '\n' ' ')" = "README.md changelog copyright "
VERSION=$(sed -n 's/^project(vtools VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
check "the changelog's entry is the project's version" \
    grep -q "^vtools ($VERSION) " "$PREFIX/share/doc/vtools/changelog"

for tool in vlst vrem topicin; do
    page="$PREFIX/share/man/man1/$tool.1"
    # mandoc's style (NetBSD's) would leave .Os empty; the footer carries
    # the package and its version on purpose.
    messages=$(mandoc -T lint "$page" 2>&1 | grep -v -e 'referenced manual not found' -e 'outdated mandoc.db' \
        -e 'STYLE: operating system explicitly specified: Os vtools')
    check "$tool.1 passes mandoc -T lint" test -z "$messages"
    [ -n "$messages" ] && echo "$messages"
    text=$(mandoc -T ascii "$page" | col -b)
    for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT 'EXIT STATUS' EXAMPLES; do
        check "$tool.1 has $section" grep -qx "$section" <<<"$text"
    done
    check "$tool.1 names --help and --version" bash -c 'grep -q -- "--help" <<<"$1" && grep -q -- "--version" <<<"$1"' _ "$text"
    check "$tool.1 names DOSDRIVE_L" grep -q 'DOSDRIVE_L' <<<"$text"
    # The footer (.Os) names the package and its version, on both sides.
    check "$tool.1's footer is vtools $VERSION" \
        bash -c 'tail -n 1 <<<"$1" | grep -qE "^vtools $2[[:space:]]+[A-Z][a-z]+ [0-9]+, [0-9]{4}[[:space:]]+vtools $2\$"' _ "$text" "$VERSION"
    # The page shows the line --version prints, with the project's version.
    check "$tool.1 gives the version --version prints" \
        grep -qF "$("$BUILD_DIR/$tool" --version)" <<<"$(tr -s ' \n' '  ' <<<"$text")"
done

# Every modifier of vlst and vrem: the help's list of modifiers, and the
# opposites that -ALL shows, each in the page.
modifiers() { "$1" -ALL /nopause < /dev/null | grep -o '^/[a-z?]*' | sort -u; }
for tool in vlst vrem; do
    text=$(mandoc -T ascii "$PREFIX/share/man/man1/$tool.1" | col -b)
    missing=""
    for m in $(modifiers "$BUILD_DIR/$tool"); do
        grep -qF -- "$m" <<<"$text" || missing+=" $m"
    done
    check "$tool.1 describes every modifier (missing:$missing)" test -z "$missing"
    check "$tool.1 gives exit statuses 0, 1 and 2" \
        bash -c 'sed -n "/^EXIT STATUS/,/^EXAMPLES/p" <<<"$1" | grep -cE "^ +[012][[:space:]]" | grep -qx 3' _ "$text"
done
finish
