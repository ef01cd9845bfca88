#!/bin/sh
# Times whole programs as processes: the same workloads in Wexel (headless), Lua 5.4 and
# Python 3, in one run, and prints nanoseconds per loop pass and the ratios to Wexel.
# Start-up is taken out by subtracting a run with no passes. A pass is one loop pass, one
# call (call_loop, fib), one appended number (text_build, at two lengths, so that growth
# shows) or one list entry read (list_walk). Every program prints its result; a result that
# differs from the Lua program's is reported on standard error.
#
# usage: bench/run_programs.sh [BUILD_DIR]   (default: build; needs wexel and wexel-tool)
#        PASSES=N to change the number of loop passes (default 10000000)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
wexel="$build/wexel"
tool="$build/wexel-tool"
passes=${PASSES:-10000000}
repeats=${REPEATS:-3}
# The interpreters are the benchmark's own dependencies, not the build's or the tests'.
"$here/../scripts/deps.sh" bench || echo "run_programs.sh: continuing without them" >&2
lua=$(command -v lua5.4 || true)
python=$(command -v python3 || true)

for f in "$wexel" "$tool"; do
    if [ ! -x "$f" ]; then
        echo "run_programs.sh: $f not found; build the wexel and wexel-tool targets" >&2
        exit 2
    fi
done
[ -n "$lua" ] || echo "run_programs.sh: lua5.4 not found (apt-get install lua5.4); Lua skipped" >&2
[ -n "$python" ] || echo "run_programs.sh: python3 not found; Python skipped" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/wexel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now_ns() { date +%s%N; }

# Best of $repeats wall-clock runs of a command, in nanoseconds.
best_ns() {
    best=
    k=0
    while [ "$k" -lt "$repeats" ]; do
        start=$(now_ns)
        "$@" >"$work/out" 2>/dev/null
        end=$(now_ns)
        t=$((end - start))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
        k=$((k + 1))
    done
    echo "$best"
}

# Writes program $1 (a file under bench/programs) with N = $2 as $3.
instantiate() { sed "s/@N@/$2/" "$here/programs/$1" >"$3"; }

# ns per pass of one system on one workload: $1 workload, $2 extension, $3 passes per N,
# $4 N, then the command (with PROG for the program file).
per_pass() {
    workload=$1 ext=$2 per_n=$3 n=$4
    shift 4
    instantiate "$workload.$ext" "$n" "$work/full.$ext"
    instantiate "$workload.$ext" 0 "$work/empty.$ext"
    if [ "$ext" = wxs ]; then
        "$tool" asm -o "$work/full.wxl" "$work/full.wxs"
        "$tool" asm -o "$work/empty.wxl" "$work/empty.wxs"
        full=$(best_ns "$@" "$work/full.wxl")
        cp "$work/out" "$work/result.$ext"
        empty=$(best_ns "$@" "$work/empty.wxl")
    else
        full=$(best_ns "$@" "$work/full.$ext")
        cp "$work/out" "$work/result.$ext"
        empty=$(best_ns "$@" "$work/empty.$ext")
    fi
    awk -v f="$full" -v e="$empty" -v p="$((n * per_n))" 'BEGIN { printf "%.2f", (f - e) / p }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

printf '%-14s %10s %12s %12s %12s %10s %10s\n' workload passes "wexel ns" "lua ns" \
    "python ns" "lua/wexel" "py/wexel"
runs="numeric_loop:1:$passes nested_while:100:$((passes / 100)) repeat_loop:1:$passes"
runs="$runs call_loop:1:$passes fib:150049:$((passes / 500000))"
runs="$runs text_build:1:$((passes / 1000)) text_build:1:$((passes / 250))"
runs="$runs list_walk:1000:$((passes / 1000))"
for run in $runs; do
    workload=${run%%:*}
    rest=${run#*:}
    per_n=${rest%%:*}
    n=${rest#*:}
    w=$(per_pass "$workload" wxs "$per_n" "$n" "$wexel" --headless)
    l=-
    p=-
    [ -z "$lua" ] || l=$(per_pass "$workload" lua "$per_n" "$n" "$lua")
    [ -z "$python" ] || p=$(per_pass "$workload" py "$per_n" "$n" "$python")
    if [ -n "$lua" ] && ! cmp -s "$work/result.wxs" "$work/result.lua"; then
        echo "run_programs.sh: $workload: Wexel printed '$(cat "$work/result.wxs")'," \
            "Lua '$(cat "$work/result.lua")'" >&2
    fi
    lr=-
    pr=-
    [ "$l" = - ] || lr=$(ratio "$l" "$w")
    [ "$p" = - ] || pr=$(ratio "$p" "$w")
    printf '%-14s %10s %12s %12s %12s %10s %10s\n' "$workload" "$((n * per_n))" "$w" "$l" "$p" \
        "$lr" "$pr"
done
