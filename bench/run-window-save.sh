#!/usr/bin/env bash
# Saves a generated folder from the real main window into a new folder and prints the time until
# the files are in place, against `brenvik-tool convert` of the same folder, with the memory.
#
#   bench/run-window-save.sh                      # 100000 services on 10000 transponders
#   SERVICES=20000 TRANSPONDERS=2000 RUNS=5 bench/run-window-save.sh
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
build_targets brenvik-gen-settings brenvik-bench-window-save brenvik-tool

generate_settings window-save
choose_display
tool=$(realpath "$BUILD_DIR/src/cli/brenvik-tool")

echo
status=0
run_in_build bench/brenvik-bench-window-save "$folder" --tool "$tool" --runs "$RUNS" || status=$?
exit "$status"
