#!/usr/bin/env bash
# Commands over many jobs, no download: (a) `quillaby-cli delete --yes` of every job of a list of
# 5,000 (BENCH_MANY_JOBS) against the `add -i` that made them; (b) `serve`'s addUri, the median
# time of one call over BENCH_ADDURI_CALLS (200) calls on one connection, into an empty list and
# into a list of 5,000. Targets: delete <= 3 x add -i; addUri at 5,000 <= 3 x at none.
# Usage: bench/many_jobs.sh [BUILD_DIR]   BENCH_RUNS (3)  BENCH_MANY_JOBS  BENCH_ADDURI_CALLS
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-3}
. "$here/lib.sh"
BENCH_RUNS=$runs
bench_init "${1:-build}"
bench_need python3
N=${BENCH_MANY_JOBS:-5000}
CALLS=${BENCH_ADDURI_CALLS:-200}
bench_machine_line

seq 1 "$N" | sed 's|^|http://127.0.0.1:9/list/file|; s|$|.bin|' >"$WORK/list.txt"

# fresh_profile: a new profile whose download folder is in the work folder; jobs are only added.
fresh_profile() {
    PROFILE=$(bench_new_profile)
    rm -rf "$OUT/dl" && mkdir -p "$OUT/dl"
    "$QB_CLI" --profile "$PROFILE" set PATH "$OUT/dl" >/dev/null || bench_die "cannot set up a profile"
    "$QB_CLI" --profile "$PROFILE" set ONLYADD 1 >/dev/null
}

jobs_listed() { "$QB_CLI" --profile "$PROFILE" list | tail -n +2 | wc -l; }

# addurl_ms COUNT: serve on the profile, CALLS addUri calls on one kept-alive connection; prints
# the median milliseconds of a call.
addurl_ms() {
    local port log pid
    port=$(bench_free_port)
    log=$WORK/serve.log
    "$QB_CLI" --profile "$PROFILE" serve --listen "127.0.0.1:$port" >"$log" 2>&1 &
    pid=$!
    BENCH_PIDS+=("$pid")
    for _ in $(seq 100); do bench_port_open "$port" && break; sleep 0.1; done
    python3 - "$port" "$CALLS" "$1" <<'PY'
import http.client, json, statistics, sys, time
port, calls, tag = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
c = http.client.HTTPConnection("127.0.0.1", port)
times = []
for i in range(calls):
    body = json.dumps({"jsonrpc": "2.0", "id": i, "method": "aria2.addUri",
                       "params": [["http://127.0.0.1:9/rpc/%s/%d.bin" % (tag, i)]]})
    t = time.perf_counter()
    c.request("POST", "/jsonrpc", body, {"Content-Type": "application/json"})
    r = json.loads(c.getresponse().read())
    times.append(time.perf_counter() - t)
    if "error" in r:
        print("error", r["error"], file=sys.stderr)
        sys.exit(1)
print("%.3f" % (statistics.median(times) * 1000))
PY
    local status=$?
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    bench_forget_pid "$pid"
    return $status
}

for round in $(seq 1 "$BENCH_RUNS"); do
    fresh_profile
    if bench_time "$QB_CLI" --profile "$PROFILE" add -i "$WORK/list.txt"; then
        echo "$RUN_WALL" >>"$RES/add.wall"
    else
        bench_note "add -i failed"; tail -n 3 "$WORK/last.log" >&2; BENCH_FAILED=1; continue
    fi
    if bench_time "$QB_CLI" --profile "$PROFILE" delete --yes $(seq 1 "$N"); then
        echo "$RUN_WALL" >>"$RES/delete.wall"
        awk -v a="$RUN_WALL" -v b="$(tail -n1 "$RES/add.wall")" 'BEGIN { printf "%.4f\n", a / b }' >>"$RES/delete-add.ratio"
    else
        bench_note "delete failed"; tail -n 3 "$WORK/last.log" >&2; BENCH_FAILED=1
    fi
    left=$(jobs_listed)
    [ "$left" -eq 0 ] || { bench_note "$left jobs left after the delete"; BENCH_FAILED=1; }
    printf '  round %s: add -i %s s, delete %s s\n' "$round" "$(tail -n1 "$RES/add.wall")" "$(tail -n1 "$RES/delete.wall" 2>/dev/null)"

    fresh_profile
    none=$(addurl_ms "none-$round") || { bench_note "addUri into an empty list failed"; BENCH_FAILED=1; }
    fresh_profile
    "$QB_CLI" --profile "$PROFILE" add -i "$WORK/list.txt" >/dev/null || bench_die "add -i failed"
    many=$(addurl_ms "many-$round") || { bench_note "addUri into $N jobs failed"; BENCH_FAILED=1; }
    echo "$none" >>"$RES/addurl-none.ms"
    echo "$many" >>"$RES/addurl-many.ms"
    awk -v a="$many" -v b="$none" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' >>"$RES/addurl.ratio"
    printf '  round %s: addUri %s ms with no job, %s ms with %s\n' "$round" "$none" "$many" "$N"
done

echo
echo "medians of $BENCH_RUNS rounds (load $(cut -d' ' -f1-3 /proc/loadavg)):"
printf '  add -i of %s jobs %s s, delete of them %s s\n' "$N" "$(bench_median "$RES/add.wall")" "$(bench_median "$RES/delete.wall")"
r=$(bench_median "$RES/delete-add.ratio" %.2f)
echo "  delete / add -i $r (target <= 3: $(bench_verdict "$r" '<=' 3))"
printf '  addUri: %s ms a call with no job, %s ms with %s jobs\n' "$(bench_median "$RES/addurl-none.ms")" \
    "$(bench_median "$RES/addurl-many.ms")" "$N"
r=$(bench_median "$RES/addurl.ratio" %.2f)
echo "  addUri at $N / at none $r (target <= 3: $(bench_verdict "$r" '<=' 3))"
exit "$BENCH_FAILED"
