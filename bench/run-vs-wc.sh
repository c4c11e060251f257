#!/usr/bin/env bash
# Benchmarks the Enigma2 readers and writers on a generated folder and prints each time as a
# multiple of `wc -l` on the same files, with the peak memory of the process that ran it.
#
#   bench/run-vs-wc.sh                      # 100000 services on 10000 transponders
#   SERVICES=20000 TRANSPONDERS=2000 bench/run-vs-wc.sh
#
# BUILD_DIR (default build-bench) is configured as a Release build when it does not exist yet.
# Each benchmark runs in a process of its own, so its peak memory is its own. `brenvik-tool info`
# and `convert` of the folder are measured too, as whole processes.
# BASELINE_DIR names another build (of an older tree, say) measured in the same run on the same
# folder, for a side-by-side comparison; it is built as it is, never configured here.
set -euo pipefail

cd "$(dirname "$0")/.."
SERVICES=${SERVICES:-100000}
TRANSPONDERS=${TRANSPONDERS:-10000}
BUILD_DIR=${BUILD_DIR:-build-bench}
REPETITIONS=${REPETITIONS:-5}
WC_RUNS=${WC_RUNS:-21}

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    generator=$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
    cmake -S . -B "$BUILD_DIR" -G "$generator" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
BASELINE_DIR=${BASELINE_DIR:-}
cmake --build "$BUILD_DIR" --target brenvik-gen-settings brenvik-bench brenvik-tool >/dev/null
if [ -n "$BASELINE_DIR" ]; then
    cmake --build "$BASELINE_DIR" --target brenvik-bench brenvik-tool >/dev/null
fi

work=$(mktemp -d /tmp/brenvik-run-vs-wc-XXXXXX)
trap 'rm -rf "$work"' EXIT
folder="$work/settings"
"$BUILD_DIR/bench/brenvik-gen-settings" "$folder" --services "$SERVICES" --transponders "$TRANSPONDERS" >"$work/counts"
sed 's/^/  /' "$work/counts"

bouquet_files=("$folder"/bouquets.* "$folder"/userbouquet.* "$folder"/alternatives.*)
cat "$folder"/* >/dev/null  # every run reads from the page cache

# Median wall time of `wc -l FILES` in milliseconds, the process start included.
wc_ms() {
    local times=() start end
    for _ in $(seq "$WC_RUNS"); do
        start=$(date +%s%N)
        wc -l "$@" >/dev/null
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)]/1000}'
}

wc_lamedb=$(wc_ms "$folder/lamedb")
wc_lamedb5=$(wc_ms "$folder/lamedb5")
wc_bouquets=$(wc_ms "${bouquet_files[@]}")

# Median real and CPU time (ms) and the peak resident memory (MB) of one benchmark.
run_benchmark() {
    local json="$work/$1.json"
    BRENVIK_BENCH_DIR="$folder" "$build/bench/brenvik-bench" --benchmark_filter="^BM_$1/" \
        --benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true \
        --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>"$work/$1.log"
    awk '
        /"name":/ { median = ($0 ~ /_median"/) }
        median && /"real_time":/ { gsub(/[",]/, "", $2); real = $2 }
        median && /"cpu_time":/ { gsub(/[",]/, "", $2); cpu = $2 }
        median && /"peak_rss_MB":/ { gsub(/[",]/, "", $2); peak = $2 }
        END { printf "%.1f %.1f %.0f", real, cpu, peak }' "$json"
}

size_mb() { du -cb "$@" | tail -1 | awk '{printf "%.1f", $1 / 1048576}'; }


# The command line tool on the same folder, as a user runs it: CPU time (user + system, from the
# kernel's accounting of the finished child) and peak memory of the whole process, against the CPU
# time of `wc -l` on the files it reads. Median of RUNS runs each.
measure() {
    python3 - "$REPETITIONS" "$@" <<'PY'
import os, resource, statistics, subprocess, sys, time
runs = int(sys.argv[1])
command = sys.argv[2:]
real, cpu, peak = [], [], []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    real.append((time.monotonic() - start) * 1000)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu.append((after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000)
    peak.append(after.ru_maxrss / 1024)  # the largest child so far: wc stays far below the tool
print(f"{statistics.median(real):.1f} {statistics.median(cpu):.1f} {max(peak):.0f}")
PY
}
read_files=("$folder/lamedb" "${bouquet_files[@]}" "$folder/blacklist")
read -r _ wc_cpu _ <<<"$(REPETITIONS=$WC_RUNS measure wc -l "${read_files[@]}")"
echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
echo "wc -l: lamedb $(size_mb "$folder/lamedb") MB ${wc_lamedb} ms, lamedb5 $(size_mb "$folder/lamedb5") MB ${wc_lamedb5} ms," \
    "${#bouquet_files[@]} bouquet files $(size_mb "${bouquet_files[@]}") MB ${wc_bouquets} ms"

# The table of one build.
run_build() {
    local build=$1
    echo
    echo "build: $build"
    printf '%-22s %10s %10s %10s %9s %8s\n' benchmark "real ms" "cpu ms" "wc -l ms" "x wc -l" "peak MB"
    for entry in lamedb4_read:$wc_lamedb lamedb4_parse_text:$wc_lamedb lamedb4_write:$wc_lamedb \
        lamedb4_format_text:$wc_lamedb lamedb5_read:$wc_lamedb5 lamedb5_write:$wc_lamedb5 \
        bouquets_read:$wc_bouquets bouquets_prepare_save:$wc_bouquets bouquets_write:$wc_bouquets; do
        name=${entry%%:*}
        wc_time=${entry#*:}
        read -r real cpu peak <<<"$(run_benchmark "$name")"
        ratio=$(awk -v a="$real" -v b="$wc_time" 'BEGIN {printf "%.1f", a / b}')
        printf '%-22s %10s %10s %10s %9s %8s\n' "$name" "$real" "$cpu" "$wc_time" "$ratio" "$peak"
    done
    printf '%-22s %10s %10s %10s %9s %8s\n' command "real ms" "cpu ms" "wc cpu ms" "x wc -l" "peak MB"
    for command in info convert; do
        if [ "$command" = info ]; then
            args=(info "$folder")
        else
            args=(convert "$folder" "$work/converted")
        fi
        read -r real cpu peak <<<"$(measure "$build/src/cli/brenvik-tool" "${args[@]}")"
        ratio=$(awk -v a="$cpu" -v b="$wc_cpu" 'BEGIN {printf "%.1f", a / b}')
        printf '%-22s %10s %10s %10s %9s %8s\n' "brenvik-tool $command" "$real" "$cpu" "$wc_cpu" "$ratio" "$peak"
    done
}

run_build "$BUILD_DIR"
if [ -n "$BASELINE_DIR" ]; then
    run_build "$BASELINE_DIR"
fi
