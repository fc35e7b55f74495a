#!/usr/bin/env bash
# A queue of small files over a long link: 200 files of 64 KiB (BENCH_WAN_FILES, BENCH_WAN_KIB)
# queued at once, fetched through our relay (bench/relay.cpp, built here) that adds an 80 ms round
# trip (BENCH_WAN_RTT_MS) to everything between the client and nginx, over HTTP and over HTTPS.
# Ours: `quillaby-cli add -i LIST` then `run` with TOTALREAD 16, against `aria2c -j16 -i LIST`.
# Prints wall medians, the pair ratios and the connections each tool opened (the relay counts them);
# every output file is compared with its source.
# Usage: bench/queue_wan.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_WAN_FILES, BENCH_WAN_KIB,
#        BENCH_WAN_RTT_MS, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
bench_need aria2c g++ openssl
FILES=${BENCH_WAN_FILES:-200}
KIB=${BENCH_WAN_KIB:-64}
RTT=${BENCH_WAN_RTT_MS:-80}
RELAY=$WORK/relay
g++ -O2 -std=c++20 -pthread "$here/relay.cpp" -o "$RELAY" || bench_die "cannot build bench/relay.cpp"

mkdir -p "$WORK/tls"
NGINX_TLS_CERT=$WORK/tls/cert.pem
NGINX_TLS_KEY=$WORK/tls/key.pem
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$NGINX_TLS_KEY" -out "$NGINX_TLS_CERT" \
    >"$WORK/tls/openssl.log" 2>&1 || bench_die "openssl could not make the certificate"

bench_machine_line
echo "making $FILES random files of $KIB KiB"
bench_queue_files "$WORK/www/q" "$FILES" "$KIB"
bench_nginx_start

# relay_start TARGET_PORT: a fresh relay for one run; sets RELAY_PID and RELAY_PORT.
relay_start() {
    : >"$WORK/relay.port"
    "$RELAY" "$1" "$RTT" >"$WORK/relay.port" 2>"$WORK/relay.err" &
    RELAY_PID=$!
    BENCH_PIDS+=("$RELAY_PID")
    local i
    for i in $(seq 100); do
        [ -s "$WORK/relay.port" ] && { RELAY_PORT=$(head -n1 "$WORK/relay.port"); return 0; }
        sleep 0.05
    done
    bench_die "the relay did not start"
}
# relay_stop: sets RELAY_CONNECTIONS from its last words.
relay_stop() {
    kill -TERM "$RELAY_PID" 2>/dev/null
    wait "$RELAY_PID" 2>/dev/null
    bench_forget_pid "$RELAY_PID"
    RELAY_CONNECTIONS=$(sed -n 's/^relay: \([0-9]*\) connections$/\1/p' "$WORK/relay.err" | tail -n1)
}

ours() {
    local p
    p=$(queue_profile)
    CMD=(env QUILLABY_CA_FILE="$NGINX_TLS_CERT" sh -c "\"\$0\" --profile \"\$1\" add -i \"\$2\" >/dev/null && \"\$0\" --profile \"\$1\" run -q" "$QB_CLI" "$p" "$WORK/q.list")
}
aria() {
    mkdir -p "$OUT/dir"
    CMD=(aria2c --no-conf -q -j16 --ca-certificate="$NGINX_TLS_CERT" -d "$OUT/dir" -i "$WORK/q.list")
}

# run_one LABEL FN SCHEME TARGET_PORT
run_one() {
    local label=$1 fn=$2 scheme=$3 target=$4 i
    bench_clear_out
    relay_start "$target"
    for i in $(seq "$FILES"); do echo "$scheme://127.0.0.1:$RELAY_PORT/files/q/f$i.bin"; done >"$WORK/q.list"
    CMD=()
    "$fn"
    local ok=0
    bench_time "${CMD[@]}" || ok=1
    relay_stop
    if [ $ok -ne 0 ]; then
        bench_note "$label failed:"; tail -n 5 "$WORK/last.log" >&2
        echo x >>"$RES/$label.fail"; BENCH_FAILED=1
        return 1
    fi
    check_queue "$label" "$OUT/dir"
    echo "$RUN_WALL" >>"$RES/$label.wall"
    echo "$RUN_CPU" >>"$RES/$label.cpu"
    echo "$RELAY_CONNECTIONS" >>"$RES/$label.conn"
    printf '  %-12s %7.3f s  %6.2f cpu  %5s connections\n' "$label" "$RUN_WALL" "$RUN_CPU" "$RELAY_CONNECTIONS"
    bench_clear_out
}

for scheme in http https; do
    port=$NGINX_PORT
    [ "$scheme" = https ] && port=$NGINX_TLS_PORT
    echo
    echo "$FILES x $KIB KiB queued at once over $scheme, $RTT ms round trips; $BENCH_RUNS rounds, order alternating"
    for r in $(seq "$BENCH_RUNS"); do
        if [ $(( r % 2 )) -eq 1 ]; then order="ours aria"; else order="aria ours"; fi
        for fn in $order; do
            run_one "$fn-$scheme" "$fn" "$scheme" "$port" && eval "w_$fn=$RUN_WALL"
        done
        awk -v a="$w_ours" -v b="$w_aria" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' >>"$RES/ours-aria-$scheme.wallratio"
    done
done

echo
echo "medians:"
printf '  %-12s %10s %10s %12s %6s %s\n' tool "wall s" "cpu s" connections runs sha256
for l in ours-http aria-http ours-https aria-https; do
    printf '  %-12s %10s %10s %12s %6s %s\n' "$l" "$(bench_median "$RES/$l.wall")" \
        "$(bench_median "$RES/$l.cpu")" "$(bench_median "$RES/$l.conn" %.0f)" \
        "$(bench_count "$RES/$l.wall")" "$(cat "$RES/$l.checked" 2>/dev/null || echo -)"
done
for scheme in http https; do
    w=$(bench_median "$RES/ours-aria-$scheme.wallratio")
    echo "  ours / aria2c -j16 over $scheme: wall $w (target <= 1.0: $(bench_verdict "$w" '<=' 1.0))"
done
exit "$BENCH_FAILED"
