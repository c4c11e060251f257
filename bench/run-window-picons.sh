#!/usr/bin/env bash
# Loads a generated folder with a picon folder of PICONS images into the real main window and
# prints the time from the end of the load until every picon is shown and the window idle again,
# with the longest time the main loop went without running meanwhile, against loads with an
# empty picon folder.
#
#   bench/run-window-picons.sh                    # 100000 services on 10000 transponders, 10000 picons
#   SERVICES=20000 TRANSPONDERS=2000 PICONS=2000 RUNS=5 bench/run-window-picons.sh
#
# PERF=picons records a profile of the loads with picons from the end of the load until all are
# shown (perf record, over all runs) into PERF_OUT (default perf-picons.data); read it with
# `perf report -i PERF_OUT --children`.
#
# BUILD_DIR (default build-bench) is configured as a Release build when it does not exist yet.
# Without DISPLAY the window runs on a virtual X server of its own (xvfb-run).
set -euo pipefail

cd "$(dirname "$0")/.."
SERVICES=${SERVICES:-100000}
TRANSPONDERS=${TRANSPONDERS:-10000}
PICONS=${PICONS:-10000}
BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-3}

source bench/window-common.sh
build_targets brenvik-gen-settings brenvik-bench-window-picons

generate_settings window-picons
picons="$work/picons"
# The readers' warnings about the generated set are the window's to show, not repeated here.
if ! "$BUILD_DIR/bench/brenvik-bench-window-picons" --make-picons "$folder" "$picons" --count "$PICONS" \
    >"$work/picons-made" 2>"$work/picons-log"; then
    cat "$work/picons-log" >&2
    exit 1
fi
sed 's/^/  /' "$work/picons-made"
find "$picons" -type f -exec cat {} + >/dev/null
choose_display

choose_profiler

echo
status=0
run_in_build "${profile[@]}" bench/brenvik-bench-window-picons "$folder" "$picons" --runs "$RUNS" || status=$?
exit "$status"
