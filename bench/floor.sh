#!/usr/bin/env bash
# Ours beside the floor: the least program that fetches a file over 16 ranged connections with
# socket -> pipe -> file splices after reserving the file's blocks (bench/floor.cpp, built here),
# and beside curl's one stream. 1 GiB from nginx on 127.0.0.1, wall and cpu, pair by pair.
# Usage: bench/floor.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_BIG_MIB, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
bench_need curl g++

BIG_MIB=${BENCH_BIG_MIB:-1024}
FLOOR=$WORK/floor
g++ -O2 -std=c++20 -pthread "$here/floor.cpp" -o "$FLOOR" || bench_die "cannot build bench/floor.cpp"

ours16() {
    CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n 16)
}
floor16() {
    CMD=("$FLOOR" 127.0.0.1 "$NGINX_PORT" /files/big.bin "$1" 16)
}
curl1() {
    CMD=(curl -q -sS -f -o "$1" "$URL")
}

bench_nginx_start
bench_machine_line

echo "making a random file of $BIG_MIB MiB"
bench_random_file "$WORK/www/big.bin" "$BIG_MIB"
BENCH_SHA=$(bench_sha256 "$WORK/www/big.bin")
URL=$NGINX_URL/files/big.bin

echo
echo "$BIG_MIB MiB over HTTP, nginx on 127.0.0.1, 16 connections, $BENCH_RUNS rounds; ours next to"
echo "the floor and to curl, order alternating"
bench_paired "$BENCH_RUNS" ours ours16 floor floor16 curl curl1
echo
echo "  medians:"
bench_report_tools ours floor curl
echo "  medians of the pair ratios (ours / peer):"
bench_report_ratio ours floor 1.15 1.15
bench_report_ratio ours curl - -
exit "$BENCH_FAILED"
