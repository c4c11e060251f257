#!/usr/bin/env bash
# Benchmarks the Enigma2 readers and writers on a generated folder and prints each time as a
# multiple of `wc -l` on the same files, with the peak memory of the process that ran it.
#
#   bench/run-vs-wc.sh                      # 100000 services on 10000 transponders
#   SERVICES=20000 TRANSPONDERS=2000 bench/run-vs-wc.sh
#
# BUILD_DIR (default build-bench) is configured as a Release build when it does not exist yet.
# Each benchmark runs in a process of its own, so its peak memory is its own.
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
cmake --build "$BUILD_DIR" --target brenvik-gen-settings brenvik-bench >/dev/null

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
    BRENVIK_BENCH_DIR="$folder" "$BUILD_DIR/bench/brenvik-bench" --benchmark_filter="^BM_$1/" \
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

echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
echo "wc -l: lamedb $(size_mb "$folder/lamedb") MB ${wc_lamedb} ms, lamedb5 $(size_mb "$folder/lamedb5") MB ${wc_lamedb5} ms," \
    "${#bouquet_files[@]} bouquet files $(size_mb "${bouquet_files[@]}") MB ${wc_bouquets} ms"
echo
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
