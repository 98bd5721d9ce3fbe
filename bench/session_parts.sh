# shellcheck shell=bash
# Pieces shared by the scripts in bench/ that time a session of the built
# program. Source it; it defines functions only. The sourcing script sets
# `script` to its own name first, for the messages.

die() {
    echo "${script:-bench}: $*" >&2
    exit 1
}

# Prints the real path of the executable program $1, or stops the script.
executable_path() {
    local path
    path=$(realpath -e -- "$1" 2>/dev/null) || die "$1 does not exist (build the program first)"
    [[ -f $path && -x $path ]] || die "$path is not an executable program"
    printf '%s\n' "$path"
}

# The fields of record $1 of a session, one a line: a name, an age and a
# department. Every peer that the session is raced against stores the same.
record_fields() {
    printf 'Student%03d\n%d\nDept%d\n' "$1" $((18 + $1 % 10)) $(($1 % 7))
}

# Writes to standard output the answers of a session that adds $1 records,
# one answer a line: choice 1 opens the add screen; every record is its
# fields, then y to add another (n after the last); choice 5 ends it.
session_input() {
    local count=$1 i
    echo 1
    for ((i = 1; i <= count; i++)); do
        record_fields "$i"
        if ((i < count)); then echo y; else echo n; fi
    done
    echo 5
}

# Prints the median of its arguments (whole numbers).
median() {
    local sorted n
    mapfile -t sorted < <(printf '%s\n' "$@" | sort -n)
    n=${#sorted[@]}
    if ((n % 2)); then
        echo "${sorted[n / 2]}"
    else
        echo $(((sorted[n / 2 - 1] + sorted[n / 2]) / 2))
    fi
}

# Microseconds as milliseconds with three decimals.
ms() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# Microseconds since some fixed moment.
now_us() {
    local ns
    ns=$(date +%s%N)
    echo $((ns / 1000))
}

# The machine and the folder $1, as the figures should be quoted with them.
describe_machine() {
    echo "machine:     $(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, Linux $(uname -r)"
    local fs
    fs=$(findmnt -n -o FSTYPE,SOURCE -T "$1" 2>/dev/null | awk '{ print $1 " on " $2 }') || true
    echo "temp folder: $1 (${fs:-$(stat -f -c %T "$1")})"
}
