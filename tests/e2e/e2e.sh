# Shared steps of the end-to-end scripts, sourced with the paths of kaoqin and
# kaoqin-admin as arguments. Runs under xvfb-run: a private configuration in a
# temporary folder, the real program, and timeouts so that a hang fails the test.
set -euo pipefail

kaoqin=$1
admin=$2
work=$(mktemp -d)
pid=
clipboard=
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
database=$XDG_DATA_HOME/kaoqin/kq.sqlite

# Ends the xclip that serves the last pasted text.
stop_clipboard() {
    if [[ -n $clipboard ]]; then kill "$clipboard" 2>/dev/null || true; fi
    clipboard=
}

cleanup() {
    stop_clipboard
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
    # Let the click land (focus moves, the input method follows) before what comes next.
    sleep 0.2
}

# Enters text into the focused entry. xdotool types characters outside the keyboard
# map by remapping a spare key, which the program may read before the new map, so
# such text goes through the clipboard and Ctrl+V instead.
enter_text() {
    if [[ $1 =~ ^[[:print:]]*$ && $1 == "$(printf '%s' "$1" | LC_ALL=C tr -cd '\040-\176')" ]]; then
        xdotool type --delay 20 "$1"
    else
        stop_clipboard
        printf '%s' "$1" | xclip -quiet -selection clipboard >/dev/null 2>&1 &
        clipboard=$!
        sleep 0.1
        xdotool key ctrl+v
        sleep 0.1
    fi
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
