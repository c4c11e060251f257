# Shared by the run-window-*.sh scripts (sourced, from the top of the tree).

# Configures BUILD_DIR as a Release build when it does not exist yet, then builds the targets given.
build_targets() {
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        local generator
        generator=$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
        cmake -S . -B "$BUILD_DIR" -G "$generator" -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$BUILD_DIR" --target "$@" >/dev/null
}

# Sets `display` to the command that gives the window a display: nothing when DISPLAY is set,
# else a virtual X server of its own (xvfb-run).
choose_display() {
    display=()
    if [ -z "${DISPLAY:-}" ]; then
        if ! command -v xvfb-run >/dev/null 2>&1; then
            echo "No DISPLAY and no xvfb-run (scripts/install-deps installs it)" >&2
            exit 1
        fi
        display=(xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp")
    fi
}

# Sets `profile` to the command that records a profile of the step PERF names (perf record,
# switched on and off by the benchmark over two fifos in `work`, into PERF_OUT, default
# perf-STEP.data); nothing without PERF.
choose_profiler() {
    profile=()
    if [ -n "${PERF:-}" ]; then
        mkfifo "$work/perf-control" "$work/perf-ack"
        export BRENVIK_BENCH_PERF_CONTROL="$work/perf-control" BRENVIK_BENCH_PERF_ACK="$work/perf-ack"
        export BRENVIK_BENCH_PERF_STEP="$PERF"
        PERF_OUT=$(realpath -m "${PERF_OUT:-perf-$PERF.data}")
        profile=(perf record -q -e cpu-clock -F 2000 --call-graph dwarf,32768 -D -1
            --control "fifo:$work/perf-control,$work/perf-ack" -o "$PERF_OUT" --)
    fi
}

# Sums up the run's log (the readers' warnings about the generated set among it) in a few lines.
summarize_log() {
    if [ -s "$1" ]; then
        echo "log of the run ($(wc -l <"$1") lines), most frequent:"
        sort "$1" | uniq -c | sort -rn | head -5
    fi
}

# Makes the scratch folder `work` (removed at exit) and generates `folder` in it: SERVICES services
# on TRANSPONDERS transponders, with the further options given, its counts printed. Every read
# after it comes from the page cache.
generate_settings() {
    local name=$1
    shift
    work=$(mktemp -d "/tmp/brenvik-$name-XXXXXX")
    trap 'rm -rf "$work"' EXIT
    folder="$work/settings"
    "$BUILD_DIR/bench/brenvik-gen-settings" "$folder" --services "$SERVICES" --transponders "$TRANSPONDERS" \
        "$@" >"$work/counts"
    sed 's/^/  /' "$work/counts"
    cat "$folder"/* >/dev/null
}

# Runs a command from the build folder on the display (the window takes its UI files from app/ui/
# there), between two lines of the load average; its log (the readers' warnings about the
# generated set among it) is summed up, not repeated. Returns the command's status.
run_in_build() {
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
    local status=0
    (cd "$BUILD_DIR" && "${display[@]}" "$@") 2>"$work/log" || status=$?
    summarize_log "$work/log"
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    return "$status"
}
