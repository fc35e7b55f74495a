#!/usr/bin/env bash
# A measured connection that pauses: our fault server serves a file (BENCH_PAUSE_MIB, 256 MiB) and
# its first response (the probe's, which the first connection goes on reading) sends nothing for
# 2 s (BENCH_PAUSE_MS) after 4 MiB. quillaby-cli get -n 16 against the same server without the
# pause, pairs in alternating order. Prints the medians and what the pause cost (target <= 0.5 s).
# Usage: bench/pause.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_PAUSE_MIB, BENCH_PAUSE_MS, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
[ -x "$QB_FAULT" ] || bench_die "$QB_FAULT is missing; build the quillaby-fault-server target"
MIB=${BENCH_PAUSE_MIB:-256}
PAUSE=${BENCH_PAUSE_MS:-2000}
AFTER=$(( 4 * 1024 * 1024 ))

bench_machine_line
echo "making a random file of $MIB MiB"
bench_random_file "$WORK/www/pause.bin" "$MIB"
BENCH_SHA=$(bench_sha256 "$WORK/www/pause.bin")

ours() { CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n 16); }

run_case() {
    local label=$1
    shift
    bench_fault_start "$WORK/www/pause.bin" "$@"
    URL=$FAULT_URL
    bench_measure "$label" ours
    local ok=$?
    bench_fault_stop
    printf '  %-8s %8.3f s  %5s connections  %5s requests%s\n' "$label" "$RUN_WALL" "$FAULT_CONNECTIONS" "$FAULT_REQUESTS" \
        "$([ $ok -eq 0 ] || echo '   (failed)')"
    return $ok
}

echo "-n 16: $MIB MiB, the first response paused ${PAUSE} ms after 4 MiB, against no pause; $BENCH_RUNS pairs"
for r in $(seq "$BENCH_RUNS"); do
    if [ $(( r % 2 )) -eq 1 ]; then
        run_case clean; c=$?; cw=$RUN_WALL
        run_case paused --stall-after "$AFTER" --pause-ms "$PAUSE" --fault-responses 1; p=$?; pw=$RUN_WALL
    else
        run_case paused --stall-after "$AFTER" --pause-ms "$PAUSE" --fault-responses 1; p=$?; pw=$RUN_WALL
        run_case clean; c=$?; cw=$RUN_WALL
    fi
    [ $c -eq 0 ] && [ $p -eq 0 ] && awk -v a="$pw" -v b="$cw" 'BEGIN { printf "%.4f\n", a - b }' >>"$RES/cost"
done
echo
echo "medians:"
bench_report_tools clean paused
cost=$(bench_median "$RES/cost")
echo "  the pause's cost (median of the pairs' paused - clean): $cost s (target <= 0.5: $(bench_verdict "$cost" '<=' 0.5))"
exit "$BENCH_FAILED"
