#!/bin/sh
# A throwaway PostgreSQL cluster for the tests, listening only on a Unix socket in its
# own folder (and on 127.0.0.1 when a port is given with tcp).
#   pg-server.sh start DIR PORT [tcp] [durable]
#                                       a fresh cluster in DIR (removed first); fsync is
#                                       off unless durable is given
#   pg-server.sh restart DIR            restarts it with the same options
#   pg-server.sh crash DIR              stops it at once (immediate shutdown: no
#                                       checkpoint, clients cut off) and starts it again
#   pg-server.sh stop DIR               stops it and removes DIR
set -eu

command=${1:?usage: pg-server.sh start|restart|crash|stop DIR [PORT [tcp] [durable]]}
dir=${2:?usage: pg-server.sh start|restart|crash|stop DIR [PORT [tcp] [durable]]}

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
    port=${3:?usage: pg-server.sh start DIR PORT [tcp] [durable]}
    shift 3
    listen=""
    durability="-c fsync=off"
    for option in "$@"; do
        case $option in
        tcp) listen=127.0.0.1 ;;
        # After a crash the server syncs its files before recovery: one syncfs is
        # seconds faster than an fsync of each file, and as durable.
        durable) durability="-c fsync=on -c recovery_init_sync_method=syncfs" ;;
        esac
    done
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    [ "$(id -u)" = 0 ] && chown postgres: "$dir"
    chmod 700 "$dir"
    as_server "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
        -o "-c listen_addresses='$listen' -p $port -k $dir $durability" start >/dev/null || {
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
stop)
    stop
    rm -rf "$dir"
    ;;
*)
    echo "pg-server.sh: unknown command '$command'" >&2
    exit 2
    ;;
esac
