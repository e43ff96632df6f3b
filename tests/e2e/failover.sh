#!/usr/bin/env bash
# Two real kaoqin windows on a primary with a synchronous standby (PostgreSQL's streaming
# replication). The primary is killed (-9) and the standby promoted: a register meanwhile
# gives one box with its reason, the registers acknowledged are on the new primary once,
# and the window left idle shows a register made after the promotion within 35 s, without
# input. Runs in a D-Bus session of its own: the idle window's grid is read through AT-SPI.
#   failover.sh KAOQIN KAOQIN_ADMIN PG_SERVER_SCRIPT
source "$(dirname "$0")/e2e.sh"
pg_server=$3
primary=/tmp/kaoqin-failover-primary-$$
standby=/tmp/kaoqin-failover-standby-$$
port1=$((20000 + RANDOM % 20000))
port2=$((port1 + 1))

cleanup_servers() {
    stop_running
    if [[ -n ${idle_pid:-} ]]; then kill "$idle_pid" 2>/dev/null || true; fi
    sh "$pg_server" stop "$standby" >/dev/null 2>&1 || true
    sh "$pg_server" stop "$primary" >/dev/null 2>&1 || true
    cleanup
}
trap cleanup_servers EXIT

sh "$pg_server" start "$primary" "$port1" tcp durable
sh "$pg_server" standby "$primary" "$standby" "$port2"
"$admin" init --postgresql host=127.0.0.1 "port=$port1" dbname=postgres user=postgres >/dev/null
cat >"$XDG_CONFIG_HOME/kaoqin/databases.ini" <<INI
[kq]
driver=postgresql
host=127.0.0.1,127.0.0.1
port=$port1,$port2
dbname=postgres
user=postgres
target_session_attrs=read-write
connect_timeout=2
INI
psql_on() { psql -X -q -t -A -h 127.0.0.1 -p "$1" -U postgres -d postgres -c "$2"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
"$kaoqin" >"$work/idle-output" 2>&1 &
idle_pid=$!
start_kaoqin
sleep 2
form=$(xdotool search --sync --pid "$pid" --name '^Form3$' | head -n 1)
[[ -n $form ]] || fail "no attendance window"

box_text=
# Registers a name in the busy window; true when no box came, else box_text holds its text.
register() {
    xdotool windowfocus --sync "$form"
    click "$form" 190 43 # Edit1
    xdotool key ctrl+a BackSpace
    enter_text "$1"
    click "$form" 316 44 # Button1
    sleep 0.5
    local box
    box=$( (timeout 8 xdotool search --sync --onlyvisible --name '^kaoqin$' 2>/dev/null || true) | head -n 1)
    if [[ -z $box ]]; then return 0; fi
    box_text=$("$(dirname "$0")/accessible_labels.py" kaoqin | tr '\n' ' ')
    xdotool windowfocus --sync "$box" key Return
    sleep 0.5
    return 1
}

register AAA1 || fail "the first register failed: $box_text"
sleep 1
[[ $("$(dirname "$0")/grid_last_row.py" "$idle_pid") == AAA1 ]] || fail "the idle window did not follow before the kill"

killed=$(now_ms)
sh "$pg_server" kill "$primary"
if register AAA2; then fail "a register with the primary gone raised no box"; fi
first_box=$(($(now_ms) - killed))
echo "box after the kill: $box_text"
[[ $box_text == *"("*")"* && $box_text != *"()"* ]] || fail "the box gives no reason: $box_text"

sleep 2
sh "$pg_server" promote "$standby"
promoted=$(($(now_ms) - killed))

acknowledged=
for _ in $(seq 10); do
    if register AAA3; then acknowledged=$(now_ms); break; fi
    echo "box after the promotion: $box_text"
    sleep 2
done
[[ -n $acknowledged ]] || fail "no register worked after the promotion"

shown=
while (($(now_ms) - acknowledged < 35000)); do
    if [[ $("$(dirname "$0")/grid_last_row.py" "$idle_pid") == AAA3 ]]; then shown=$(now_ms); break; fi
    sleep 0.5
done
[[ -n $shown ]] || fail "the idle window did not show the register made after the promotion within 35 s"

stored() { psql_on "$port2" "SELECT count(*) FROM kq WHERE \"姓名\" = '$1'"; }
echo "kill at 0 ms; first box +$first_box ms; promotion +$promoted ms; register acknowledged +$((acknowledged - killed)) ms; idle window showed it +$((shown - killed)) ms ($((shown - acknowledged)) ms after it); stored AAA1 $(stored AAA1), AAA2 $(stored AAA2), AAA3 $(stored AAA3)"
[[ $(stored AAA1) == 1 && $(stored AAA3) == 1 ]] || fail "an acknowledged register is missing or doubled"
(($(stored AAA2) <= 1)) || fail "the register that failed is there twice"
