#!/usr/bin/env bash
# A slow tail: our fault server serves a 64 MiB file and trickles every 4th connection it accepts
# (the 1st, 5th, 9th...) at 50 KB/s. quillaby-cli get with default settings and -n 16, then -n 4,
# against the same server with no slow connection. Prints wall times, how much longer the slow
# case takes, and the connections and requests the server saw.
# Each run starts once the TIME-WAIT sockets of the one before have expired (up to 70 s): the slow
# case opens thousands of connections, and their held ports would slow the next run's connects.
# BENCH_TAIL_SETTLE=0 runs back to back instead.
# Usage: bench/slow_tail.sh [BUILD_DIR]
#        (BENCH_RUNS, BENCH_TAIL_MIB, BENCH_TRICKLE_RATE, BENCH_TAIL_SETTLE, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
[ -x "$QB_FAULT" ] || bench_die "$QB_FAULT is missing; build the quillaby-fault-server target"

MIB=${BENCH_TAIL_MIB:-64}
RATE=${BENCH_TRICKLE_RATE:-50000}
EVERY=4
SETTLE=${BENCH_TAIL_SETTLE:-1}
[ "$SETTLE" = 1 ] && [ -z "$(bench_time_wait_count)" ] && bench_note "ss (iproute2) is missing: runs go back to back"

bench_machine_line
echo "making a random file of $MIB MiB"
bench_random_file "$WORK/www/tail.bin" "$MIB"
BENCH_SHA=$(bench_sha256 "$WORK/www/tail.bin")

ours() {
    CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n "$N")
}

# run_case LABEL [FAULT FLAGS...]: one download against a fresh server, so its connection count
# (which decides the trickled ones) starts from 1 each time.
run_case() {
    local label=$1
    shift
    [ "$SETTLE" = 1 ] && bench_settle_tcp
    local tw
    tw=$(bench_time_wait_count)
    bench_fault_start "$WORK/www/tail.bin" "$@"
    URL=$FAULT_URL
    bench_measure "$label" ours
    local ok=$?
    bench_fault_stop
    if [ $ok -eq 0 ]; then
        echo "$FAULT_CONNECTIONS" >>"$RES/$label.connections"
        echo "$FAULT_REQUESTS" >>"$RES/$label.requests"
    fi
    printf '  %-12s %8.2f s  %6s connections  %6s requests   (%s in TIME-WAIT before)%s\n' \
        "$label" "$RUN_WALL" "$FAULT_CONNECTIONS" "$FAULT_REQUESTS" "${tw:-?}" \
        "$([ $ok -eq 0 ] || echo '   (failed)')"
    return $ok
}

for N in 16 4; do
    echo
    echo "-n $N: $MIB MiB, every ${EVERY}th connection trickled at $RATE B/s, against none; $BENCH_RUNS pairs, order alternating"
    for r in $(seq "$BENCH_RUNS"); do
        if [ $(( r % 2 )) -eq 1 ]; then
            run_case "fast-n$N"; fok=$?; fw=$RUN_WALL
            run_case "slow-n$N" --trickle-rate "$RATE" --trickle-every "$EVERY"; sok=$?; sw=$RUN_WALL
        else
            run_case "slow-n$N" --trickle-rate "$RATE" --trickle-every "$EVERY"; sok=$?; sw=$RUN_WALL
            run_case "fast-n$N"; fok=$?; fw=$RUN_WALL
        fi
        [ "$fok" -eq 0 ] && [ "$sok" -eq 0 ] &&
            awk -v s="$sw" -v f="$fw" 'BEGIN { if (f > 0) printf "%.4f\n", s / f }' >>"$RES/tail-n$N.ratio"
    done
done

echo
echo "medians:"
printf '  %-12s %10s %12s %10s %6s %7s %s\n' case "wall s" connections requests runs failed sha256
for N in 16 4; do
    for c in fast slow; do
        l=$c-n$N
        printf '  %-12s %10s %12s %10s %6s %7s %s\n' "$l" "$(bench_median "$RES/$l.wall")" \
            "$(bench_median "$RES/$l.connections" %.0f)" "$(bench_median "$RES/$l.requests" %.0f)" \
            "$(bench_count "$RES/$l.wall")" "$(bench_count "$RES/$l.fail")" \
            "$(cat "$RES/$l.checked" 2>/dev/null || echo -)"
    done
done
echo "the slow tail's cost (median of the pairs' slow / fast wall; extra seconds from the medians):"
for N in 16 4; do
    ratio=$(bench_median "$RES/tail-n$N.ratio")
    extra=$(awk -v s="$(bench_median "$RES/slow-n$N.wall")" -v f="$(bench_median "$RES/fast-n$N.wall")" \
        'BEGIN { if (s == "n/a" || f == "n/a") print "n/a"; else printf "%+.2f s", s - f }')
    echo "  -n $N: x $ratio ($extra)"
done

exit "$BENCH_FAILED"
