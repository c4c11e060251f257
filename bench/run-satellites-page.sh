#!/usr/bin/env bash
# Opens a generated satellites.xml on the satellites page of the real main window and prints the
# time until its list is usable (painted with every row, the main loop idle), for the first show
# of the page and for reloads, the time to show the transponders of the biggest satellite, and
# the reader alone on the same file.
#
#   bench/run-satellites-page.sh                  # 250 satellites, 20000 transponders
#   SATELLITES=500 TRANSPONDERS=50000 RUNS=3 bench/run-satellites-page.sh
#
# BUILD_DIR (default build-bench) is configured as a Release build when it does not exist yet.
# Without DISPLAY the window runs on a virtual X server of its own (xvfb-run).
set -euo pipefail

cd "$(dirname "$0")/.."
SATELLITES=${SATELLITES:-250}
TRANSPONDERS=${TRANSPONDERS:-20000}
BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-5}

source bench/window-common.sh
build_targets brenvik-bench-satellites-page
choose_display

work=$(mktemp -d /tmp/brenvik-satellites-page-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
run_in_build bench/brenvik-bench-satellites-page --satellites "$SATELLITES" --transponders "$TRANSPONDERS" \
    --runs "$RUNS" || status=$?
exit "$status"
