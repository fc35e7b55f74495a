#!/usr/bin/env bash
# HTTP from nginx on 127.0.0.1: quillaby-cli against aria2c, curl and axel.
#  (a) 1 GiB, 16 connections, no limit: wall and cpu, pair by pair.
#  (b) 256 MiB from a location limited to 2 MiB/s per connection, 16 connections: ours and axel.
# Usage: bench/http.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_SLOW_RUNS, BENCH_BIG_MIB, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
bench_need aria2c curl axel

BIG_MIB=${BENCH_BIG_MIB:-1024}
SLOW_MIB=${BENCH_SLOW_MIB:-256}
SLOW_RUNS=${BENCH_SLOW_RUNS:-3}

ours16() {
    CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n 16)
}
aria2c16() {
    CMD=(aria2c --no-conf --no-netrc -q -x16 -s16 -k1M --allow-overwrite=true
         --auto-file-renaming=false -d "$(dirname "$1")" -o "$(basename "$1")" "$URL")
}
curl1() {
    CMD=(curl -q -sS -f -o "$1" "$URL")
}
axel16() {
    CMD=(axel -q -n 16 -o "$1" "$URL")
}

bench_nginx_start
bench_machine_line

echo "making a random file of $BIG_MIB MiB"
bench_random_file "$WORK/www/big.bin" "$BIG_MIB"
BENCH_SHA=$(bench_sha256 "$WORK/www/big.bin")
URL=$NGINX_URL/files/big.bin

echo
echo "(a) $BIG_MIB MiB over HTTP, nginx on 127.0.0.1, $BENCH_RUNS rounds; ours next to each peer,"
echo "    order alternating; output in one folder ($OUT), deleted after each run"
bench_paired "$BENCH_RUNS" ours ours16 aria2c aria2c16 curl curl1 axel axel16
echo
echo "  medians:"
bench_report_tools ours aria2c curl axel
echo "  medians of the pair ratios (ours / peer):"
bench_report_ratio ours aria2c 0.5 -
bench_report_ratio ours curl 0.8 1.0
bench_report_ratio ours axel - -
rm -f "$WORK/www/big.bin"

echo
echo "making a random file of $SLOW_MIB MiB"
bench_random_file "$WORK/www/slow.bin" "$SLOW_MIB"
BENCH_SHA=$(bench_sha256 "$WORK/www/slow.bin")
URL=$NGINX_URL/slow/slow.bin
# The labels differ from part (a) so each keeps its own medians and sha256 check.
slow_ours() { ours16 "$@"; }
slow_axel() { axel16 "$@"; }

echo
echo "(b) $SLOW_MIB MiB, nginx limit_rate 2m per connection, 16 connections, $SLOW_RUNS rounds"
bench_paired "$SLOW_RUNS" ours-2m slow_ours axel-2m slow_axel
echo
echo "  medians:"
bench_report_tools ours-2m axel-2m
echo "  medians of the pair ratios (ours / peer):"
bench_report_ratio ours-2m axel-2m 1.0 -

exit "$BENCH_FAILED"
