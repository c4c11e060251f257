#!/usr/bin/env bash
# Filters and sorts the services list of a generated folder in the real main window: re-filters for
# a narrow text, a broad one and the text cleared (timed from the end of the filter's typing delay),
# then sorts the whole list by name from its header, and prints the time until the window has
# painted and gone idle after each step, with the longest time the main loop went without running.
#
#   bench/run-window-filter.sh                    # 100000 services on 10000 transponders
#   RUNS=3 bench/run-window-filter.sh
#   SERVICES=20000 TRANSPONDERS=2000 bench/run-window-filter.sh
#
# BUILD_DIR (default build-bench) is configured as a Release build when it does not exist yet.
# Without DISPLAY the window runs on a virtual X server of its own (xvfb-run).
set -euo pipefail

cd "$(dirname "$0")/.."
SERVICES=${SERVICES:-100000}
TRANSPONDERS=${TRANSPONDERS:-10000}
BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-1}

source bench/window-common.sh
build_targets brenvik-gen-settings brenvik-bench-window-filter

generate_settings window-filter
choose_display

echo
status=0
run_in_build bench/brenvik-bench-window-filter "$folder" --runs "$RUNS" || status=$?
exit "$status"
