# Completion of vrem, vlst and topicin: Command Modifiers and their values
# after "=", options in Unix form, drive letters from the DOSDRIVE_<L>
# variables, and file-specs in the DOS form the tools take ('C:\DIR\'),
# with the names a listing by vlst shows (8.3 names and aliases, on host
# drives and images alike). Each tool's file holds this engine and that
# tool's words; whichever file bash loads last defines it again.

# Reads the shell words of LINE (the command line up to the cursor) and
# sets, in the caller's locals:
#   raw     the last word as typed, quotes and backslashes kept ("" after a blank)
#   value   that word as the tool will get it
#   open    the quote still open at the cursor (' or "), or ""
#   words   the words before it as the tool gets them, the command first
_vtools_scan() {
    local line=$1 i c n=${#1}
    raw= value= open= words=()
    local in_word=0
    for ((i = 0; i < n; i++)); do
        c=${line:i:1}
        if [[ $open == "'" ]]; then
            raw+=$c
            if [[ $c == "'" ]]; then open=; else value+=$c; fi
        elif [[ $open == '"' ]]; then
            raw+=$c
            if [[ $c == '"' ]]; then
                open=
            elif [[ $c == '\' ]] && ((i + 1 < n)) && [[ ${line:i+1:1} == [\$\`\"\\] ]]; then
                ((i++))
                raw+=${line:i:1}
                value+=${line:i:1}
            else
                value+=$c
            fi
        elif [[ $c == [[:blank:]] || $c == [\;\&\|\<\>\(\)] || $c == $'\n' ]]; then
            ((in_word)) && words+=("$value")
            in_word=0 raw= value=
        else
            in_word=1
            raw+=$c
            if [[ $c == "'" || $c == '"' ]]; then
                open=$c
            elif [[ $c == '\' ]]; then
                # A backslash quotes the next character; at the cursor it
                # stands for itself (the DOS path separator being typed).
                if ((i + 1 < n)); then
                    ((i++))
                    raw+=${line:i:1}
                fi
                value+=${line:i:1}
            else
                value+=$c
            fi
        fi
    done
}

# TEXT with every character but letters, digits and _./:=,+@%- quoted by
# a backslash, in REPLY.
_vtools_escaped() {
    local LC_ALL=C
    local text=$1 i c
    REPLY=
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        if [[ $c == [A-Za-z0-9_./:=,+@%-] ]]; then REPLY+=$c; else REPLY+=\\$c; fi
    done
}

# TEXT in single quotes from its first character that needs quoting on
# (all of it with WHOLE set), in REPLY.
_vtools_single_quoted() {
    local LC_ALL=C
    local text=$1 whole=$2 i=0
    if [[ -z $whole ]]; then
        while ((i < ${#text})) && [[ ${text:i:1} == [A-Za-z0-9_./:=,+@%-] ]]; do ((i++)); done
    fi
    REPLY=${text:0:i}
    if ((i < ${#text})); then
        local quote="'\\''"
        text=${text:i}
        REPLY+="'${text//\'/$quote}'"
    fi
}

# TEXT with a-z in capitals (other bytes as they are), in REPLY.
_vtools_upper() {
    local LC_ALL=C
    REPLY=${1^^}
}

# Whether TEXT begins with PREFIX, A-Z and a-z alike (as the tools match).
_vtools_begins() {
    local LC_ALL=C
    [[ ${1,,} == "${2,,}"* ]]
}

# Adds to COMPREPLY each CANDIDATE (the word as the tool is to get it) as
# the text that replaces CUR, the part of the word readline completes: in
# an open quote the text after it as it stands, else the word quoted as
# the user quotes it (single quotes when the word has one, backslashes
# otherwise) less what comes before CUR.
_vtools_reply() {
    local cur=$1 candidate prefix text last=
    shift
    if [[ -n $open ]]; then
        [[ $value == *"$cur" ]] || return 0
        prefix=${value%"$cur"}
    else
        [[ $raw == *"$cur" ]] || return 0
        prefix=${raw%"$cur"}
    fi
    for candidate; do
        if [[ -n $open ]]; then
            [[ $candidate == "$prefix"* ]] || continue
            text=${candidate#"$prefix"}
            if [[ $open == '"' ]]; then
                text=${text//\\/\\\\} text=${text//\"/\\\"} text=${text//\$/\\\$} text=${text//\`/\\\`}
            fi
        else
            if [[ $raw == *\'* ]]; then
                [[ $raw == \'* ]] && _vtools_single_quoted "$candidate" whole || _vtools_single_quoted "$candidate"
            else
                _vtools_escaped "$candidate"
            fi
            [[ $REPLY == "$prefix"* ]] || continue
            text=${REPLY#"$prefix"}
        fi
        COMPREPLY+=("$text")
        last=$candidate
    done
    # A directory or a modifier waiting for its value goes on without a blank.
    if ((${#COMPREPLY[@]} == 1)) && [[ $last == *[\\=] ]]; then
        compopt -o nospace 2> /dev/null
    fi
    return 0
}

# The vlst next to the tool completed when it was typed with a path, else
# the one on PATH, in REPLY.
_vtools_lister() {
    REPLY=vlst
    local command=$1
    if [[ $command == */* && -x ${command%/*}/vlst ]]; then REPLY=${command%/*}/vlst; fi
}

# Adds to candidates the drives and the names of a directory that complete
# VALUE, a file-spec being typed (directories only with DIRECTORIES set):
# "X:\" for each drive letter (C and every DOSDRIVE_<L> set), and the
# entries a listing of the directory shows, directories ending in "\".
_vtools_file_specs() {
    local value=$1 directories=$2 lister=$3 dir name variable letter entry size rest
    if [[ $value == *\\* ]]; then
        dir=${value%\\*}\\ name=${value##*\\}
    elif [[ $value == [A-Za-z]:* ]]; then
        dir=${value:0:2} name=${value:2}
    else
        dir= name=$value
        local letters=C
        for variable in $(compgen -e DOSDRIVE_); do
            letter=${variable#DOSDRIVE_}
            [[ $letter == [A-Z] && $letter != C ]] && letters+=$letter
        done
        local i
        for ((i = 0; i < ${#letters}; i++)); do
            letter=${letters:i:1}
            _vtools_begins "$letter:\\" "$value" && candidates+=("$letter:\\")
        done
    fi
    while read -r entry size rest; do
        [[ -n $entry && ($size == '<DIR>' || $size == [0-9]*) ]] || continue
        entry=${entry%.}
        [[ -n $entry && $entry != . ]] || continue
        [[ -n $directories && $size != '<DIR>' ]] && continue
        _vtools_upper "$entry"
        entry=$REPLY
        _vtools_begins "$entry" "$name" || continue
        [[ $size == '<DIR>' ]] && entry+=\\
        candidates+=("$dir$entry")
    done < <("$lister" "$dir*.*" /size /nopause /noheading /nofoot 2> /dev/null < /dev/null)
}

# Adds to candidates the modifiers that complete PIECE (a word from "/" or
# "-" on), each after HEAD (what is written before it in the same word):
# with "=" for those that take a value, also without it when the value is
# optional; after "=", the keywords of the modifier PIECE abbreviates.
_vtools_modifiers() {
    local head=$1 piece=$2 i m
    if [[ $piece == *=* ]]; then
        local name=${piece%%=*} typed=${piece#*=} found=-1 count=0
        for i in "${!modifiers[@]}"; do
            m=${modifiers[i]}
            if _vtools_begins "$m" "$name"; then
                found=$i
                ((count++))
                [[ ${m,,} == "${name,,}" ]] && { count=1; break; }
            fi
        done
        ((count == 1)) || return 0
        for m in ${values[found]}; do
            _vtools_begins "$m" "$typed" && candidates+=("$head$name=$m")
        done
        return 0
    fi
    for i in "${!modifiers[@]}"; do
        m=${modifiers[i]}
        _vtools_begins "$m" "$piece" || continue
        case ${forms[i]} in
        '=?') candidates+=("$head$m" "$head$m=") ;;
        '=') candidates+=("$head$m=") ;;
        *) candidates+=("$head$m") ;;
        esac
    done
    [[ $piece == -* ]] || return 0
    for m in "${options[@]}"; do
        _vtools_begins "$m" "$piece" && candidates+=("$head$m")
    done
    return 0
}

# The completion of TOOL's word CUR (bash's second argument).
_vtools_complete() {
    local tool=$1 cur=$2
    local modifiers=() forms=() values=() options=() arguments=() against_file_spec=0
    "_vtools_words_$tool"
    local raw value open words
    _vtools_scan "${COMP_LINE:0:COMP_POINT}"
    COMPREPLY=()
    local candidates=()
    if [[ $value == [-/]* ]]; then
        # Modifiers written against each other: the last one is completed.
        if [[ $value == /*/* ]]; then
            _vtools_modifiers "${value%/*}" "/${value##*/}"
        else
            _vtools_modifiers "" "$value"
        fi
    elif [[ $value == */* ]]; then
        ((against_file_spec)) && _vtools_modifiers "${value%/*}" "/${value##*/}"
    else
        # Which argument this is: the words before it that are no modifiers.
        local word n=0 kind
        for word in "${words[@]:1}"; do
            [[ $word == [-/]* ]] || ((n++))
        done
        ((n < ${#arguments[@]})) || n=$((${#arguments[@]} - 1))
        kind=${arguments[n]}
        local REPLY
        _vtools_lister "${words[0]}"
        _vtools_file_specs "$value" "$([[ $kind == directory ]] && echo 1)" "$REPLY"
    fi
    _vtools_reply "$cur" "${candidates[@]}"
}
