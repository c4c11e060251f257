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

work=$(mktemp -d /tmp/brenvik-window-load-XXXXXX)
trap 'rm -rf "$work"' EXIT
folder="$work/settings"
"$BUILD_DIR/bench/brenvik-gen-settings" "$folder" --services "$SERVICES" --transponders "$TRANSPONDERS" >"$work/counts"
sed 's/^/  /' "$work/counts"
cat "$folder"/* >/dev/null  # every read comes from the page cache

choose_display

echo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
# The window takes its UI files from app/ui/ of the build folder it runs in.
# Its log (the readers' warnings about the generated set among it) is summed up, not repeated.
status=0
(cd "$BUILD_DIR" && "${display[@]}" bench/brenvik-bench-window "$folder" --runs "$RUNS") 2>"$work/log" || status=$?
summarize_log "$work/log"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
