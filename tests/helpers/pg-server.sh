#!/bin/sh
# A throwaway PostgreSQL cluster for the tests, listening only on a Unix socket in its
# own folder (and on 127.0.0.1 when a port is given with tcp).
#   pg-server.sh start DIR PORT [OPTION...]
#                                       a fresh cluster in DIR (removed first); options:
#       tcp                             listen on 127.0.0.1 too
#       durable                         fsync on (off otherwise)
#       sslcert=FILE sslkey=FILE        TLS with this certificate and key (copied into DIR)
#       sslca=FILE                      certificate authority for client certificates
#       certuser=ROLE                   ROLE logs in over TCP by its client certificate
#       log                             every statement into DIR/server.log
#       maxconn=N                       at most N connections, none kept for the superuser
#   pg-server.sh restart DIR            restarts it with the same options
#   pg-server.sh crash DIR              stops it at once (immediate shutdown: no
#                                       checkpoint, clients cut off) and starts it again
#   pg-server.sh standby PRIMARY DIR PORT
#                                       a synchronous standby of the cluster in PRIMARY, made
#                                       in DIR by pg_basebackup -R -X stream, on 127.0.0.1:PORT;
#                                       the primary then waits for it at each commit
#   pg-server.sh kill DIR               kill -9 of the server's postmaster, nothing restarted
#   pg-server.sh promote DIR            a standby becomes a primary (pg_ctl promote)
#   pg-server.sh stop DIR               stops it and removes DIR
set -eu

command=${1:?usage: pg-server.sh start|restart|crash|standby|kill|promote|stop DIR [PORT [OPTION...]]}
dir=${2:?usage: pg-server.sh start|restart|crash|standby|kill|promote|stop DIR [PORT [OPTION...]]}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ]; then
    echo "pg-server.sh: PostgreSQL is not installed (apt-get install postgresql)" >&2
    exit 1
fi

# The server refuses to run as root.
as_server() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || \
            as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null || true
    fi
}

case $command in
start)
    port=${3:?usage: pg-server.sh start DIR PORT [OPTION...]}
    shift 3
    listen=""
    fsync=off
    sslcert="" sslkey="" sslca="" certuser="" extra=""
    for option in "$@"; do
        case $option in
        tcp) listen=127.0.0.1 ;;
        # After a crash the server syncs its files before recovery: one syncfs is
        # seconds faster than an fsync of each file, and as durable.
        durable) fsync="on -c recovery_init_sync_method=syncfs" ;;
        sslcert=*) sslcert=${option#sslcert=} ;;
        sslkey=*) sslkey=${option#sslkey=} ;;
        sslca=*) sslca=${option#sslca=} ;;
        certuser=*) certuser=${option#certuser=} ;;
        log) extra="$extra -c log_statement=all" ;;
        maxconn=*)
            maxconn=${option#maxconn=}
            case $maxconn in ''|*[!0-9]*) echo "pg-server.sh: maxconn takes a number" >&2; exit 2 ;; esac
            extra="$extra -c max_connections=$maxconn -c superuser_reserved_connections=0 -c max_wal_senders=0" ;;
        *) echo "pg-server.sh: unknown option '$option'" >&2; exit 2 ;;
        esac
    done
    case $certuser in *[!a-z0-9_]*) echo "pg-server.sh: certuser takes a plain role name" >&2; exit 2 ;; esac
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    [ "$(id -u)" = 0 ] && chown postgres: "$dir"
    chmod 700 "$dir"
    # The server reads its key only when the key is its own and private.
    own_copy() {
        install -m 600 "$1" "$dir/$2"
        [ "$(id -u)" = 0 ] && chown postgres: "$dir/$2"
        return 0
    }
    if [ -n "$sslcert" ] || [ -n "$sslkey" ]; then
        own_copy "${sslcert:?sslkey needs sslcert}" server.crt
        own_copy "${sslkey:?sslcert needs sslkey}" server.key
        extra="$extra -c ssl=on -c ssl_cert_file=$dir/server.crt -c ssl_key_file=$dir/server.key"
    fi
    if [ -n "$sslca" ]; then
        own_copy "$sslca" ca.crt
        extra="$extra -c ssl_ca_file=$dir/ca.crt"
    fi
    as_server "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    if [ -n "$certuser" ]; then
        sed -i "1i hostssl all $certuser 127.0.0.1/32 cert" "$dir/data/pg_hba.conf"
    fi
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-c listen_addresses='$listen' -p $port -k $dir -c fsync=$fsync$extra" start >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    # Connections come from root's tests: let them reach the socket folder.
    chmod 755 "$dir"
    ;;
restart)
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w restart >/dev/null
    ;;
crash)
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m immediate -w restart >/dev/null || {
        tail -n 20 "$dir/server.log" >&2
        exit 1
    }
    ;;
standby)
    primary=$dir
    dir=${3:?usage: pg-server.sh standby PRIMARY DIR PORT}
    port=${4:?usage: pg-server.sh standby PRIMARY DIR PORT}
    primary_port=$(sed -n 4p "$primary/data/postmaster.pid")
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    [ "$(id -u)" = 0 ] && chown postgres: "$dir"
    chmod 700 "$dir"
    # Any standby counts: this one is the only one.
    as_server "$bin/psql" -q -h "$primary" -p "$primary_port" -U postgres -d postgres \
        -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "SELECT pg_reload_conf()" >/dev/null
    as_server "$bin/pg_basebackup" -h "$primary" -p "$primary_port" -U postgres -D "$dir/data" -R -X stream \
        >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
    # Promoted, it must not wait for a standby of its own.
    echo "synchronous_standby_names = ''" >>"$dir/data/postgresql.auto.conf"
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $dir" start >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    chmod 755 "$dir"
    tries=0
    until [ "$(as_server "$bin/psql" -Atq -h "$primary" -p "$primary_port" -U postgres -d postgres \
                -c "SELECT count(*) FROM pg_stat_replication WHERE sync_state = 'sync'")" = 1 ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ]; then echo "pg-server.sh: the standby did not catch up" >&2; exit 1; fi
        sleep 0.1
    done
    ;;
kill)
    kill -9 "$(head -n 1 "$dir/data/postmaster.pid")"
    ;;
promote)
    as_server "$bin/pg_ctl" -D "$dir/data" -w promote >/dev/null
    ;;
stop)
    stop
    rm -rf "$dir"
    ;;
*)
    echo "pg-server.sh: unknown command '$command'" >&2
    exit 2
    ;;
esac
