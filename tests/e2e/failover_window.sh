#!/usr/bin/env bash
# A standby takes over under the real window: one kaoqin registers in a loop on a primary
# with a synchronous standby, the primary is killed (-9) mid-way and the standby promoted;
# a second kaoqin stays idle. Every register the window acknowledged (no box) must be on
# the new primary once, the history's chain intact, and the idle window must show a
# register made after the promotion within 35 s, with no input. Runs in a D-Bus session
# of its own, for AT-SPI to read the idle window's grid.
#   failover_window.sh KAOQIN KAOQIN_ADMIN PG_SERVER_SCRIPT
source "$(dirname "$0")/e2e.sh"
pg_server=$3
primary=/tmp/kaoqin-failover-$$-primary
standby=/tmp/kaoqin-failover-$$-standby
port=$((20000 + RANDOM % 20000))
standby_port=$((port + 1))
idle_pid=

cleanup_servers() {
    if [[ -n $idle_pid ]]; then kill "$idle_pid" 2>/dev/null || true; fi
    sh "$pg_server" stop "$primary" >/dev/null 2>&1 || true
    sh "$pg_server" stop "$standby" >/dev/null 2>&1 || true
    cleanup
}
trap cleanup_servers EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
boxes() { (xdotool search --onlyvisible --name '^kaoqin$' 2>/dev/null || true) | head -n 1; }
last_in_idle() { "$(dirname "$0")/accessible_last_name.py" "$idle_pid"; }

sh "$pg_server" start "$primary" "$port" tcp durable
"$admin" init --postgresql host=127.0.0.1,127.0.0.1 "port=$port,$standby_port" dbname=postgres user=postgres \
    target_session_attrs=read-write connect_timeout=2 >/dev/null
sh "$pg_server" standby "$primary" "$standby" "$standby_port"

dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
"$kaoqin" >/dev/null 2>&1 &
idle_pid=$!
start_kaoqin
form=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Form3$' | head -n 1) || fail "no window of the registering kaoqin"
timeout 20 xdotool search --sync --pid "$idle_pid" --name '^Form3$' >/dev/null || fail "no window of the idle kaoqin"
xdotool windowfocus --sync "$form"

acknowledged=()
failed=()
after_promotion=()
boxes_shown=0
killed_at=
promoted_at=
started=$(now_ms)
for ((n = 1; ${#after_promotion[@]} < 5 && $(now_ms) - started < 60000; ++n)); do
    name=D$n
    click "$form" 190 43 # Edit1
    xdotool key ctrl+a
    enter_text "$name"
    click "$form" 316 44 # Button1, register
    sleep 0.5
    box=$(boxes)
    if [[ -n $box ]]; then
        failed+=("$name")
        ((++boxes_shown))
        xdotool windowfocus --sync "$box" key Return
        sleep 0.3
        [[ -z $(boxes) ]] || fail "more than one box for the register of $name"
        xdotool windowfocus --sync "$form"
    else
        acknowledged+=("$name")
        [[ -z $promoted_at ]] || after_promotion+=("$name")
    fi
    if [[ -z $killed_at && ${#acknowledged[@]} == 10 ]]; then
        sh "$pg_server" kill "$primary"
        killed_at=$(now_ms)
    fi
    if [[ -n $killed_at && -z $promoted_at ]] && (($(now_ms) - killed_at > 3000)); then
        sh "$pg_server" promote "$standby"
        promoted_at=$(now_ms)
    fi
done
((${#after_promotion[@]} == 5)) || fail "only ${#after_promotion[@]} registers acknowledged after the promotion"
last=${after_promotion[-1]}
last_at=$(now_ms)

# The idle window shows the last register, with no input.
shown=
while (($(now_ms) - last_at < 35000)); do
    if [[ $(last_in_idle) == "$last" ]]; then
        shown=$(now_ms)
        break
    fi
    sleep 0.5
done
[[ -n $shown ]] || fail "the idle window did not show $last within 35 s (it shows '$(last_in_idle)')"

psql_run() { psql -X -q -t -A -h 127.0.0.1 -p "$standby_port" -U postgres -d postgres -c "$1"; }
for name in "${acknowledged[@]}"; do
    stored=$(psql_run "SELECT count(*) FROM kq WHERE \"姓名\" = '$name'")
    [[ $stored == 1 ]] || fail "the acknowledged register $name is stored $stored times"
done
doubled=$(psql_run "SELECT count(*) FROM (SELECT \"姓名\" FROM kq GROUP BY 1 HAVING count(*) > 1) AS d")
[[ $doubled == 0 ]] || fail "$doubled names stored more than once"
check=$("$admin" check 2>&1) || fail "check on the new primary: $check"
[[ $check == *"chain intact"* ]] || fail "check: $check"

echo "acknowledged ${#acknowledged[@]} registers (${#after_promotion[@]} after the promotion), ${#failed[@]} failed with one box each;" \
    "promoted $((promoted_at - killed_at)) ms after the kill; the idle window showed the last register" \
    "$((shown - last_at)) ms after it was made; every acknowledged register stored once, the chain intact"
