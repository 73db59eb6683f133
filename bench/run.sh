#!/usr/bin/env bash
# Times trelka and morvalen against the floor of their design (a C program
# that starts exactly the same children and does nothing else) and against a
# bash+jq script, all with the same minimal stand-in hyprctl. Prints a table,
# writes results.csv and bench.png, and measures peak memory and processes.
#   bench/run.sh           full run into bench/results/
#   bench/run.sh --counts  only what no load of the machine changes (instructions, their
#                          growth, peak memory, processes), into bench/results/
#   bench/run.sh --quick   small sizes and few runs, into the default build's bench-quick/
# Expects the tools built by the default preset (./quickstart.sh bench does all of it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Runs come in passes of a few runs of every contender, the order reversed
# from one pass to the next, so that a slow spell of the machine falls on all
# contenders alike rather than on whichever ran then.
# Short runs are the noisiest, and cheap: they get more passes and more runs.
sizes=(1 10 100 1000) memory_clients=20000 out=bench/results
declare -A passes=([1]=40 [10]=40 [100]=40 [1000]=16) runs=([1]=12 [10]=8 [100]=3 [1000]=2)
build=$(cmake/build-folder default)
timed=true
case "${1:-}" in
    --quick) sizes=(1 10) passes=([1]=2 [10]=2) runs=([1]=2 [10]=2) memory_clients=2000 out=$build/bench-quick ;;
    --counts) timed=false ;;
    "") ;;
    *) echo "Usage: $0 [--counts | --quick]" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/bin" "$work/memory-bin"

for program in gen_clients floor; do cc -O2 -o "$work/$program" "bench/$program.c"; done
if [ "$(uname -m)" = x86_64 ]; then
    cc -O2 -static -nostdlib -fno-stack-protector -fno-builtin -o "$work/fast_hyprctl" bench/fast_hyprctl.c
else
    cc -O2 -o "$work/fast_hyprctl" bench/fast_hyprctl.c
fi
cp "$work/fast_hyprctl" "$work/bin/hyprctl"
cp "$work/fast_hyprctl" "$work/memory-bin/hyprctl"
# For the memory figure: a gojq that prints a prepared compact list, so that
# the real gojq's own memory does not hide the tool's.
printf '#!/bin/sh\nexec cat -- "$BENCH_COMPACT"\n' >"$work/memory-bin/gojq"
chmod +x "$work/memory-bin/gojq"

trelka=$root/$build/trelka/trelka morvalen=$root/$build/morvalen/morvalen
# A runtime folder of the benchmark's own: the tools' run lock lives there, so
# no other run on the machine can hold it while the benchmark runs.
mkdir -m 700 "$work/runtime"
export PATH="$work/bin:$PATH" BENCH_CLIENTS="$work/clients.json" XDG_RUNTIME_DIR="$work/runtime"

# The contenders, as hyperfine runs them: each tool beside its floor, so that
# the two are timed close together whatever the machine does meanwhile.
commands() {
    echo "$trelka 2 5"
    echo "$work/floor $work/swap.targets"
    echo "$morvalen 2 5"
    echo "$work/floor $work/dump.targets"
    echo "bash $root/bench/swap.sh 2 5"
}
names=(trelka floor morvalen floor_dump script)

# Each contender must make exactly its expected moves, or its time means nothing.
check_moves() {
    local command expected i=0
    while read -r command; do
        expected=$work/swap.targets
        case "${names[$i]}" in morvalen | floor_dump) expected=$work/dump.targets ;; esac
        rm -f "$work/log"
        BENCH_LOG=$work/log $command >/dev/null
        if ! diff -q <(echo "clients -j"; sed 's/^/dispatch movetoworkspacesilent /' "$expected") \
            "$work/log" >/dev/null; then
            echo "bench: ${names[$i]} did not make the expected moves" >&2
            exit 1
        fi
        i=$((i + 1))
    done < <(commands)
}

# Times: the median of all runs of a contender, in ms. Ratios: the median,
# over the passes, of the ratio of the two contenders' medians in that pass:
# a slow spell of the machine falls within a pass, on both sides of a ratio.
# Printed in the order trelka floor morvalen floor_dump script, then
# trelka/floor morvalen/floor_dump script/trelka script/floor.
summary() {
    jq -s -r --arg wanted "$(commands)" '
        def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                           else (.[length / 2 - 1] + .[length / 2]) / 2 end;
        ($wanted | split("\n")) as $c
        | ([.[].results[]] | group_by(.command)
           | map({key: .[0].command, value: ([.[].times[]] | median * 1000)}) | from_entries) as $all
        | map(.results | map({key: .command, value: (.times | median)}) | from_entries) as $passes
        | def ratio($a; $b): [$passes[] | .[$c[$a]] / .[$c[$b]]] | median;
        [($c | map($all[.]))[], ratio(0; 1), ratio(2; 3), ratio(4; 0), ratio(4; 1)]
        | map(tostring) | join(" ")' "$work"/pass-*.json
}

# Instructions of each program's own process, not its children's: unlike
# times, they do not vary from run to run, so they show the tools' own excess
# over the floor however noisy the machine.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*refs: *//p' | tr -d ,
}
echo "windows,trelka,floor,morvalen,floor_dump" >"$out/instructions.csv"
$timed && echo "windows,runs,trelka_ms,morvalen_ms,floor_ms,floor_dump_ms,script_ms,trelka_over_floor,morvalen_over_floor,script_over_trelka,script_over_floor" >"$out/results.csv"
for size in "${sizes[@]}"; do
    "$work/gen_clients" "$size" "$size" >"$work/clients.json"
    "$work/gen_clients" "$size" "$size" swap >"$work/swap.targets"
    "$work/gen_clients" "$size" "$size" dump >"$work/dump.targets"
    check_moves
    echo "$size,$(instructions "$trelka" 2 5),$(instructions "$work/floor" "$work/swap.targets"),$(
        instructions "$morvalen" 2 5),$(instructions "$work/floor" "$work/dump.targets")" >>"$out/instructions.csv"
    $timed || continue
    rm -f "$work"/pass-*.json
    for pass in $(seq "${passes[$size]}"); do
        if [ $((pass % 2)) = 1 ]; then mapfile -t order < <(commands); else mapfile -t order < <(commands | tac); fi
        # One warm-up run a pass; hyperfine's notes on outliers are shown only if it fails.
        hyperfine -N --style none --warmup 1 --runs "${runs[$size]}" --export-json "$work/pass-$pass.json" \
            "${order[@]}" >/dev/null 2>"$work/hyperfine.log" || { cat "$work/hyperfine.log" >&2; exit 1; }
    done
    read -r t f m fd s tf mf st sf < <(summary)
    printf "%d,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.2f,%.2f\n" "$size" $((${passes[$size]} * ${runs[$size]})) \
        "$t" "$m" "$f" "$fd" "$s" "$tf" "$mf" "$st" "$sf" >>"$out/results.csv"
done

if $timed; then
    echo
    echo "Median times in ms of all runs, and medians of the ratios of each pass (the order alternating):"
    column -s, -t "$out/results.csv"
fi

echo
echo "Instructions of each program's own process (valgrind --tool=callgrind):"
column -s, -t "$out/instructions.csv"

# The tool's own work must grow linearly with the window list: from 100 to
# 1000 windows a workspace its instructions may grow at most 12 times (10 is
# linear; a search of a list inside a loop over it shows as about 100).
growth_limit=12
for size in 100 1000; do
    "$work/gen_clients" "$size" "$size" >"$work/clients.json"
    own[size]=$(instructions "$trelka" 2 5)
done
growth=$(awk -v a="${own[100]}" -v b="${own[1000]}" 'BEGIN { printf "%.2f", b / a }')
echo
printf "Instructions of trelka's own process: %s at 100 windows a workspace, %s at 1000: %sx (at most %s)\n" \
    "${own[100]}" "${own[1000]}" "$growth" "$growth_limit" | tee "$out/growth.txt"
if awk -v g="$growth" -v l="$growth_limit" 'BEGIN { exit !(g > l) }'; then
    echo "bench: trelka's own work grew ${growth}x from 100 to 1000 windows a workspace; more than ${growth_limit}x is no longer linear" >&2
    exit 1
fi

# Peak memory on a large list, against the size of the compact list the tool reads.
others=$((memory_clients - 2000))
"$work/gen_clients" 1000 "$others" >"$work/clients.json"
gojq -c -M <"$work/clients.json" >"$work/compact.json"
compact=$(stat -c %s "$work/compact.json")
peak() {
    BENCH_COMPACT=$work/compact.json PATH="$work/memory-bin:$PATH" /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
echo
echo "Peak memory with $memory_clients clients (compact list: $((compact / 1024)) KiB):"
for tool in trelka morvalen; do
    kib=$(peak "${!tool}" 2 5)
    awk -v t=$tool -v k="$kib" -v c="$compact" 'BEGIN { printf "  %-9s %6d KiB  %.2fx the list\n", t, k, k * 1024 / c }'
done | tee "$out/memory.txt"

# Processes started: the tools' own and the floor's, on 10 windows a workspace.
"$work/gen_clients" 10 10 >"$work/clients.json"
"$work/gen_clients" 10 10 swap >"$work/swap.targets"
started() {
    strace -f -qq -e trace=execve -o "$work/strace" "$@" >/dev/null
    grep -c ' = 0$' "$work/strace"
}
echo
echo "Processes started for 10 windows a workspace (execve, the program itself included):" | tee "$out/processes.txt"
printf '  trelka %s, floor %s\n' "$(started "$trelka" 2 5)" "$(started "$work/floor" "$work/swap.targets")" | tee -a "$out/processes.txt"

$timed || exit 0
gnuplot <<PLOT
set terminal pngcairo size 900,560 font "sans,11"
set output "$out/bench.png"
set datafile separator ","
set title "Time of one run against windows per workspace"
set xlabel "windows on each of the two workspaces"
set ylabel "median time (ms)"
set logscale xy
set key top left
set grid
plot "$out/results.csv" using 1:3 skip 1 with linespoints title "trelka", \
     "" using 1:4 skip 1 with linespoints title "morvalen", \
     "" using 1:5 skip 1 with linespoints title "floor (swap)", \
     "" using 1:7 skip 1 with linespoints title "bash+jq script (swap)"
PLOT
echo
echo "Wrote $out/results.csv and $out/bench.png"
