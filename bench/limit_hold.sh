#!/usr/bin/env bash
# How well one job holds its --limit-rate over about ten seconds with 1, 4 and 16 connections
# asked: quillaby-cli get of a file the limit takes BENCH_HOLD_SECONDS (10) to bring, from nginx
# on 127.0.0.1. Prints, per limit and connection count, the median achieved rate as a share of the
# limit (the file's size over the whole run's wall time, start and probe included) and the
# connections and requests nginx saw; aria2c with the same limit beside it when it is installed.
# Usage: bench/limit_hold.sh [BUILD_DIR]
#   BENCH_RUNS (3), BENCH_HOLD_RATES ("500k 2M"), BENCH_HOLD_CONNECTIONS ("1 4 16"),
#   BENCH_HOLD_SECONDS (10), BENCH_HOLD_PEER (1: aria2c too), BENCH_TMP
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

BENCH_RUNS=${BENCH_RUNS:-3}
RATES=${BENCH_HOLD_RATES:-500k 2M}
CONNS=${BENCH_HOLD_CONNECTIONS:-1 4 16}
SECONDS_HELD=${BENCH_HOLD_SECONDS:-10}
PEER=${BENCH_HOLD_PEER:-1}
[ "$PEER" = 1 ] && ! command -v aria2c >/dev/null 2>&1 && PEER=0

bench_init "${1:-build}"
bench_machine_line
bench_nginx_start

# "500k" -> 512000, "2M" -> 2097152 (the suffixes as --limit-rate reads them).
bytes_of() {
    awk -v t="$1" 'BEGIN {
        n = t + 0; s = substr(t, length(t)); f = 1
        if (s == "k" || s == "K") f = 1024; else if (s == "m" || s == "M") f = 1048576
        printf "%d\n", n * f }'
}

ours() { CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n "$N" --limit-rate "$RATE"); }
peer_aria2c() {
    CMD=(aria2c --no-conf -q -x "$N" -s "$N" -k 1M --max-download-limit="$RATE"
         -d "$(dirname "$1")" -o "$(basename "$1")" "$URL")
}

# One line per tool and case: median share of the limit, its spread, nginx's counts.
report() {
    local label=$1 shares=$RES/$1.share
    printf '  %-8s %-7s -n %-3s share of the limit %s (min %s, max %s)  connections %s  requests %s  sha256 %s\n' \
        "$2" "$RATE" "$N" "$(bench_median "$shares")" "$(sort -g "$shares" | head -n1)" \
        "$(sort -g "$shares" | tail -n1)" "$(bench_median "$RES/$label.conns" %.0f)" \
        "$(bench_median "$RES/$label.reqs" %.0f)" "$(cat "$RES/$label.checked" 2>/dev/null || echo -)"
}

measure() {
    local label=$1 fn=$2
    bench_nginx_mark
    if bench_measure "$label" "$fn"; then
        bench_nginx_counts
        awk -v b="$BYTES" -v w="$RUN_WALL" -v r="$LIMIT" 'BEGIN { printf "%.4f\n", (b / w) / r }' >>"$RES/$label.share"
        echo "$NGINX_CONNECTIONS" >>"$RES/$label.conns"
        echo "$NGINX_REQUESTS" >>"$RES/$label.reqs"
    fi
}

for RATE in $RATES; do
    LIMIT=$(bytes_of "$RATE")
    BYTES=$(( LIMIT * SECONDS_HELD ))
    head -c "$BYTES" /dev/urandom >"$WORK/www/held.bin" || bench_die "cannot write the file"
    BENCH_SHA=$(bench_sha256 "$WORK/www/held.bin")
    URL=$NGINX_URL/files/held.bin
    for N in $CONNS; do
        echo "$RATE ($LIMIT B/s), $BYTES bytes, -n $N: $BENCH_RUNS rounds"
        for r in $(seq "$BENCH_RUNS"); do
            if [ "$PEER" = 1 ] && [ $(( r % 2 )) -eq 0 ]; then
                measure "aria2c-$RATE-$N" peer_aria2c
                measure "ours-$RATE-$N" ours
            else
                measure "ours-$RATE-$N" ours
                [ "$PEER" = 1 ] && measure "aria2c-$RATE-$N" peer_aria2c
            fi
        done
        report "ours-$RATE-$N" quillaby
        [ "$PEER" = 1 ] && report "aria2c-$RATE-$N" aria2c
    done
done
exit "$BENCH_FAILED"
