#!/usr/bin/env bash
# Races 100 durable adds, each saved before the next one starts, done four
# ways side by side:
#   session      the built program adding 100 records through a pipe, as
#                bench/session.sh times it;
#   rollback     the sqlite3 shell doing the same 100 INSERTs, one
#                transaction each, synchronous=FULL, in its default
#                rollback-journal mode;
#   wal          the same in WAL mode (one flush a commit, where a file with
#                no header needs two: the bound to approach, not to beat);
#   floor        bench/save_floor: only what any crash-safe replace of the
#                student file must do, 100 times.
# The runs are interleaved (each round runs all four, in an order that turns
# from round to round), each from an empty folder, and the script prints the
# medians and the ratios of the session to each peer.
#
# Builds nothing. Usage, from anywhere:
#
#   bench/durable_adds.sh [PROGRAM [FLOOR]]   defaults: build/studentdb, build/bench/save_floor
#   ROUNDS=21 bench/durable_adds.sh
#   BEFORE=old/build/studentdb bench/durable_adds.sh   also races another build
#                                                       of the program, as "before"
#
# Everything goes to a temporary folder, removed at the end; TMPDIR picks
# where it is made, and so the file system measured.
set -euo pipefail

readonly script=durable_adds.sh
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/session_parts.sh"
program=$(executable_path "${1:-$root/build/studentdb}")
floor=$(executable_path "${2:-$root/build/bench/save_floor}")
before=
[[ -n ${BEFORE:-} ]] && before=$(executable_path "$BEFORE")
readonly root program floor before
readonly rounds=${ROUNDS:-11}
readonly records=100
readonly record_size=132

[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive number"
command -v sqlite3 >/dev/null ||
    die "the sqlite3 shell is needed as a peer and is missing (Debian: apt-get install sqlite3)"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/studentdb_durable.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
trap 'exit 130' INT TERM

session_input "$records" >"$tmp/session.in"
{
    echo 'PRAGMA synchronous=FULL;'
    for ((i = 1; i <= records; i++)); do
        mapfile -t fields < <(record_fields "$i")
        printf "INSERT INTO students VALUES('%s', %d, '%s');\n" "${fields[@]}"
    done
} >"$tmp/inserts.sql"

fresh() {
    rm -rf -- "$tmp/run"
    mkdir -- "$tmp/run"
}

# The database and its table are made before the clock starts, so the peer
# is timed on exactly its 100 INSERTs; the journal mode stays in the file.
sqlite_setup() {
    sqlite3 "$tmp/run/students.db" "PRAGMA journal_mode=$1;" \
        'CREATE TABLE students(name TEXT, age INTEGER, dept TEXT);' >/dev/null
}

# Each runner does its untimed set-up, then prints the microseconds of the
# timed part; a run that fails or saves less than it should stops the script.
run_session() {
    local start end size
    start=$(now_us)
    cat -- "$tmp/session.in" | XDG_DATA_HOME=$tmp/run "$1" >/dev/null ||
        die "the program failed (status $?)"
    end=$(now_us)
    size=$(stat -c %s "$tmp/run/studentdb/students.bin" 2>/dev/null) || die "the session saved no file"
    ((size == records * record_size)) || die "the session's file holds $size bytes"
    echo $((end - start))
}

run_sqlite() {
    local start end count
    sqlite_setup "$1"
    start=$(now_us)
    cat -- "$tmp/inserts.sql" | sqlite3 -bail "$tmp/run/students.db" >/dev/null ||
        die "sqlite3 failed (status $?)"
    end=$(now_us)
    count=$(sqlite3 "$tmp/run/students.db" 'SELECT count(*) FROM students;')
    ((count == records)) || die "sqlite3 ($1) holds $count rows"
    echo $((end - start))
}

run_floor() {
    local start end size
    start=$(now_us)
    "$floor" "$tmp/run" "$records" || die "save_floor failed (status $?)"
    end=$(now_us)
    size=$(stat -c %s "$tmp/run/students.bin")
    ((size == records * record_size)) || die "save_floor's file holds $size bytes"
    echo $((end - start))
}

peers=(session rollback wal floor)
[[ -n $before ]] && peers+=(before)
readonly peers
run_peer() {
    fresh
    case $1 in
    session) run_session "$program" ;;
    before) run_session "$before" ;;
    rollback) run_sqlite DELETE ;;
    wal) run_sqlite WAL ;;
    floor) run_floor ;;
    esac
}

describe_machine "$tmp"
echo "program:     $program"
[[ -n $before ]] && echo "before:      $before"
echo "sqlite3:     $(sqlite3 -version | cut -d' ' -f1)"
echo "each run:    $records durable adds; $rounds rounds, interleaved"
echo

declare -A times
for ((round = 0; round < rounds; round++)); do
    for ((k = 0; k < ${#peers[@]}; k++)); do
        peer=${peers[(k + round) % ${#peers[@]}]}
        times[$peer]+="$(run_peer "$peer") "
    done
done

declare -A medians
printf '%-9s %10s   %s\n' peer "median ms" "each round (ms)"
for peer in "${peers[@]}"; do
    read -r -a each <<<"${times[$peer]}"
    medians[$peer]=$(median "${each[@]}")
    printf '%-9s %10s  ' "$peer" "$(ms "${medians[$peer]}")"
    for t in "${each[@]}"; do printf ' %s' "$(ms "$t")"; done
    echo
done
echo

# $1 / $2, with two decimals, and whether it meets the goal $3.
ratio() {
    awk -v a="${medians[$1]}" -v b="${medians[$2]}" -v goal="$3" -v top="$1" -v name="$2" 'BEGIN {
        r = a / b
        if (goal == "")
            printf "%-7s / %-9s %5.2f  (reported)\n", top, name, r
        else
            printf "%-7s / %-9s %5.2f  (goal <= %s: %s)\n", top, name, r, goal, r <= goal + 0 ? "met" : "MISSED"
    }'
}
ratio session rollback 0.5
ratio session floor 1.25
ratio session wal ""
if [[ -n $before ]]; then
    ratio before rollback ""
    ratio before floor ""
    ratio before wal ""
    ratio session before ""
fi
