#!/usr/bin/env bash
# The real kaoqin on a PostgreSQL server over TCP that stops answering (its processes
# stopped with SIGSTOP): a register must give one clear error within six seconds, a
# second click made meanwhile must not register again, and once the server answers the
# next register works, with nothing doubled.
#   frozen_server.sh KAOQIN KAOQIN_ADMIN PG_SERVER_SCRIPT [ROWS]
source "$(dirname "$0")/e2e.sh"
pg_server=$3
rows=${4:-100000}
cluster=/tmp/kaoqin-frozen-$$
port=$((20000 + RANDOM % 20000))

frozen=()
thaw() {
    if ((${#frozen[@]})); then kill -CONT "${frozen[@]}" 2>/dev/null || true; fi
    frozen=()
}
cleanup_server() {
    thaw
    sh "$pg_server" stop "$cluster" >/dev/null 2>&1 || true
    cleanup
}
trap cleanup_server EXIT

sh "$pg_server" start "$cluster" "$port" tcp
psql_run() { psql -X -q -t -A -h 127.0.0.1 -p "$port" -U postgres -d postgres -c "$1"; }
"$admin" init --postgresql host=127.0.0.1 "port=$port" dbname=postgres user=postgres >/dev/null
psql_run "INSERT INTO kq (\"姓名\") SELECT 'S' || i FROM generate_series(1, $rows) AS i"

start_kaoqin
form=$(wait_window Form3)
xdotool windowfocus --sync "$form"
click "$form" 190 43 # Edit1
enter_text '冻结'

postmaster=$(head -n 1 "$cluster/data/postmaster.pid")
mapfile -t frozen < <(pgrep -P "$postmaster"; echo "$postmaster")
kill -STOP "${frozen[@]}"

started=$(date +%s%N)
click "$form" 316 44 # Button1, register
click "$form" 316 44 # again, while the first waits
box=$(timeout 15 xdotool search --sync --onlyvisible --name '^kaoqin$' | head -n 1) || fail "no error box while the server is stopped"
answered=$((($(date +%s%N) - started) / 1000000))
xdotool windowfocus --sync "$box" key Return
sleep 2
extra=$( (xdotool search --onlyvisible --name '^kaoqin$' 2>/dev/null || true) | wc -l)
thaw

sleep 3.5 # the pause after the failed attempt to connect again
click "$form" 316 44 # register once the server answers
sleep 2
[[ -z $(xdotool search --onlyvisible --name '^kaoqin$' 2>/dev/null || true) ]] || fail "the register after the server came back failed"
stored=$(psql_run "SELECT count(*) FROM kq WHERE \"姓名\" = '冻结'")

echo "with the server stopped the window answered with its error box after ${answered} ms; further boxes: $extra; rows registered: $stored (2 clicks while stopped, 1 after)"
((answered < 6000)) || fail "the window did not answer within 6 s"
((extra == 0)) || fail "more than one error box"
((stored >= 1 && stored <= 2)) || fail "$stored rows registered"
