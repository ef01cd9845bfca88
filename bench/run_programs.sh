#!/bin/sh
# Times whole programs as processes: the same workloads in Wexel (headless), Lua 5.4 and
# Python 3, interleaved in one run, and prints nanoseconds per pass and the ratios to Wexel.
#
# The machine's speed drifts over seconds, so the systems take turns: every round runs each
# system's full program and then each system's empty one (N = 0) before the next round
# starts, and a round's figure is the full run minus the empty run (so start-up is taken
# out). Seven rounds by default; the table gives the median and the spread (half the range of
# the rounds, in per cent of the median), and each ratio is the median of the rounds' own
# ratios, so that a slow phase falls on both sides of it.
#
# A pass is one loop pass, one call (call_loop, fib), one appended number (text_build, at three
# lengths, so that growth shows) or one list entry read (list_walk). The start-up row times
# the hello example from exec to exit against Lua and Python printing one line (a batch of
# starts per round, in milliseconds per start). Every program prints its result; a result
# that differs from the Lua program's is reported on standard error.
#
# usage: bench/run_programs.sh [BUILD_DIR]   (default: build; needs wexel and wexel-tool)
#        PASSES=N  loop passes of the numeric workloads (default 10000000)
#        ROUNDS=N  rounds per workload (default 7)
#        ONLY="w1 w2"  run only these workloads (names as in the first column)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
wexel="$build/wexel"
tool="$build/wexel-tool"
passes=${PASSES:-10000000}
rounds=${ROUNDS:-7}
only=${ONLY:-}
starts=${STARTS:-20}
# The interpreters are the benchmark's own dependencies, not the build's or the tests'.
"$here/../scripts/deps.sh" bench || echo "run_programs.sh: continuing without them" >&2
lua=$(command -v lua5.4 || true)
python=$(command -v python3 || true)
# The interpreter itself, not a launcher script in front of it (which would add its own
# start-up to every run).
[ -z "$python" ] || python=$("$python" -c 'import sys; print(sys.executable)')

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

# Wall-clock nanoseconds of one run of a command; its output goes to $work/out.
run_ns() {
    start=$(now_ns)
    "$@" >"$work/out" 2>/dev/null
    end=$(now_ns)
    echo $((end - start))
}

# Writes program $1 (a file under bench/programs) with N = $2 as $3.
instantiate() { sed "s/@N@/$2/" "$here/programs/$1" >"$3"; }

# The systems that run: name, extension, command.
systems="wexel"
[ -z "$lua" ] || systems="$systems lua"
[ -z "$python" ] || systems="$systems python"
ext_of() { case $1 in wexel) echo wxs ;; lua) echo lua ;; python) echo py ;; esac; }
command_of() { case $1 in wexel) echo "$wexel --headless" ;; lua) echo "$lua" ;; python) echo "$python" ;; esac; }

# The program file of system $1 for workload $2 with N = $3, named $4 (without extension).
prepare() {
    ext=$(ext_of "$1")
    instantiate "$2.$ext" "$3" "$work/$4.$ext"
    if [ "$ext" = wxs ]; then
        "$tool" asm -o "$work/$4.wxl" "$work/$4.wxs"
        echo "$work/$4.wxl"
    else
        echo "$work/$4.$ext"
    fi
}

# Median, and half the range in per cent of it, of the numbers on standard input.
stats() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "- -"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        s = m != 0 ? 50 * (v[NR] - v[1]) / (m < 0 ? -m : m) : 0
        printf "%.2f %.0f\n", m, s }'
}
median() { stats | cut -d' ' -f1; }

row() {
    printf '%-14s %9s %9s %5s %9s %5s %9s %5s %9s %9s\n' "$@"
}
row workload passes "wexel" "±%" "lua" "±%" "python" "±%" "lua/wexel" "py/wexel"

wanted() { [ -z "$only" ] || case " $only " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }

# One workload: $1 name, $2 passes per N, $3 N; $4 "alone": Wexel only (where the others
# would take minutes).
workload() {
    name=$1 per_n=$2 n=$3
    wanted "$name" || return 0
    systems_before=$systems
    [ "${4:-}" != alone ] || systems=wexel
    for s in $systems; do
        eval "full_$s=\$(prepare $s $name $n full_$s)"
        eval "empty_$s=\$(prepare $s $name 0 empty_$s)"
        : >"$work/ns_$s"
        : >"$work/ratio_$s"
    done
    total=$((n * per_n))
    rm -f "$work"/result_*
    r=0
    while [ "$r" -lt "$rounds" ]; do
        for s in $systems; do
            eval "file=\$full_$s"
            eval "f_$s=\$(run_ns $(command_of $s) \"\$file\")"
            cp "$work/out" "$work/result_$s"
        done
        for s in $systems; do
            eval "file=\$empty_$s"
            eval "e_$s=\$(run_ns $(command_of $s) \"\$file\")"
        done
        for s in $systems; do
            eval "awk -v f=\$f_$s -v e=\$e_$s -v p=$total 'BEGIN { printf \"%.3f\\n\", (f - e) / p }'" \
                >>"$work/ns_$s"
        done
        w=$(tail -n 1 "$work/ns_wexel")
        for s in $systems; do
            v=$(tail -n 1 "$work/ns_$s")
            awk -v a="$v" -v b="$w" 'BEGIN { if (b > 0) printf "%.3f\n", a / b }' >>"$work/ratio_$s"
        done
        r=$((r + 1))
    done
    if [ -f "$work/result_lua" ] && ! cmp -s "$work/result_wexel" "$work/result_lua"; then
        echo "run_programs.sh: $name: Wexel printed '$(cat "$work/result_wexel")'," \
            "Lua '$(cat "$work/result_lua")'" >&2
    fi
    set -- $(stats <"$work/ns_wexel")
    wm=$1 ws=$2
    lm=- ls=- pm=- ps=- lr=- pr=-
    case " $systems " in *" lua "*)
        set -- $(stats <"$work/ns_lua")
        lm=$1 ls=$2
        lr=$(median <"$work/ratio_lua") ;;
    esac
    case " $systems " in *" python "*)
        set -- $(stats <"$work/ns_python")
        pm=$1 ps=$2
        pr=$(median <"$work/ratio_python") ;;
    esac
    row "$name" "$total" "$wm" "$ws" "$lm" "$ls" "$pm" "$ps" "$lr" "$pr"
    systems=$systems_before
}

# Start-up: $starts starts of each system per round, in turn; milliseconds per start.
startup() {
    wanted startup || return 0
    "$tool" asm -o "$work/hello.wxl" "$here/../examples/hello.wxs"
    for s in $systems; do : >"$work/start_$s" && : >"$work/start_ratio_$s"; done
    r=0
    while [ "$r" -lt "$rounds" ]; do
        for s in $systems; do
            case $s in
                wexel) set -- "$wexel" --headless "$work/hello.wxl" ;;
                lua) set -- "$lua" "$here/programs/hello.lua" ;;
                python) set -- "$python" "$here/programs/hello.py" ;;
            esac
            start=$(now_ns)
            k=0
            while [ "$k" -lt "$starts" ]; do
                "$@" >/dev/null 2>&1
                k=$((k + 1))
            done
            end=$(now_ns)
            awk -v t=$((end - start)) -v k="$starts" 'BEGIN { printf "%.3f\n", t / k / 1e6 }' \
                >>"$work/start_$s"
        done
        w=$(tail -n 1 "$work/start_wexel")
        for s in $systems; do
            v=$(tail -n 1 "$work/start_$s")
            awk -v a="$v" -v b="$w" 'BEGIN { if (b > 0) printf "%.3f\n", a / b }' \
                >>"$work/start_ratio_$s"
        done
        r=$((r + 1))
    done
    set -- $(stats <"$work/start_wexel")
    wm=$1 ws=$2
    lm=- ls=- pm=- ps=- lr=- pr=-
    if [ -n "$lua" ]; then
        set -- $(stats <"$work/start_lua")
        lm=$1 ls=$2
        lr=$(median <"$work/start_ratio_lua")
    fi
    if [ -n "$python" ]; then
        set -- $(stats <"$work/start_python")
        pm=$1 ps=$2
        pr=$(median <"$work/start_ratio_python")
    fi
    row "startup ms" "$starts" "$wm" "$ws" "$lm" "$ls" "$pm" "$ps" "$lr" "$pr"
}

startup
workload numeric_loop 1 "$passes"
workload nested_while 100 $((passes / 100))
workload repeat_loop 1 "$passes"
workload call_loop 1 "$passes"
workload fib 150049 $((passes / 500000))
workload list_walk 1000 $((passes / 1000))
# Building a text is quadratic in Lua and (at this scale, in CPython 3.11) in Python: they
# take the shorter length, and Wexel alone the longer ones, where linear growth shows.
workload text_build 1 $((passes / 250))
workload text_build 1 $((passes / 10)) alone
workload text_build 1 $((passes * 2 / 5)) alone
