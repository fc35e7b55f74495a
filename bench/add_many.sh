#!/usr/bin/env bash
# Adding many jobs at once: `quillaby-cli batch` and `quillaby-cli add -i` into a fresh profile, for
# 1,000, 4,000 and 10,000 jobs; then, on the profile of 10,000, one more `add` and a `list`. Prints
# the medians in seconds and how the time grows from 1,000 to 4,000 jobs (4 is linear), and checks
# that the store holds every job. No server is needed: nothing is downloaded.
# Usage: bench/add_many.sh [BUILD_DIR]   BENCH_RUNS (3)  BENCH_ADD_COUNTS ("1000 4000 10000")
here=$(cd "$(dirname "$0")" && pwd)
runs=${BENCH_RUNS:-3}
. "$here/lib.sh"
BENCH_RUNS=$runs
bench_init "${1:-build}"
COUNTS=${BENCH_ADD_COUNTS:-1000 4000 10000}
LAST=${COUNTS##* }

# fresh_profile: a new profile whose download folder is in the work folder.
fresh_profile() {
    PROFILE=$(bench_new_profile)
    rm -rf "$OUT/dl" && mkdir -p "$OUT/dl"
    "$QB_CLI" --profile "$PROFILE" set PATH "$OUT/dl" >/dev/null || bench_die "cannot set up a profile"
}

# check_jobs N: the store lists N jobs.
check_jobs() {
    local n
    n=$("$QB_CLI" --profile "$PROFILE" list | tail -n +2 | wc -l)
    if [ "$n" -ne "$1" ]; then
        bench_note "the store lists $n jobs, not $1"
        BENCH_FAILED=1
    fi
}

for n in $COUNTS; do
    seq 1 "$n" | sed 's|^|http://127.0.0.1:9/list/file|; s|$|.bin|' >"$WORK/list-$n.txt"
done

for round in $(seq 1 "$BENCH_RUNS"); do
    for n in $COUNTS; do
        fresh_profile
        if bench_time "$QB_CLI" --profile "$PROFILE" batch "http://127.0.0.1:9/batch/f*.bin" 1 "$n"; then
            echo "$RUN_WALL" >>"$RES/batch-$n.wall"
        else
            bench_note "batch $n failed"; tail -n 3 "$WORK/last.log" >&2; BENCH_FAILED=1
        fi
        [ "$round" = 1 ] && check_jobs "$n"
        fresh_profile
        if bench_time "$QB_CLI" --profile "$PROFILE" add -i "$WORK/list-$n.txt"; then
            echo "$RUN_WALL" >>"$RES/addi-$n.wall"
        else
            bench_note "add -i $n failed"; tail -n 3 "$WORK/last.log" >&2; BENCH_FAILED=1
        fi
        [ "$round" = 1 ] && check_jobs "$n"
    done
    # The profile of the largest list, from add -i: one more job, and the whole list printed.
    bench_time "$QB_CLI" --profile "$PROFILE" add "http://127.0.0.1:9/one/more-$round.bin" &&
        echo "$RUN_WALL" >>"$RES/one-more.wall"
    bench_time "$QB_CLI" --profile "$PROFILE" list && echo "$RUN_WALL" >>"$RES/list.wall"
done

printf '\nAdding jobs, seconds (median of %s rounds; load %s)\n' "$BENCH_RUNS" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %8s %10s %10s\n' jobs batch "add -i"
for n in $COUNTS; do
    printf '  %8s %10s %10s\n' "$n" "$(bench_median "$RES/batch-$n.wall")" "$(bench_median "$RES/addi-$n.wall")"
done
ratio() { awk -v a="$(bench_median "$1")" -v b="$(bench_median "$2")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
if [ -s "$RES/batch-4000.wall" ] && [ -s "$RES/batch-1000.wall" ]; then
    printf '  4000 / 1000 jobs: batch %s, add -i %s (linear is 4)\n' \
        "$(ratio "$RES/batch-4000.wall" "$RES/batch-1000.wall")" "$(ratio "$RES/addi-4000.wall" "$RES/addi-1000.wall")"
fi
printf '  on %s jobs: one more add %s s, list %s s\n' "$LAST" "$(bench_median "$RES/one-more.wall")" \
    "$(bench_median "$RES/list.wall")"
exit "$BENCH_FAILED"
