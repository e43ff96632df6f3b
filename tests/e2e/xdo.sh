# Driving the real kaoqin under X with xdotool, sourced by the end-to-end scripts and
# the install test. The caller starts kaoqin into pid with its console output going to
# the file output, and calls stop_running in its EXIT trap.

pid=
clipboard=

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Ends the xclip that serves the last pasted text.
stop_clipboard() {
    if [[ -n $clipboard ]]; then kill "$clipboard" 2>/dev/null || true; fi
    clipboard=
}

# Ends kaoqin and the clipboard's xclip if they still run.
stop_running() {
    stop_clipboard
    if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
}

# The id of the window with exactly this title, waiting for it to appear.
wait_window() {
    local id
    id=$(timeout 20 xdotool search --sync --name "^$1\$" | head -n 1) || true
    [[ -n $id ]] || fail "no window titled '$1'"
    echo "$id"
}

# Waits up to five seconds for no window with exactly this title to show; fails otherwise.
wait_hidden() {
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null || return 0
        sleep 0.1
    done
    fail "the window '$1' stayed open"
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
    [[ ! -s $output ]] || fail "console output: $(cat "$output")"
}
