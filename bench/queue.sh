#!/usr/bin/env bash
# A queue of small files: 400 files of 64 KiB (BENCH_QUEUE_FILES, BENCH_QUEUE_KIB) from nginx, all
# queued at once. Ours: `quillaby-cli add -i LIST` then `run` with TOTALREAD 16, against
# `aria2c -j16 -i LIST` and `wget -i LIST`. Prints wall medians, the pair ratios, the time per
# file and nginx's requests per file; every output file is compared with its source.
# Usage: bench/queue.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_QUEUE_FILES, BENCH_QUEUE_KIB, BENCH_TMP)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
bench_need aria2c wget
FILES=${BENCH_QUEUE_FILES:-400}
KIB=${BENCH_QUEUE_KIB:-64}

bench_machine_line
echo "making $FILES random files of $KIB KiB"
bench_queue_files "$WORK/www/q" "$FILES" "$KIB"
bench_nginx_start
for i in $(seq "$FILES"); do echo "$NGINX_URL/files/q/f$i.bin"; done >"$WORK/q.list"

ours() {
    local p
    p=$(queue_profile)
    CMD=(sh -c "\"\$0\" --profile \"\$1\" add -i \"\$2\" >/dev/null && \"\$0\" --profile \"\$1\" run -q" "$QB_CLI" "$p" "$WORK/q.list")
}
aria() { mkdir -p "$OUT/dir"; CMD=(aria2c --no-conf -q -j16 -d "$OUT/dir" -i "$WORK/q.list"); }
wget_() { mkdir -p "$OUT/dir"; CMD=(wget -q -P "$OUT/dir" -i "$WORK/q.list"); }

# run_one LABEL FN: one timed run with nginx's request count; the first run's files are checked.
run_one() {
    local label=$1 fn=$2
    bench_clear_out
    CMD=()
    "$fn"
    bench_nginx_mark
    if ! bench_time "${CMD[@]}"; then
        bench_note "$label failed:"; tail -n 5 "$WORK/last.log" >&2
        echo x >>"$RES/$label.fail"; BENCH_FAILED=1
        return 1
    fi
    bench_nginx_counts
    check_queue "$label" "$OUT/dir"
    echo "$RUN_WALL" >>"$RES/$label.wall"
    echo "$RUN_CPU" >>"$RES/$label.cpu"
    awk -v r="$NGINX_REQUESTS" -v n="$FILES" 'BEGIN { printf "%.2f\n", r / n }' >>"$RES/$label.rpf"
    printf '  %-8s %7.3f s  %6.2f cpu  %5s requests\n' "$label" "$RUN_WALL" "$RUN_CPU" "$NGINX_REQUESTS"
    bench_clear_out
}

echo "$FILES x $KIB KiB queued at once; $BENCH_RUNS rounds, order alternating"
for r in $(seq "$BENCH_RUNS"); do
    if [ $(( r % 2 )) -eq 1 ]; then order="ours aria wget_"; else order="wget_ aria ours"; fi
    for fn in $order; do
        run_one "${fn%_}" "$fn" && eval "w_${fn%_}=$RUN_WALL"
    done
    awk -v a="$w_ours" -v b="$w_aria" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' >>"$RES/ours-aria.wallratio"
    awk -v a="$w_ours" -v b="$w_wget" 'BEGIN { if (b > 0) printf "%.4f\n", a / b }' >>"$RES/ours-wget.wallratio"
done

# BENCH_QUEUE_STRACE=1: one more run of ours under `strace -f -c -e trace=fcntl`, the fcntl calls
# (SQLite's locks) of add -i and run together, and per file.
if [ "${BENCH_QUEUE_STRACE:-0}" = 1 ] && command -v strace >/dev/null; then
    bench_clear_out
    ours
    strace -f -c -e trace=fcntl -o "$WORK/fcntl.txt" "${CMD[@]}" >/dev/null 2>&1
    calls=$(awk '$NF == "fcntl" { print $4 }' "$WORK/fcntl.txt")
    echo "  strace: ${calls:-?} fcntl calls, $(awk -v c="${calls:-0}" -v n="$FILES" 'BEGIN { printf "%.1f", c / n }') a file"
    bench_clear_out
fi

echo
echo "medians:"
printf '  %-8s %10s %10s %14s %14s %6s %s\n' tool "wall s" "cpu s" "ms a file" "requests/file" runs sha256
for l in ours aria wget; do
    w=$(bench_median "$RES/$l.wall")
    printf '  %-8s %10s %10s %14s %14s %6s %s\n' "$l" "$w" "$(bench_median "$RES/$l.cpu")" \
        "$(awk -v w="$w" -v n="$FILES" 'BEGIN { if (w == "n/a") print "n/a"; else printf "%.2f", w * 1000 / n }')" \
        "$(bench_median "$RES/$l.rpf" %.2f)" "$(bench_count "$RES/$l.wall")" "$(cat "$RES/$l.checked" 2>/dev/null || echo -)"
done
w=$(bench_median "$RES/ours-aria.wallratio")
echo "  ours / aria2c -j16 wall $w (target <= 1.0: $(bench_verdict "$w" '<=' 1.0))"
w=$(bench_median "$RES/ours-wget.wallratio")
c=$(awk -v a="$(bench_median "$RES/ours.cpu")" -v b="$(bench_median "$RES/wget.cpu")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
echo "  ours / wget -i     wall $w (target <= 1.0: $(bench_verdict "$w" '<=' 1.0)), cpu $c of the medians (target <= 1.5: $(bench_verdict "$c" '<=' 1.5))"
rpf=$(bench_median "$RES/ours.rpf" %.2f)
echo "  ours requests a file $rpf (target <= 2: $(bench_verdict "$rpf" '<=' 2))"
exit "$BENCH_FAILED"
