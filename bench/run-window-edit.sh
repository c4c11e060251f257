#!/usr/bin/env bash
# Edits a generated folder in the real main window: sorts a bouquet of BIG_BOUQUET services by
# name from the fav list's header, deletes DELETE services from the services list and undoes and
# redoes the delete, and prints the time until the window has painted and gone idle after each
# edit, with the longest time the main loop went without running meanwhile. Then the heap that a
# history of HISTORY_STEPS (100) deletes of DELETE/10 services holds, in the document alone.
#
#   bench/run-window-edit.sh                      # 100000 services on 10000 transponders
#   RUNS=3 bench/run-window-edit.sh               # the folder loaded and edited three times
#   SERVICES=20000 TRANSPONDERS=2000 BIG_BOUQUET=5000 DELETE=2000 bench/run-window-edit.sh
#
# PERF=sort or PERF=delete records a profile of that edit alone (perf record, sampled only from
# the call until the window is idle after it, over all runs) into PERF_OUT (default
# perf-<edit>.data); read it with `perf report -i PERF_OUT --children`.
#
# BUILD_DIR (default build-bench) is configured as a Release build when it does not exist yet.
# Without DISPLAY the window runs on a virtual X server of its own (xvfb-run).
set -euo pipefail

cd "$(dirname "$0")/.."
SERVICES=${SERVICES:-100000}
TRANSPONDERS=${TRANSPONDERS:-10000}
BIG_BOUQUET=${BIG_BOUQUET:-10000}
DELETE=${DELETE:-10000}
BUILD_DIR=${BUILD_DIR:-build-bench}
RUNS=${RUNS:-1}
HISTORY_STEPS=${HISTORY_STEPS:-100}

source bench/window-common.sh
build_targets brenvik-gen-settings brenvik-bench-window-edit brenvik-bench-history

generate_settings window-edit --big-bouquet "$BIG_BOUQUET"
choose_display

choose_profiler

echo
status=0
run_in_build "${profile[@]}" bench/brenvik-bench-window-edit "$folder" --runs "$RUNS" --delete "$DELETE" || status=$?
echo
echo "The history in the document: $HISTORY_STEPS steps of $((DELETE / 10)) services deleted"
"$BUILD_DIR/bench/brenvik-bench-history" "$folder" --steps "$HISTORY_STEPS" --delete "$((DELETE / 10))" \
    2>"$work/history-log" || status=$?
summarize_log "$work/history-log"
exit "$status"
