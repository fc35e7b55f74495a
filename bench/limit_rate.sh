#!/usr/bin/env bash
# The speed limit of one job: quillaby-cli get --limit-rate over 8 connections against nginx on
# 127.0.0.1, next to curl --limit-rate on one stream. Prints each tool's average rate over the
# whole run (start, probe and store included) as a share of the limit; a limit held across all
# connections comes out close to, and not above, 1.
# Usage: bench/limit_rate.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_LIMIT_MIB, BENCH_LIMIT_RATE_MIB, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
bench_need curl

MIB=${BENCH_LIMIT_MIB:-64}
LIMIT=${BENCH_LIMIT_RATE_MIB:-8}

bench_machine_line
echo "making a random file of $MIB MiB"
bench_random_file "$WORK/www/limited.bin" "$MIB"
BENCH_SHA=$(bench_sha256 "$WORK/www/limited.bin")
bench_nginx_start
URL=$NGINX_URL/files/limited.bin

ours() { CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n 8 --limit-rate "${LIMIT}M"); }
peer_curl() { CMD=(curl -sS -f --limit-rate "${LIMIT}M" -o "$1" "$URL"); }

echo "$MIB MiB with a limit of $LIMIT MiB/s; $BENCH_RUNS rounds, order alternating"
bench_paired "$BENCH_RUNS" quillaby ours curl peer_curl

echo
bench_report_tools quillaby curl
echo "average rate as a share of the limit (median wall):"
for l in quillaby curl; do
    awk -v l="$l" -v w="$(bench_median "$RES/$l.wall")" -v m="$MIB" -v r="$LIMIT" \
        'BEGIN { if (w == "n/a") print "  " l ": n/a"; else printf "  %-10s %.3f\n", l, (m / w) / r }'
done
exit "$BENCH_FAILED"
