# Shared steps of the end-to-end scripts, sourced with the paths of kaoqin and
# kaoqin-admin as arguments. Runs under xvfb-run: a private configuration in a
# temporary folder, the real program, and timeouts so that a hang fails the test.
set -euo pipefail

kaoqin=$1
admin=$2
work=$(mktemp -d)
pid=
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
database=$XDG_DATA_HOME/kaoqin/kq.sqlite

cleanup() {
    if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

start_kaoqin() {
    "$kaoqin" >"$work/output" 2>&1 &
    pid=$!
}

# The id of the window with exactly this title, waiting for it to appear.
wait_window() {
    local id
    id=$(timeout 20 xdotool search --sync --name "^$1\$" | head -n 1) || true
    [[ -n $id ]] || fail "no window titled '$1'"
    echo "$id"
}

# Clicks at a point of a window's client area.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Waits up to ten seconds for kaoqin to end; its exit code goes to status. It must
# have written nothing to the console.
wait_exit() {
    local tenths=0
    while kill -0 "$pid" 2>/dev/null; do
        ((tenths++ < 100)) || fail "kaoqin did not end"
        sleep 0.1
    done
    status=0
    wait "$pid" || status=$?
    pid=
    [[ ! -s $work/output ]] || fail "console output: $(cat "$work/output")"
}
