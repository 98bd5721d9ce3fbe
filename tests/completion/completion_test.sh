#!/bin/bash
# The bash completion, asked as bash asks it: COMP_WORDS and COMP_CWORD set
# for a command line, the completion function called, COMPREPLY compared.
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
# shellcheck source=SCRIPTDIR/../../completion/studentdb.bash
source "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch alpha.csv beta.bin
mkdir cdir

failures=0
# expect WANT WORD...: completing the last WORD of "studentdb WORD..." gives
# the words of WANT, in any order.
expect() {
    local want=$1
    shift
    COMP_WORDS=(studentdb "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _studentdb
    local got wanted
    read -ra wanted <<<"$want"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    want=$(printf '%s\n' "${wanted[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
    if [ "$got" != "$want" ]; then
        echo "studentdb $*: got '$got', want '$want'"
        failures=$((failures + 1))
    fi
}

files='alpha.csv beta.bin cdir'
# want                       the command line, the word completed last
expect 'export import'       ''
expect 'export'              ex
expect 'export import'       --file x.bin ''
expect 'export import'       --file = x.bin ''
expect 'export import'       -e CP437 ''
expect 'csv json'            --format ''
expect 'csv json'            export --format =
expect 'json'                export --format = j
expect '--format=csv'        export --format=c
expect "$files"              --file ''
expect 'alpha.csv'           -f al
expect 'beta.bin'            --file = b
expect '--file=beta.bin'     --file=b
expect "$files"              import ''
expect "$files"              --replace import ''
expect 'alpha.csv'           import --file x.bin a
expect ''                    import alpha.csv ''
expect ''                    export ''
expect '--file --format'     export --f
expect '--bom'               export --b
expect ''                    import --b
expect ", ';' tab"           export --delimiter ''
expect 'tab'                 --delimiter t
expect "';'"                 export --delimiter = "'"
expect '--delimiter=tab'     export --delimiter=t
expect 'export import'       --delimiter tab ''
expect 'export import'       --delimiter = tab --bom ''
expect '--replace'           import --r
expect ''                    export --r
expect '--help'              --he
expect '-V'                  import alpha.csv -V
expect '-e --encoding -f --file -h --help -V --version --format --delimiter --bom --replace' -
expect '--version'           --v

# The character sets are iconv's own; where its list lacks CP437 there is
# nothing to compare with.
if iconv -l 2>/dev/null | grep -qx 'CP437//'; then
    expect 'CP437'           --encoding CP43
    expect '--encoding=CP437' --encoding=CP43
    expect 'CP437'           -e = CP43
else
    echo "iconv lists no CP437 here: the character set cases are skipped"
fi

[ "$failures" = 0 ] || { echo "$failures completion cases failed"; exit 1; }
echo "every completion case passed"
