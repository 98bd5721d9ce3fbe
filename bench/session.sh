#!/usr/bin/env bash
# Times a scripted session of the built program (100 records added, one after
# the other, with the answers coming through a pipe) and counts with strace
# the write() calls it makes, in total and for every wait for input. A screen
# should reach the terminal in one write, so the goal is one write to the
# output per wait for input.
#
# Builds nothing. Usage, from anywhere:
#
#   bench/session.sh [PROGRAM]        PROGRAM defaults to build/studentdb
#   RUNS=9 bench/session.sh build-bench/studentdb
#
# Everything the program saves goes to a temporary folder (XDG_DATA_HOME),
# removed at the end; TMPDIR picks where that folder is made.
set -euo pipefail

readonly script=session.sh
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/session_parts.sh"
program=$(executable_path "${1:-$root/build/studentdb}")
readonly root program
readonly runs=${RUNS:-5}
readonly records=100
readonly record_size=132

[[ $runs =~ ^[1-9][0-9]*$ ]] || die "RUNS must be a positive number"
command -v strace >/dev/null || die "strace is needed to count the writes"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/studentdb_session.XXXXXX")
strace_pid=
cleanup() {
    exec 3>&- 2>/dev/null || true
    if [[ -n $strace_pid ]] && kill -0 "$strace_pid" 2>/dev/null; then
        kill "$strace_pid" 2>/dev/null || true
        wait "$strace_pid" 2>/dev/null || true
    fi
    rm -rf -- "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The session: one answer a line, and beside it the screen that waits for it.
session_input "$records" >"$tmp/input"
{
    echo "main menu"
    for ((i = 1; i <= records; i++)); do
        printf '%s\n' "add form: name" "add form: age" "add form: department" "add another (Y/N)"
    done
    echo "main menu"
} >"$tmp/screens"
readonly waits=$(wc -l <"$tmp/input")

# Each run starts from an empty data folder and must leave all the records.
check_saved() {
    local file=$tmp/data/studentdb/students.bin size
    [[ -f $file ]] || die "the session saved no student file"
    size=$(stat -c %s "$file")
    ((size == records * record_size)) ||
        die "the student file holds $size bytes, not $((records * record_size))"
}

fresh_data() {
    rm -rf -- "$tmp/data"
    mkdir -- "$tmp/data"
}

echo "program:     $program"
describe_machine "$tmp"
echo "session:     $records adds, $waits answers through a pipe"
echo

### timing ###

times=()
for ((run = 1; run <= runs; run++)); do
    fresh_data
    start=$(now_us)
    cat -- "$tmp/input" | XDG_DATA_HOME=$tmp/data "$program" >"$tmp/screen.out" ||
        die "the program failed (status $?)"
    end=$(now_us)
    check_saved
    times+=($((end - start)))
done

median=$(median "${times[@]}")
printf 'time (ms), %d runs:' "$runs"
for t in "${times[@]}"; do printf ' %s' "$(ms "$t")"; done
printf '\nmedian:      %s ms for the session, %s ms per added record\n\n' \
    "$(ms "$median")" "$(ms $((median / records)))"

### counting ###

# Under strace the answers are fed one at a time: the next line goes into
# the pipe only once the program has taken the last one and blocks reading
# fd 0 again. So every wait for input is exactly one read(0), and the writes
# between two reads are what one screen cost.
fresh_data
mkfifo "$tmp/in"
XDG_DATA_HOME=$tmp/data strace -f -qq -e trace=read,write,ioctl -o "$tmp/trace" \
    "$program" <"$tmp/in" >"$tmp/screen.out" &
strace_pid=$!
exec 3>"$tmp/in"

# The program is the child of strace that runs the program's file: strace
# starts short-lived children of its own first, to probe the kernel.
pid=
for ((tries = 0; tries < 5000; tries++)); do
    children=()
    read -r -a children 2>/dev/null <"/proc/$strace_pid/task/$strace_pid/children" || true
    for child in "${children[@]}"; do
        [[ /proc/$child/exe -ef $program ]] && pid=$child
    done
    [[ -n $pid ]] && break
    sleep 0.002
done
[[ -n $pid ]] || die "strace did not start the program"

# The number of read system calls the program has made so far.
reads_done() {
    local key value
    while read -r key value; do
        [[ $key == syscr: ]] && { echo "$value"; return 0; }
    done <"/proc/$pid/io"
    return 1
}

# The program waits for input in a ppoll on it alone, with no time limit,
# and then reads it.
ppoll_nr=$(printf '#include <sys/syscall.h>\nSYS_ppoll\n' | cpp -P - 2>/dev/null | tail -n 1)

# Waits until the program, having made more than $1 reads, blocks waiting
# for its input: in read(0), or in that ppoll.
wait_for_input() {
    local after=$1 nr fd count limit done_now
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        [[ -d /proc/$pid ]] || die "the program ended before the session did"
        if read -r nr fd count limit _ 2>/dev/null <"/proc/$pid/syscall" &&
            [[ ($nr == 0 && $fd == 0x0) || ($nr == "$ppoll_nr" && $count == 0x1 && $limit == 0x0) ]] &&
            done_now=$(reads_done 2>/dev/null) && ((done_now > after)); then
            return 0
        fi
        sleep 0.001
    done
    die "the program did not come back for input"
}

sent=-1
while IFS= read -r line; do
    wait_for_input "$sent"
    sent=$(reads_done)
    printf '%s\n' "$line" >&3
done <"$tmp/input"
exec 3>&-
wait "$strace_pid" || die "the program failed under strace (status $?)"
strace_pid=
check_saved

# strace -f writes "PID call(fd, ...) = result"; every line is one call.
awk -v waits="$waits" '
    FNR == NR { screen[FNR] = $0; next }
    {
        call = $2
        sub(/\(.*/, "", call)
        fd = $2
        sub(/^[a-z0-9_]*\(/, "", fd)
        sub(/,.*/, "", fd)
    }
    call == "write" && fd == 1 { out++; pending++; next }
    call == "write" { other++; next }
    call == "ioctl" { ioctls++; pendingIoctls++; next }
    call == "read" && fd == 0 {
        reads++
        name = screen[reads]
        if (!(name in seen)) { seen[name] = 1; order[++kinds] = name }
        count[name]++
        writes[name] += pending
        calls[name] += pendingIoctls
        if (pending != 1) {
            missed++
            if (missed <= 10)
                miss[missed] = sprintf("  wait %d (%s): %d writes", reads, name, pending)
        }
        pending = 0
        pendingIoctls = 0
        next
    }
    END {
        printf "write() calls: %d in total, %d to the output (fd 1), %d to other files (the saves)\n", out + other, out, other
        printf "reads from fd 0: %d (answers fed: %d)\n", reads, waits
        printf "writes to the output per read from fd 0: %.3f; after the last read (at exit): %d\n", reads ? out / reads : 0, pending
        printf "ioctl() calls: %d (%.1f per wait for input)\n\n", ioctls, reads ? ioctls / reads : 0
        printf "%-24s %6s %8s %9s %12s\n", "screen waiting", "waits", "writes", "per wait", "ioctl/wait"
        for (k = 1; k <= kinds; k++) {
            n = order[k]
            printf "%-24s %6d %8d %9.2f %12.1f\n", n, count[n], writes[n], writes[n] / count[n], calls[n] / count[n]
        }
        print ""
        if (reads != waits)
            print "NOTE: the reads did not line up with the answers; the totals hold, the per-screen figures do not"
        if (missed == 0 && pending == 0)
            print "goal met: one write per wait for input"
        else {
            printf "GOAL MISSED: %d waits for input did not cost exactly one write\n", missed
            for (k = 1; k <= missed && k <= 10; k++) print miss[k]
            if (pending) printf "  %d writes after the last wait for input\n", pending
        }
    }
' "$tmp/screens" "$tmp/trace"
