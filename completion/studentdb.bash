# bash completion for studentdb: its options, the subcommands export and
# import, the values of --format, --delimiter and --encoding, and file names
# where a file is taken. It needs nothing from the bash-completion package, so it also
# works when sourced on its own.

# The character sets iconv knows, one a line. glibc lists one a line with a
# trailing "//" into a pipe; other lists put several on a line with commas.
_studentdb_charsets() {
    iconv -l 2>/dev/null | tr ',' '\n' | sed -n 's/^ *//; s,//*$,,; /./p'
}

# The values for option `$1` that begin with `$2`, into COMPREPLY.
_studentdb_values() {
    local option=$1 cur=$2
    case $option in
        -f | --file)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
        -e | --encoding)
            mapfile -t COMPREPLY < <(compgen -W "$(_studentdb_charsets)" -- "$cur")
            ;;
        --format)
            mapfile -t COMPREPLY < <(compgen -W 'csv json' -- "$cur")
            ;;
        --delimiter)
            # Offered quoted, so that the shell does not end the command at
            # the semicolon.
            local separator
            for separator in , "';'" tab; do
                [[ $separator == "$cur"* ]] && COMPREPLY+=("$separator")
            done
            ;;
    esac
}

_studentdb() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # With "=" in COMP_WORDBREAKS (bash's default), --file=PA comes as the
    # words "--file", "=" and "PA"; without it, as one word.
    if [ "$cur" = = ] && [[ $prev == --* ]]; then
        _studentdb_values "$prev" ""
        return
    fi
    if [ "$prev" = = ] && [ "$COMP_CWORD" -gt 1 ]; then
        _studentdb_values "${COMP_WORDS[COMP_CWORD - 2]}" "$cur"
        return
    fi
    if [[ $cur == --*=* ]]; then
        _studentdb_values "${cur%%=*}" "${cur#*=}"
        local i
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]="${cur%%=*}=${COMPREPLY[i]}"; done
        return
    fi
    case $prev in
        -f | --file | -e | --encoding | --format | --delimiter)
            _studentdb_values "$prev" "$cur"
            return
            ;;
    esac

    # The subcommand and how many operands follow it, skipping options and
    # the values of those that take one.
    local command="" operands=0 i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -f | --file | -e | --encoding | --format | --delimiter)
                # The value, given as the next word or after an "=".
                [ "${COMP_WORDS[i + 1]-}" = = ] && ((i++))
                ((i++))
                ;;
            -*) ;;
            *)
                if [ -z "$command" ]; then
                    command=$word
                else
                    ((operands++))
                fi
                ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options='-f --file -e --encoding -h --help -V --version'
        case $command in
            export) options="$options --format --delimiter --bom" ;;
            import) options="$options --replace" ;;
            '') options="$options --format --delimiter --bom --replace" ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    case $command in
        '')
            mapfile -t COMPREPLY < <(compgen -W 'export import' -- "$cur")
            ;;
        import)
            if [ "$operands" = 0 ]; then
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            fi
            ;;
    esac
}

complete -F _studentdb studentdb
