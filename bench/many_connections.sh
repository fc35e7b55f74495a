#!/usr/bin/env bash
# One job over 1000 connections: quillaby-cli get -n 1000 of a 256 MiB file from nginx on 127.0.0.1
# (worker_connections 4096). Each run must finish with the right sha256; prints the wall time and the
# peak resident set ("Maximum resident set size" of GNU time, the %M field) against 200 MiB.
# Usage: bench/many_connections.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_MANY_MIB, BENCH_MANY_N, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"

MIB=${BENCH_MANY_MIB:-256}
N=${BENCH_MANY_N:-1000}
TARGET_MIB=200

bench_nginx_start
bench_machine_line
echo "making a random file of $MIB MiB"
bench_random_file "$WORK/www/many.bin" "$MIB"
BENCH_SHA=$(bench_sha256 "$WORK/www/many.bin")
URL=$NGINX_URL/files/many.bin

ours() {
    CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n "$N")
}

echo
echo "-n $N, $MIB MiB, $BENCH_RUNS runs (each output checked with sha256); each run starts once"
echo "at most ${BENCH_TW_LIMIT:-2000} loopback sockets are in TIME-WAIT (waiting up to 70 s)"
for r in $(seq "$BENCH_RUNS"); do
    bench_settle_tcp
    tw=$(bench_time_wait_count)
    bench_nginx_mark
    # Every run is checked, not only the first: finishing whole is the point here.
    rm -f "$RES/many.checked"
    if bench_measure many ours; then
        bench_nginx_counts
        printf '  run %d: %7.2f s %7.2f cpu  peak RSS %6.1f MiB  sha256 %s  %s connections, %s requests  (%s in TIME-WAIT before)\n' \
            "$r" "$RUN_WALL" "$RUN_CPU" "$(awk -v k="$RUN_RSS_KIB" 'BEGIN { print k / 1024 }')" \
            "$(cat "$RES/many.checked")" "$NGINX_CONNECTIONS" "$NGINX_REQUESTS" "${tw:-?}"
        [ "$(cat "$RES/many.checked")" = ok ] || echo x >>"$RES/many.badsha"
    else
        bench_nginx_counts
        printf '  run %d: failed after %.2f s, %s connections, %s requests  (%s in TIME-WAIT before)\n' \
            "$r" "$RUN_WALL" "$NGINX_CONNECTIONS" "$NGINX_REQUESTS" "${tw:-?}"
    fi
done

rss_kib=$(bench_median "$RES/many.rss" %.0f)
max_kib=$(sort -g "$RES/many.rss" 2>/dev/null | tail -n1)
echo
echo "medians over $(bench_count "$RES/many.wall") finished runs ($(bench_count "$RES/many.fail") failed, $(bench_count "$RES/many.badsha") wrong sha256):"
echo "  wall $(bench_median "$RES/many.wall") s, cpu $(bench_median "$RES/many.cpu") s"
if [ "$rss_kib" != n/a ]; then
    med_mib=$(awk -v k="$rss_kib" 'BEGIN { printf "%.1f", k / 1024 }')
    max_mib=$(awk -v k="$max_kib" 'BEGIN { printf "%.1f", k / 1024 }')
    echo "  peak RSS $med_mib MiB (largest $max_mib MiB); target <= $TARGET_MIB MiB: $(bench_verdict "$max_mib" '<=' "$TARGET_MIB")"
    [ "$(bench_verdict "$max_mib" '<=' "$TARGET_MIB")" = met ] || BENCH_FAILED=1
else
    echo "  peak RSS: no finished run"
    BENCH_FAILED=1
fi

exit "$BENCH_FAILED"
