#!/usr/bin/env bash
# Loads a generated folder into the real main window and prints the time until the services list
# is painted, against the core read of the same folder in the same process, with the time to show
# the biggest bouquet, to sort the services list by name and by position, and the memory.
#
#   bench/run-window-load.sh                      # 100000 services on 10000 transponders
#   SERVICES=20000 TRANSPONDERS=2000 RUNS=5 bench/run-window-load.sh
#
# BUILD_DIR (default build-bench) is configured as a Release build when it does not exist yet.
# Without DISPLAY the window runs on a virtual X server of its own (xvfb-run).
set -euo pipefail

cd "$(dirname "$0")/.."
SERVICES=${SERVICES:-100000}
TRANSPONDERS=${TRANSPONDERS:-10000}
BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-3}

source bench/window-common.sh
build_targets brenvik-gen-settings brenvik-bench-window

generate_settings window-load
choose_display

echo
status=0
run_in_build bench/brenvik-bench-window "$folder" --runs "$RUNS" || status=$?
exit "$status"
