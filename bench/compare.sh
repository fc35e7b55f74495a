#!/usr/bin/env bash
# Every scenario in one go, quillaby-cli next to aria2c, axel and curl on the same server, and one
# table: wall and cpu medians, the requests and connections the server saw, peak RSS, sha256 checks;
# then the targets, each with its figure, its bound and met / missed.
#  (a) fast:   nginx on 127.0.0.1, no limit, 1 GiB, 16 connections (curl: one stream)
#  (b) tail:   our fault server, every 4th connection trickled at 50 KB/s, 64 MiB, 16 connections,
#              each tool also against the same server untroubled ("clean")
#  (c) 2m:     every response at 2 MiB/s, 256 MiB and 1 GiB; from our fault server, which holds
#              the rate from a response's first byte (BENCH_2M_SERVER=nginx: nginx's /slow/, whose
#              limit_rate lets each request's first second through unlimited, so many short
#              requests beat the cap)
#  (d) https:  nginx over TLS, 1 GiB, 16 connections
#  (e) many:   1000 connections, 256 MiB, peak RSS
# Ours runs with default settings on a fresh profile; "classic" is the same with ADAPTIVE set to 0
# first, the first-fit split rule and a fresh connection per piece.
# Usage: bench/compare.sh [BUILD_DIR]
#   BENCH_RUNS (3)  BENCH_SCENARIOS ("a b c d e")  BENCH_FAST_MIB (1024)  BENCH_TAIL_MIB (64)
#   BENCH_TRICKLE_RATE (50000)  BENCH_TAIL_TIMEOUT (120)  BENCH_2M_MIBS ("256 1024")
#   BENCH_2M_CURL_RUNS (1)  BENCH_2M_SERVER (fault; or nginx)  BENCH_2M_RATE (2097152)  BENCH_TLS_MIB (1024)  BENCH_MANY_MIB (256)  BENCH_MANY_N (1000)
#   BENCH_TMP  BENCH_TIMEOUT (900)
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-3}
. "$here/lib.sh"
BENCH_RUNS=$runs
bench_init "${1:-build}"
bench_need aria2c curl axel openssl
[ -x "$QB_FAULT" ] || bench_die "$QB_FAULT is missing; build the quillaby-fault-server target"

SCENARIOS=${BENCH_SCENARIOS:-a b c d e}
FAST_MIB=${BENCH_FAST_MIB:-1024}
TAIL_MIB=${BENCH_TAIL_MIB:-64}
TRICKLE_RATE=${BENCH_TRICKLE_RATE:-50000}
TAIL_TIMEOUT=${BENCH_TAIL_TIMEOUT:-120}
SLOW_MIBS=${BENCH_2M_MIBS:-256 1024}
SLOW_CURL_RUNS=${BENCH_2M_CURL_RUNS:-1}
SLOW_SERVER=${BENCH_2M_SERVER:-fault}
SLOW_RATE=${BENCH_2M_RATE:-2097152}
TLS_MIB=${BENCH_TLS_MIB:-1024}
MANY_MIB=${BENCH_MANY_MIB:-256}
MANY_N=${BENCH_MANY_N:-1000}
RUN_TIMEOUT=${BENCH_TIMEOUT:-900}
DEFAULT_CONNECTIONS=30   # THREADNUM's default: what "defaults" means for a new profile
ROWS=()                  # table rows in order, "scenario|tool" keys
declare -A SEEN=()

# ---- the commands; each fills CMD for the output path $1, downloading $URL --------------------

ours_cmd() {  # ours_cmd OUTPUT [-n N] [--insecure]...
    local out=$1
    shift
    CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$out" "$@")
}
# The classic rule: the setting goes into the fresh profile before the timed run starts.
classic_cmd() {
    local out=$1 p
    shift
    p=$(bench_new_profile)
    "$QB_CLI" --profile "$p" set ADAPTIVE 0 >/dev/null || bench_die "quillaby-cli set ADAPTIVE 0 failed"
    CMD=("$QB_CLI" --profile "$p" get "$URL" -o "$out" "$@")
}
aria2c_cmd() {  # aria2c_cmd OUTPUT CONNECTIONS [EXTRA]...
    local out=$1 n=$2
    shift 2
    CMD=(aria2c --no-conf --no-netrc -q -x"$n" -s"$n" -k1M "$@" --allow-overwrite=true
         --auto-file-renaming=false -d "$(dirname "$out")" -o "$(basename "$out")" "$URL")
}
axel_cmd() {  # axel_cmd OUTPUT CONNECTIONS [EXTRA]...
    local out=$1 n=$2
    shift 2
    CMD=(axel -q -n "$n" "$@" -o "$out" "$URL")
}
curl_cmd() {  # curl_cmd OUTPUT [EXTRA]...
    local out=$1
    shift
    CMD=(curl -q -sS -f "$@" -o "$out" "$URL")
}

# ---- one run ---------------------------------------------------------------------------------

# run_one SCEN TOOL ROUND SERVER CMDFN [ARGS...]: one timed download. SERVER is "nginx PATH"
# (counts from nginx's access log) or "fault FLAGS..." (a fresh fault server, whose count of
# connections decides which ones trickle; its exit report gives the counts). Every run's output
# is checked against BENCH_SHA. Records into $RES/SCEN.TOOL.{wall,cpu,rss,req,conn,ok,bad,fail}
# and $RES/SCEN.TOOL.rROUND (the wall time, for the ratios within a round).
run_one() {
    local scen=$1 tool=$2 round=$3 server=$4 fn=$5
    shift 5
    local key=$scen.$tool target=$OUT/$scen-$tool.bin status=0 req=? conn=? kind=${server%% *}
    [ -n "${SEEN[$key]:-}" ] || { SEEN[$key]=1; ROWS+=("$scen|$tool"); }
    bench_clear_out
    if [ "$kind" = fault ]; then
        # shellcheck disable=SC2086  # the flags are words
        bench_fault_start "$SRC" ${server#fault}
        URL=$FAULT_URL
    else
        URL=$BASE_URL/${server#nginx }
        bench_nginx_mark
    fi
    CMD=()
    "$fn" "$target" "$@"
    BENCH_TIMEOUT=$RUN_TIMEOUT bench_time "${CMD[@]}" || status=$?
    if [ "$kind" = fault ]; then
        bench_fault_stop
        req=$FAULT_REQUESTS conn=$FAULT_CONNECTIONS
    else
        bench_nginx_counts
        req=$NGINX_REQUESTS conn=$NGINX_CONNECTIONS
    fi
    local verdict
    if [ "$status" -ne 0 ]; then
        if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
            verdict="timed out after $RUN_TIMEOUT s"
            echo x >>"$RES/$key.timeout"
            echo "$RUN_TIMEOUT" >"$RES/$key.limit"
        else
            verdict="failed (status $status): $(tail -n 1 "$WORK/last.log" | cut -c1-80)"
            echo x >>"$RES/$key.fail"
            BENCH_FAILED=1
        fi
        # What a cut-short run cost is still worth a line; its figures stay out of the medians.
    else
        local got
        got=$( [ -f "$target" ] && bench_sha256 "$target")
        if [ "$got" = "$BENCH_SHA" ]; then
            verdict="sha256 ok"
            echo x >>"$RES/$key.ok"
        else
            verdict="sha256 WRONG (${got:-no file})"
            echo x >>"$RES/$key.bad"
            BENCH_FAILED=1
        fi
        echo "$RUN_WALL" >>"$RES/$key.wall"
        echo "$RUN_CPU" >>"$RES/$key.cpu"
        echo "$RUN_RSS_KIB" >>"$RES/$key.rss"
        echo "$req" >>"$RES/$key.req"
        echo "$conn" >>"$RES/$key.conn"
        echo "$RUN_WALL" >"$RES/$key.r$round"
    fi
    printf '  %-6s %-16s round %d %8.2f s %7.2f cpu %7.1f MiB %7s req %6s conn  %s\n' \
        "$scen" "$tool" "$round" "$RUN_WALL" "$RUN_CPU" \
        "$(awk -v k="$RUN_RSS_KIB" 'BEGIN { print k / 1024 }')" "$req" "$conn" "$verdict"
    bench_clear_out
    [ "$status" -eq 0 ]
}

# in_round ROUND PLAN...: runs the planned runs (each "SCEN TOOL SERVER CMDFN ARGS", '|'-separated
# words) once each, in order in odd rounds and reversed in even ones, so a machine that drifts
# weighs on every tool alike.
in_round() {
    local round=$1 i plan w
    shift
    local plans=("$@")
    if [ $(( round % 2 )) -eq 0 ]; then
        local rev=()
        for (( i = ${#plans[@]} - 1; i >= 0; i-- )); do rev+=("${plans[i]}"); done
        plans=("${rev[@]}")
    fi
    for plan in "${plans[@]}"; do
        IFS='|' read -r -a w <<<"$plan"
        [ "$SETTLE" = 1 ] && bench_settle_tcp
        run_one "${w[0]}" "${w[1]}" "$round" "${w[2]}" "${w[@]:3}"
    done
}

# ratio_median A B: the median over the rounds of A's wall / B's wall (keys SCEN.TOOL), both from
# the same round.
ratio_median() {
    local a=$1 b=$2 f r
    f=$RES/ratio.$a.$b
    : >"$f"
    for (( r = 1; r <= BENCH_RUNS; r++ )); do
        [ -f "$RES/$a.r$r" ] && [ -f "$RES/$b.r$r" ] &&
            awk -v x="$(cat "$RES/$a.r$r")" -v y="$(cat "$RES/$b.r$r")" 'BEGIN { if (y > 0) printf "%.4f\n", x / y }' >>"$f"
    done
    bench_median "$f"
}

med() { bench_median "$RES/$1" "${2:-%.3f}"; }
# The quotient of two medians, or n/a.
quot() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "n/a" || b == "n/a" || b == 0) print "n/a"; else printf "%.3f\n", a / b }'; }

TARGETS=()
# target TEXT FIGURE BOUND: "met" when FIGURE <= BOUND.
target() {
    local v
    v=$(bench_verdict "$2" '<=' "$3")
    [ "$v" = "NOT met" ] && v=missed
    TARGETS+=("$(printf '%-66s %8s  <= %-6s %s' "$1" "$2" "$3" "$v")")
}

SETTLE=0
[ -z "$(bench_time_wait_count)" ] && bench_note "ss (iproute2) is missing: runs go back to back"

NGINX_TLS_CERT=$WORK/tls/cert.pem
NGINX_TLS_KEY=$WORK/tls/key.pem
mkdir -p "$WORK/tls"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$NGINX_TLS_KEY" -out "$NGINX_TLS_CERT" \
    >"$WORK/tls/openssl.log" 2>&1 || { cat "$WORK/tls/openssl.log" >&2; bench_die "openssl could not make the certificate"; }
bench_nginx_start
MACHINE=$(bench_machine_line)
echo "$MACHINE"
echo "quillaby-cli from $BUILD$(git -C "$here" rev-parse --short HEAD 2>/dev/null | sed "s/^/, source at commit /")"
echo "peers: $(aria2c --version | head -n1), $(axel --version | head -n1), $(curl --version | head -n1 | cut -d' ' -f1-2)"
echo "$BENCH_RUNS rounds; in each every tool runs once, in order in odd rounds and reversed in even ones"

# make_source MIB: the random file every tool of a scenario downloads.
make_source() {
    rm -f "$WORK/www/"*.bin
    SRC=$WORK/www/src-$1.bin
    bench_random_file "$SRC" "$1"
    BENCH_SHA=$(bench_sha256 "$SRC")
    BASE_URL=$NGINX_URL
}

for scenario in $SCENARIOS; do
    case $scenario in
    a)
        echo
        echo "(a) $FAST_MIB MiB from nginx, no limit, 16 connections (curl: one stream)"
        make_source "$FAST_MIB"
        p=files/$(basename "$SRC")
        for (( r = 1; r <= BENCH_RUNS; r++ )); do
            in_round "$r" "a|ours -n16|nginx $p|ours_cmd|-n|16" "a|aria2c -x16|nginx $p|aria2c_cmd|16" \
                "a|axel -n16|nginx $p|axel_cmd|16" "a|curl|nginx $p|curl_cmd"
        done
        target "(a) fast 1 GiB: ours -n16 wall / curl wall" "$(ratio_median 'a.ours -n16' a.curl)" 0.35
        target "(a) fast 1 GiB: ours -n16 cpu / curl cpu (medians)" \
            "$(quot "$(med 'a.ours -n16.cpu')" "$(med a.curl.cpu)")" 0.5
        ;;
    b)
        echo
        echo "(b) $TAIL_MIB MiB from the fault server, every 4th connection trickled at $TRICKLE_RATE B/s, 16"
        echo "    connections; each tool also against the same server untroubled (clean); a fresh server"
        echo "    for every run; a run longer than $TAIL_TIMEOUT s is cut off"
        make_source "$TAIL_MIB"
        saved_timeout=$RUN_TIMEOUT
        RUN_TIMEOUT=$TAIL_TIMEOUT
        SETTLE=1
        [ -z "$(bench_time_wait_count)" ] && SETTLE=0
        t="fault --trickle-rate $TRICKLE_RATE --trickle-every 4"
        for (( r = 1; r <= BENCH_RUNS; r++ )); do
            plans=("b|ours -n16 clean|fault|ours_cmd|-n|16" "b|ours -n16|$t|ours_cmd|-n|16"
                   "b|classic -n16 clean|fault|classic_cmd|-n|16" "b|classic -n16|$t|classic_cmd|-n|16"
                   "b|aria2c -x16 clean|fault|aria2c_cmd|16" "b|aria2c -x16|$t|aria2c_cmd|16"
                   "b|axel -n16 clean|fault|axel_cmd|16" "b|axel -n16|$t|axel_cmd|16"
                   "b|curl clean|fault|curl_cmd")
            # One stream is the first connection, which trickles: 64 MiB at 50 KB/s is over 20
            # minutes, so curl meets the trickle once, cut off by the bound.
            [ "$r" = 1 ] && plans+=("b|curl|$t|curl_cmd")
            in_round "$r" "${plans[@]}"
        done
        RUN_TIMEOUT=$saved_timeout
        SETTLE=0
        target "(b) trickle: ours -n16 wall / clean wall" "$(ratio_median 'b.ours -n16' 'b.ours -n16 clean')" 2
        target "(b) trickle: ours -n16 requests / clean requests (medians)" \
            "$(quot "$(med 'b.ours -n16.req' %.0f)" "$(med 'b.ours -n16 clean.req' %.0f)")" 10
        ;;
    c)
        SETTLE=1
        [ -z "$(bench_time_wait_count)" ] && SETTLE=0
        for mib in $SLOW_MIBS; do
            echo
            if [ "$SLOW_SERVER" = nginx ]; then
                echo "(c) $mib MiB from nginx /slow/ (limit_rate 2m per request, after a 1 s burst)"
            else
                echo "(c) $mib MiB from the fault server, every response sent at $SLOW_RATE B/s"
            fi
            echo "    ours with defaults ($DEFAULT_CONNECTIONS connections) and with -n16; curl (one stream) in $SLOW_CURL_RUNS round(s)"
            make_source "$mib"
            if [ "$SLOW_SERVER" = nginx ]; then
                srv="nginx slow/$(basename "$SRC")"
            else
                srv="fault --trickle-rate $SLOW_RATE --trickle-every 1"
            fi
            sc=c$mib
            for (( r = 1; r <= BENCH_RUNS; r++ )); do
                plans=("$sc|ours|$srv|ours_cmd" "$sc|classic|$srv|classic_cmd"
                       "$sc|ours -n16|$srv|ours_cmd|-n|16" "$sc|classic -n16|$srv|classic_cmd|-n|16"
                       "$sc|aria2c -x16|$srv|aria2c_cmd|16" "$sc|axel -n16|$srv|axel_cmd|16")
                # One stream at 2 MiB/s takes MIB/2 seconds whatever the client; a few rounds say it.
                [ "$r" -le "$SLOW_CURL_RUNS" ] && plans+=("$sc|curl|$srv|curl_cmd")
                in_round "$r" "${plans[@]}"
            done
        done
        SETTLE=0
        big=$(for m in $SLOW_MIBS; do echo "$m"; done | sort -n | tail -n1)
        target "(c) 2 MiB/s, $big MiB, defaults: requests / $DEFAULT_CONNECTIONS connections (median)" \
            "$(quot "$(med "c$big.ours.req" %.0f)" "$DEFAULT_CONNECTIONS")" 2
        target "(c) 2 MiB/s, $big MiB: ours (defaults) wall / axel -n16 wall" \
            "$(ratio_median "c$big.ours" "c$big.axel -n16")" 1
        ;;
    d)
        echo
        echo "(d) $TLS_MIB MiB from nginx over TLS ($(openssl version | cut -d' ' -f1-2)), 16 connections, every"
        echo "    tool skipping the certificate check"
        make_source "$TLS_MIB"
        BASE_URL=$NGINX_TLS_URL
        p=files/$(basename "$SRC")
        for (( r = 1; r <= BENCH_RUNS; r++ )); do
            in_round "$r" "d|ours -n16|nginx $p|ours_cmd|-n|16|--insecure" \
                "d|aria2c -x16|nginx $p|aria2c_cmd|16|--check-certificate=false" \
                "d|axel -n16|nginx $p|axel_cmd|16|--insecure" "d|curl|nginx $p|curl_cmd|-k"
        done
        target "(d) HTTPS 1 GiB: ours -n16 cpu / curl cpu (medians)" \
            "$(quot "$(med 'd.ours -n16.cpu')" "$(med d.curl.cpu)")" 1
        target "(d) HTTPS 1 GiB: ours -n16 wall / curl wall" "$(ratio_median 'd.ours -n16' d.curl)" 0.5
        ;;
    e)
        echo
        echo "(e) $MANY_MIB MiB from nginx, $MANY_N connections (aria2c: its maximum, 16 per server);"
        echo "    each run starts once at most ${BENCH_TW_LIMIT:-2000} loopback sockets are in TIME-WAIT"
        make_source "$MANY_MIB"
        p=files/$(basename "$SRC")
        SETTLE=1
        [ -z "$(bench_time_wait_count)" ] && SETTLE=0
        for (( r = 1; r <= BENCH_RUNS; r++ )); do
            in_round "$r" "e|ours -n$MANY_N|nginx $p|ours_cmd|-n|$MANY_N" \
                "e|axel -n$MANY_N|nginx $p|axel_cmd|$MANY_N" "e|aria2c -x16|nginx $p|aria2c_cmd|16" \
                "e|curl|nginx $p|curl_cmd"
        done
        SETTLE=0
        max_kib=$(sort -g "$RES/e.ours -n$MANY_N.rss" 2>/dev/null | tail -n1)
        target "(e) $MANY_N connections: ours peak RSS MiB (largest run)" \
            "$(awk -v k="${max_kib:-}" 'BEGIN { if (k == "") print "n/a"; else printf "%.1f\n", k / 1024 }')" 64
        target "(e) $MANY_N connections: ours runs with a wrong or no file" \
            "$(( $(bench_count "$RES/e.ours -n$MANY_N.bad") + $(bench_count "$RES/e.ours -n$MANY_N.fail") + $(bench_count "$RES/e.ours -n$MANY_N.timeout") ))" 0
        ;;
    *) bench_die "unknown scenario: $scenario (a b c d e)" ;;
    esac
done

echo
echo "$MACHINE"
echo "medians over the finished runs; req and conn as the server saw them; rss = peak resident set"
echo
printf '| %-6s | %-18s | %8s | %8s | %8s | %6s | %8s | %-14s |\n' scen tool "wall s" "cpu s" "req" conn "rss MiB" "sha256 ok/runs"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' -------- -------------------- ---------: ---------: ---------: --------: ---------: ----------------
for row in "${ROWS[@]}"; do
    scen=${row%%|*} tool=${row#*|} k=$scen.$tool
    runs=$(( $(bench_count "$RES/$k.ok") + $(bench_count "$RES/$k.bad") + $(bench_count "$RES/$k.fail") + $(bench_count "$RES/$k.timeout") ))
    note="$(bench_count "$RES/$k.ok")/$runs"
    [ -f "$RES/$k.timeout" ] && note+=" ($(bench_count "$RES/$k.timeout") cut off)"
    [ -f "$RES/$k.fail" ] && note+=" ($(bench_count "$RES/$k.fail") failed)"
    rss=$(med "$k.rss" %.0f)
    [ "$rss" != n/a ] && rss=$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')
    wall=$(med "$k.wall" %.2f)
    [ "$wall" = n/a ] && [ -f "$RES/$k.timeout" ] && wall=">$(cat "$RES/$k.limit")"
    printf '| %-6s | %-18s | %8s | %8s | %8s | %6s | %8s | %-14s |\n' "$scen" "$tool" "$wall" \
        "$(med "$k.cpu" %.2f)" "$(med "$k.req" %.0f)" "$(med "$k.conn" %.0f)" "$rss" "$note"
done
echo
echo "targets (ratios are medians over the rounds of the ratio within one round, unless marked medians):"
for t in "${TARGETS[@]}"; do echo "  $t"; done

exit "$BENCH_FAILED"
