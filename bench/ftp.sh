#!/usr/bin/env bash
# FTP from vsftpd on 127.0.0.1 (anonymous, passive mode): quillaby-cli against lftp's pget and
# aria2c, all with the same number of connections, wall and cpu pair by pair.
# Usage: bench/ftp.sh [BUILD_DIR]   (BENCH_RUNS, BENCH_FTP_MIB, BENCH_FTP_CONNECTIONS, BENCH_TMP,
#        BENCH_FTP_LOGIN_DELAY: seconds vsftpd waits before it answers a login, for a slow login)
# Needs root (vsftpd chroots its sessions).
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

bench_init "${1:-build}"
bench_need aria2c lftp /usr/sbin/vsftpd
[ "$(id -u)" -eq 0 ] || bench_die "vsftpd needs root for its sessions"
id ftp >/dev/null 2>&1 || bench_die "the ftp account (made by Debian's vsftpd package) is missing"

MIB=${BENCH_FTP_MIB:-1024}
N=${BENCH_FTP_CONNECTIONS:-5}
LOGIN_DELAY=${BENCH_FTP_LOGIN_DELAY:-0}

# bench_vsftpd_start: serves $WORK/ftproot to anonymous logins; sets FTP_PORT, FTP_URL.
bench_vsftpd_start() {
    local dir=$WORK/vsftpd attempt pid i pasv
    mkdir -p "$dir/empty" "$WORK/ftproot"
    # The sessions run as the ftp account: they must reach the root folder but not write it.
    chmod 755 "$WORK" "$WORK/ftproot" "$dir/empty"
    for attempt in 1 2 3 4 5; do
        FTP_PORT=$(bench_free_port)
        pasv=$(bench_free_port)
        [ "$pasv" -gt $(( 65535 - 99 )) ] && pasv=$(( 65535 - 99 ))
        cat >"$dir/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$FTP_PORT
background=NO
ftpd_banner=quillaby bench ftp $FTP_PORT
anonymous_enable=YES
anon_root=$WORK/ftproot
local_enable=NO
write_enable=NO
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$pasv
pasv_max_port=$(( pasv + 99 ))
connect_from_port_20=NO
max_clients=0
max_per_ip=0
secure_chroot_dir=$dir/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
vsftpd_log_file=$dir/vsftpd.log
delay_successful_login=$LOGIN_DELAY
CONF
        chmod 600 "$dir/vsftpd.conf"
        /usr/sbin/vsftpd "$dir/vsftpd.conf" >"$dir/stderr.log" 2>&1 &
        pid=$!
        BENCH_PIDS+=("$pid")
        for i in $(seq 100); do
            kill -0 "$pid" 2>/dev/null || break
            if bench_port_open "$FTP_PORT"; then
                FTP_URL=ftp://127.0.0.1:$FTP_PORT
                return 0
            fi
            sleep 0.1
        done
        kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
        bench_forget_pid "$pid"
    done
    cat "$dir/stderr.log" >&2 2>/dev/null
    bench_die "vsftpd did not start"
}

oursN() {
    CMD=("$QB_CLI" --profile "$(bench_new_profile)" get "$URL" -o "$1" -n "$N")
}
lftpN() {
    CMD=(lftp --norc -c "set ftp:passive-mode on; set net:max-retries 2; set xfer:clobber on; pget -n $N $URL -o $1")
}
aria2cN() {
    CMD=(aria2c --no-conf --no-netrc -q -x"$N" -s"$N" -k1M --ftp-pasv=true --allow-overwrite=true
         --auto-file-renaming=false -d "$(dirname "$1")" -o "$(basename "$1")" "$URL")
}

bench_vsftpd_start
bench_machine_line
echo "making a random file of $MIB MiB"
bench_random_file "$WORK/ftproot/big.bin" "$MIB"
chmod 644 "$WORK/ftproot/big.bin"
BENCH_SHA=$(bench_sha256 "$WORK/ftproot/big.bin")
URL=$FTP_URL/big.bin

echo
echo "$MIB MiB over FTP, vsftpd $(dpkg-query -W -f='${Version}' vsftpd 2>/dev/null) on 127.0.0.1, passive mode,"
echo "$N connections each, logins delayed $LOGIN_DELAY s, $BENCH_RUNS rounds; ours next to each peer, order alternating"
bench_paired "$BENCH_RUNS" ours oursN lftp lftpN aria2c aria2cN
echo
echo "  medians:"
bench_report_tools ours lftp aria2c
echo "  medians of the pair ratios (ours / peer):"
bench_report_ratio ours lftp - -
bench_report_ratio ours aria2c - -

exit "$BENCH_FAILED"
