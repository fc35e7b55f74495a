#!/usr/bin/env bash
# HTTPS from nginx on 127.0.0.1 with a self-signed certificate made here: 1 GiB over 16
# connections, quillaby-cli against aria2c and one curl stream, wall and cpu pair by pair.
# The peers skip the certificate check, and so does ours (--insecure). With BENCH_TLS_VERIFY=1 all
# three trust the certificate instead (ours through QUILLABY_CA_FILE, curl --cacert, aria2c
# --ca-certificate), which adds the check's cost to every side.
# Usage: bench/https.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_BIG_MIB, BENCH_TLS_VERIFY, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
bench_need aria2c curl openssl

BIG_MIB=${BENCH_BIG_MIB:-1024}
VERIFY=${BENCH_TLS_VERIFY:-0}

NGINX_TLS_CERT=$WORK/tls/cert.pem
NGINX_TLS_KEY=$WORK/tls/key.pem
mkdir -p "$WORK/tls"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$NGINX_TLS_KEY" -out "$NGINX_TLS_CERT" \
    >"$WORK/tls/openssl.log" 2>&1 || { cat "$WORK/tls/openssl.log" >&2; bench_die "openssl could not make the certificate"; }

ours16() {
    if [ "$VERIFY" = 1 ]; then
        CMD=(env QUILLABY_CA_FILE="$NGINX_TLS_CERT" "$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n 16)
    else
        CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n 16 --insecure)
    fi
}
aria2c16() {
    local trust=(--check-certificate=false)
    [ "$VERIFY" = 1 ] && trust=(--ca-certificate="$NGINX_TLS_CERT")
    CMD=(aria2c --no-conf --no-netrc -q "${trust[@]}" -x16 -s16 --allow-overwrite=true
         --auto-file-renaming=false -d "$(dirname "$1")" -o "$(basename "$1")" "$URL")
}
curl1() {
    local trust=(-k)
    [ "$VERIFY" = 1 ] && trust=(--cacert "$NGINX_TLS_CERT")
    CMD=(curl -q -sS -f "${trust[@]}" -o "$1" "$URL")
}

bench_nginx_start
bench_machine_line
echo "making a random file of $BIG_MIB MiB"
bench_random_file "$WORK/www/big.bin" "$BIG_MIB"
BENCH_SHA=$(bench_sha256 "$WORK/www/big.bin")
URL=$NGINX_TLS_URL/files/big.bin

echo
echo "$BIG_MIB MiB over HTTPS ($(openssl version | cut -d' ' -f1-2), certificate check $([ "$VERIFY" = 1 ] && echo on || echo off)),"
echo "nginx on 127.0.0.1, $BENCH_RUNS rounds; ours next to each peer, order alternating"
bench_paired "$BENCH_RUNS" ours ours16 aria2c aria2c16 curl curl1
echo
echo "  medians:"
bench_report_tools ours aria2c curl
echo "  medians of the pair ratios (ours / peer):"
bench_report_ratio ours aria2c 1.0 1.0
bench_report_ratio ours curl 0.5 1.0

exit "$BENCH_FAILED"
