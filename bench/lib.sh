# Shared helpers for the benchmark scripts: a work folder with cleanup, random files, nginx and the
# fault server on 127.0.0.1, timed runs, paired runs that alternate ours and a peer, medians and
# ratios. Sourced, not run. Every server binds 127.0.0.1 only.

set -uo pipefail

BENCH_RUNS=${BENCH_RUNS:-5}
BENCH_PIDS=()      # background processes this script started, ended by the cleanup trap
BENCH_FAILED=0     # set when any run failed or a check did not hold; the script's exit status

bench_die() { echo "bench: $*" >&2; exit 2; }
bench_note() { echo "bench: $*" >&2; }

# bench_init BUILD_DIR: checks our programs and the peers, makes the work folder, sets the trap.
# BENCH_TMP picks the parent of the work folder (default $TMPDIR or /tmp); all tools write their
# output into one folder there, so every tool writes to the same disk.
bench_init() {
    BUILD=${1:-build}
    BUILD=$(cd "$BUILD" 2>/dev/null && pwd) || bench_die "no build folder: ${1:-build}"
    QB_CLI=$BUILD/quillaby-cli
    QB_FAULT=$BUILD/quillaby-fault-server
    [ -x "$QB_CLI" ] || bench_die "$QB_CLI is missing; build it first"
    [ -x /usr/bin/time ] || bench_die "/usr/bin/time is missing (Debian package time; tools/bench-deps)"
    WORK=$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/quillaby-bench.XXXXXX") || bench_die "cannot make a work folder"
    OUT=$WORK/out
    RES=$WORK/results
    mkdir -p "$OUT" "$RES" "$WORK/www" "$WORK/profiles"
    trap bench_cleanup EXIT
    trap 'exit 130' INT TERM
}

bench_need() {
    local p
    for p in "$@"; do
        command -v "$p" >/dev/null 2>&1 || bench_die "$p is missing; run tools/bench-deps"
    done
}

bench_cleanup() {
    local pid
    for pid in "${BENCH_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${BENCH_PIDS[@]}"; do
        wait "$pid" 2>/dev/null
    done
    [ -n "${WORK:-}" ] && [ -d "$WORK" ] && rm -rf "$WORK"
}

# Forgets a background process that was ended on purpose.
bench_forget_pid() {
    local keep=() p
    for p in "${BENCH_PIDS[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
    BENCH_PIDS=("${keep[@]}")
}

# bench_random_file PATH MIB: incompressible content, so no layer can shortcut it.
bench_random_file() {
    head -c "$(( $2 * 1024 * 1024 ))" /dev/urandom >"$1" || bench_die "cannot write $1"
}

# Empties the shared output folder, side files (state files, dot files) included.
bench_clear_out() { find "${OUT:?}" -mindepth 1 -delete 2>/dev/null; }

bench_sha256() { sha256sum "$1" | cut -d' ' -f1; }

bench_port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A port below the kernel's ephemeral range that nothing listens on now; nginx's bind is the
# final word, and bench_nginx_start retries when it loses a race.
bench_free_port() {
    local p
    while :; do
        p=$(( 20000 + RANDOM % 12000 ))
        bench_port_open "$p" || { echo "$p"; return; }
    done
}

# bench_nginx_start: serves $WORK/www on 127.0.0.1 with
#   /files/  as fast as it goes
#   /slow/   limit_rate 2m per connection
# and, when NGINX_TLS_CERT and NGINX_TLS_KEY are set, the same over TLS on a second port.
# Sets NGINX_PORT, NGINX_URL and (with TLS) NGINX_TLS_PORT, NGINX_TLS_URL.
bench_nginx_start() {
    bench_need /usr/sbin/nginx
    local dir=$WORK/nginx attempt pid i
    mkdir -p "$dir/tmp"
    for attempt in 1 2 3 4 5; do
        NGINX_PORT=$(bench_free_port)
        NGINX_TLS_PORT=
        local tls=
        if [ -n "${NGINX_TLS_CERT:-}" ]; then
            while NGINX_TLS_PORT=$(bench_free_port); [ "$NGINX_TLS_PORT" = "$NGINX_PORT" ]; do :; done
            tls="    listen 127.0.0.1:$NGINX_TLS_PORT ssl reuseport;
    ssl_certificate $NGINX_TLS_CERT;
    ssl_certificate_key $NGINX_TLS_KEY;"
        fi
        local user=
        [ "$(id -u)" -eq 0 ] && user="user root;"
        # Several workers with reuseport spread the connections, so the server is not the one
        # core that every tool waits on.
        cat >"$dir/nginx.conf" <<EOF
$user
worker_processes ${NGINX_WORKERS:-4};
worker_rlimit_nofile 16384;
error_log $dir/error.log;
pid $dir/nginx.pid;
events { worker_connections 4096; }
http {
  log_format bench '\$pid.\$connection';
  access_log $dir/access.log bench;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 30;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$NGINX_PORT reuseport;
$tls
    location /files/ { alias $WORK/www/; }
    location /slow/ { alias $WORK/www/; limit_rate 2m; }
  }
}
EOF
        rm -f "$dir/nginx.pid"
        /usr/sbin/nginx -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" -g 'daemon off;' \
            >"$dir/stderr.log" 2>&1 &
        pid=$!
        BENCH_PIDS+=("$pid")
        for i in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            if [ -s "$dir/nginx.pid" ] && bench_port_open "$NGINX_PORT" &&
               { [ -z "$NGINX_TLS_PORT" ] || bench_port_open "$NGINX_TLS_PORT"; }; then
                NGINX_PID=$pid
                NGINX_URL=http://127.0.0.1:$NGINX_PORT
                [ -n "$NGINX_TLS_PORT" ] && NGINX_TLS_URL=https://127.0.0.1:$NGINX_TLS_PORT
                return 0
            fi
            sleep 0.1
        done
        kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
        bench_forget_pid "$pid"
    done
    cat "$dir/error.log" "$dir/stderr.log" >&2 2>/dev/null
    bench_die "nginx did not start"
}

# bench_nginx_mark, then bench_nginx_counts after a run: sets NGINX_REQUESTS and NGINX_CONNECTIONS
# to what nginx's access log holds since the mark (one line per request, with its connection's
# worker and serial number).
bench_nginx_mark() { NGINX_LOG_MARK=$(wc -l <"$WORK/nginx/access.log" 2>/dev/null || echo 0); }
bench_nginx_counts() {
    sleep 0.2  # requests the client abandoned are logged once nginx sees the close
    local lines
    lines=$(tail -n +"$(( NGINX_LOG_MARK + 1 ))" "$WORK/nginx/access.log" 2>/dev/null)
    NGINX_REQUESTS=$(printf '%s' "$lines" | grep -c .)
    NGINX_CONNECTIONS=$(printf '%s' "$lines" | sort -u | grep -c .)
}

# bench_fault_start FILE [FLAGS...]: starts our fault server; sets FAULT_PID, FAULT_URL.
bench_fault_start() {
    [ -x "$QB_FAULT" ] || bench_die "$QB_FAULT is missing; build it first"
    local file=$1 i
    shift
    : >"$WORK/fault.port"
    "$QB_FAULT" --file "$file" "$@" >"$WORK/fault.port" 2>"$WORK/fault.err" &
    FAULT_PID=$!
    BENCH_PIDS+=("$FAULT_PID")
    for i in $(seq 100); do
        if [ -s "$WORK/fault.port" ]; then
            FAULT_URL=http://127.0.0.1:$(head -n1 "$WORK/fault.port")/$(basename "$file")
            return 0
        fi
        kill -0 "$FAULT_PID" 2>/dev/null || break
        sleep 0.05
    done
    cat "$WORK/fault.err" >&2
    bench_die "the fault server did not start"
}

# bench_fault_stop: ends it and reads what it saw; sets FAULT_CONNECTIONS, FAULT_REQUESTS.
bench_fault_stop() {
    kill -TERM "$FAULT_PID" 2>/dev/null
    wait "$FAULT_PID" 2>/dev/null
    bench_forget_pid "$FAULT_PID"
    # Its last words: "quillaby-fault-server: N connections, M requests".
    read -r FAULT_CONNECTIONS FAULT_REQUESTS < <(
        sed -n 's/^quillaby-fault-server: \([0-9]*\) connections, \([0-9]*\) requests$/\1 \2/p' \
            "$WORK/fault.err" | tail -n1)
    FAULT_CONNECTIONS=${FAULT_CONNECTIONS:-?}
    FAULT_REQUESTS=${FAULT_REQUESTS:-?}
}

# Loopback sockets in TIME-WAIT on the whole machine; empty when ss (iproute2) is missing.
bench_time_wait_count() {
    command -v ss >/dev/null 2>&1 || return 0
    ss -Htan state time-wait 2>/dev/null | wc -l | tr -d ' '
}

# bench_settle_tcp [MAX_SECONDS]: waits until the TIME-WAIT sockets a previous run left have
# mostly expired (at most BENCH_TW_LIMIT, 2000, remain on the machine), or MAX_SECONDS (70) pass.
# A run that opens thousands of connections holds as many ports for a minute, and the next run's
# connects would pay for them.
bench_settle_tcp() {
    local max=${1:-70} i n
    for (( i = 0; i < max; i++ )); do
        n=$(bench_time_wait_count)
        [ -z "$n" ] && return 0
        [ "$n" -le "${BENCH_TW_LIMIT:-2000}" ] && return 0
        sleep 1
    done
}

# A fresh profile folder for each run of ours, so no job, setting or resume data carries over.
bench_new_profile() {
    rm -rf "$WORK/profiles/p"
    mkdir -p -m 700 "$WORK/profiles/p"
    echo "$WORK/profiles/p"
}

# bench_time CMD...: runs CMD with its output in $WORK/last.log; sets RUN_WALL (seconds, from the
# shell's microsecond clock), RUN_CPU (user+sys of CMD and its children), RUN_RSS_KIB (peak
# resident set of the largest process) and returns CMD's status.
bench_time() {
    local t0 t1 status
    t0=$EPOCHREALTIME
    timeout --kill-after=10 "${BENCH_TIMEOUT:-900}" \
        /usr/bin/time -f '%U %S %M' -o "$WORK/time.txt" "$@" >"$WORK/last.log" 2>&1
    status=$?
    t1=$EPOCHREALTIME
    RUN_WALL=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    # GNU time puts a "Command exited with non-zero status" line first when it fails.
    read -r u s m < <(tail -n1 "$WORK/time.txt" 2>/dev/null)
    RUN_CPU=$(awk -v u="${u:-0}" -v s="${s:-0}" 'BEGIN { printf "%.2f", u + s }')
    RUN_RSS_KIB=${m:-0}
    return "$status"
}

# bench_measure LABEL FN: "FN OUTPUT_PATH" fills the array CMD with the command that downloads
# into OUTPUT_PATH (and may make a fresh profile); CMD then runs timed. The first run of each
# label checks the output's sha256 against BENCH_SHA; every run deletes the output. Appends wall,
# cpu and peak RSS to $RES/LABEL.wall, .cpu and .rss; returns non-zero (and records the failure)
# when the run failed.
bench_measure() {
    local label=$1 fn=$2 target=$OUT/$1.bin
    bench_clear_out
    CMD=()
    "$fn" "$target"
    local status=0
    bench_time "${CMD[@]}" || status=$?
    if [ "$status" -ne 0 ]; then
        bench_note "$label failed (status $status):"
        tail -n 5 "$WORK/last.log" >&2
        echo x >>"$RES/$label.fail"
        BENCH_FAILED=1
        bench_clear_out
        return 1
    fi
    if [ ! -e "$RES/$label.checked" ] && [ -n "${BENCH_SHA:-}" ]; then
        local got
        got=$( [ -f "$target" ] && bench_sha256 "$target")
        if [ "$got" = "$BENCH_SHA" ]; then
            echo ok >"$RES/$label.checked"
        else
            bench_note "$label: sha256 of the output does not match (${got:-no file})"
            echo bad >"$RES/$label.checked"
            BENCH_FAILED=1
        fi
    fi
    echo "$RUN_WALL" >>"$RES/$label.wall"
    echo "$RUN_CPU" >>"$RES/$label.cpu"
    echo "$RUN_RSS_KIB" >>"$RES/$label.rss"
    bench_clear_out
    return 0
}

# bench_paired ROUNDS OURS_LABEL OURS_FN PEER_LABEL PEER_FN [PEER_LABEL PEER_FN]...
# Each round runs ours next to each peer, ours first in odd rounds and second in even ones, so
# slow drift of the machine falls on both sides of a pair. Each pair's wall and cpu ratio (ours /
# peer) goes to $RES/OURS_LABEL-PEER_LABEL.wallratio and .cpuratio.
bench_paired() {
    local rounds=$1 ours=$2 ours_fn=$3 r
    shift 3
    for r in $(seq "$rounds"); do
        local args=("$@")
        while [ "${#args[@]}" -ge 2 ]; do
            local peer=${args[0]} peer_fn=${args[1]} ow oc pw pc ok=1
            args=("${args[@]:2}")
            if [ $(( r % 2 )) -eq 1 ]; then
                bench_measure "$ours" "$ours_fn" || ok=0; ow=$RUN_WALL oc=$RUN_CPU
                bench_measure "$peer" "$peer_fn" || ok=0; pw=$RUN_WALL pc=$RUN_CPU
            else
                bench_measure "$peer" "$peer_fn" || ok=0; pw=$RUN_WALL pc=$RUN_CPU
                bench_measure "$ours" "$ours_fn" || ok=0; ow=$RUN_WALL oc=$RUN_CPU
            fi
            printf '  round %d: %-10s %7.2f s %6.2f cpu   %-10s %7.2f s %6.2f cpu%s\n' \
                "$r" "$ours" "$ow" "$oc" "$peer" "$pw" "$pc" "$([ $ok = 1 ] || echo '   (failed)')"
            [ $ok = 1 ] || continue
            awk -v a="$ow" -v b="$pw" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' \
                >>"$RES/$ours-$peer.wallratio"
            awk -v a="$oc" -v b="$pc" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' \
                >>"$RES/$ours-$peer.cpuratio"
        done
    done
}

# bench_median FILE [FORMAT]: the median of the numbers in FILE, one a line, printed with FORMAT
# (default %.3f); "n/a" when there are none.
bench_median() {
    [ -s "$1" ] || { echo n/a; return; }
    sort -g "$1" | awk -v f="${2:-%.3f}" '{ v[NR] = $1 }
        END { if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2;
              printf f "\n", m }'
}

bench_count() { [ -f "$1" ] && wc -l <"$1" | tr -d ' ' || echo 0; }

# bench_report_tools LABEL...: a line per tool with medians of wall and cpu and its checks.
bench_report_tools() {
    local l
    printf '  %-12s %10s %10s %6s %7s %s\n' tool "wall s" "cpu s" runs failed sha256
    for l in "$@"; do
        printf '  %-12s %10s %10s %6s %7s %s\n' "$l" "$(bench_median "$RES/$l.wall")" \
            "$(bench_median "$RES/$l.cpu")" "$(bench_count "$RES/$l.wall")" \
            "$(bench_count "$RES/$l.fail")" "$(cat "$RES/$l.checked" 2>/dev/null || echo -)"
    done
}

# bench_verdict VALUE OP LIMIT: "met" or "NOT met" for VALUE <= LIMIT (OP is "<=").
bench_verdict() {
    [ "$1" = n/a ] && { echo "no data"; return; }
    awk -v v="$1" -v l="$3" 'BEGIN { print (v <= l ? "met" : "NOT met") }'
}

# bench_report_ratio OURS PEER WALL_TARGET CPU_TARGET: the medians of the pair ratios, each with
# its target beside it ("-" for none).
bench_report_ratio() {
    local ours=$1 peer=$2 wt=$3 ct=$4 w c line
    w=$(bench_median "$RES/$ours-$peer.wallratio")
    c=$(bench_median "$RES/$ours-$peer.cpuratio")
    line=$(printf '  %s / %-10s wall %6s' "$ours" "$peer" "$w")
    [ "$wt" != - ] && line+=$(printf ' (target <= %s: %s)' "$wt" "$(bench_verdict "$w" '<=' "$wt")")
    line+=$(printf '   cpu %6s' "$c")
    [ "$ct" != - ] && line+=$(printf ' (target <= %s: %s)' "$ct" "$(bench_verdict "$c" '<=' "$ct")")
    echo "$line   [$(bench_count "$RES/$ours-$peer.wallratio") pairs]"
}

bench_machine_line() {
    echo "machine: $(nproc) cpus, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)"
}

# bench_queue_files DIR FILES KIB: FILES random files of KIB KiB in DIR (f1.bin ...), their
# sha256 list in $WORK/q.sha.
bench_queue_files() {
    mkdir -p "$1"
    local i
    for i in $(seq "$2"); do head -c $(($3 * 1024)) /dev/urandom >"$1/f$i.bin"; done
    (cd "$1" && sha256sum -- *.bin | sort -k2) >"$WORK/q.sha"
}

# check_queue LABEL DIR: every file of the queue arrived with its source's bytes (checked on the
# label's first run).
check_queue() {
    [ -e "$RES/$1.checked" ] && return 0
    if [ "$(cd "$2" && sha256sum -- *.bin 2>/dev/null | sort -k2)" = "$(cat "$WORK/q.sha")" ]; then
        echo ok >"$RES/$1.checked"
    else
        bench_note "$1: the downloaded files are not the served ones"
        echo bad >"$RES/$1.checked"
        BENCH_FAILED=1
    fi
}

# queue_profile: a fresh profile for a queue run of ours (PATH $OUT/dir, TOTALREAD 16, jobs
# queued as added); prints its folder.
queue_profile() {
    local p
    p=$(bench_new_profile)
    mkdir -p "$OUT/dir"
    "$QB_CLI" --profile "$p" set PATH "$OUT/dir" >/dev/null
    "$QB_CLI" --profile "$p" set TOTALREAD 16 >/dev/null
    "$QB_CLI" --profile "$p" set ONLYADD 0 >/dev/null
    echo "$p"
}
