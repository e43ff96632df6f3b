#!/usr/bin/env bash
# The outer bounds of both windows, frame included, are those of their layout. Under a
# window manager (openbox) the client area is smaller by the frame it draws; without one
# there is no frame and the client area has the whole bounds.
#   window_bounds.sh KAOQIN KAOQIN_ADMIN openbox|none
source "$(dirname "$0")/e2e.sh"
manager=$3

root=$(xwininfo -root | awk '/Window id/ {print $4}')
wm=
stop_manager() {
    if [[ -n $wm ]]; then kill "$wm" 2>/dev/null || true; fi
    cleanup
}
trap stop_manager EXIT

case $manager in
openbox)
    # The check window openbox announces on the root must exist and this openbox must run:
    # a killed one leaves the announcement behind. Started again if it could not reach the
    # display at once; it may take long on a loaded machine.
    for _ in 1 2 3; do
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        wm=$!
        for _ in $(seq 200); do
            kill -0 "$wm" 2>/dev/null || break
            check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ {print $NF}')
            [[ -n $check ]] && xwininfo -id "$check" >/dev/null 2>&1 && break 2
            sleep 0.1
        done
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
        wm=
    done
    [[ -n $wm ]] || fail "openbox did not start: $(cat "$work/openbox.log")"
    ;;
none) ;;
*) fail "unknown window manager '$manager'" ;;
esac

# "x y width height" of a window on the screen.
bounds() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                             /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}

# The window that holds a client on the root window: the frame, or the client itself.
outer_window() {
    local id=$1 parent
    while parent=$(xwininfo -id "$id" -tree | awk '/Parent window id/ {print $4}') && [[ $parent != "$root" ]]; do
        id=$parent
    done
    echo "$id"
}

# Checks a window's outer bounds, once the frame is drawn and the client sized for it,
# and its client area against them.
check_window() {
    local title=$1 due=$2 client outer frame
    client=$(wait_window "$title")
    # Up to twenty seconds for the frame and the fit, however slow the start.
    for _ in $(seq 200); do
        [[ $(bounds "$(outer_window "$client")") == "$due" ]] && break
        sleep 0.1
    done
    outer=$(bounds "$(outer_window "$client")")
    read -r cx cy cw ch <<<"$(bounds "$client")"
    if [[ $manager == none ]]; then
        frame="0 0 0 0"
    else
        frame=$(xprop -id "$client" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    fi
    read -r left right top bottom <<<"$frame"
    echo "$title: outer $outer, client $cx $cy $cw $ch, frame $frame (left right top bottom)"
    if [[ $manager == openbox ]]; then
        kill -0 "$wm" 2>/dev/null || fail "openbox ended: $(cat "$work/openbox.log")"
    fi
    [[ $outer == "$due" ]] || fail "$title: outer bounds $outer, due $due"
    [[ "$((cx - left)) $((cy - top)) $((cw + left + right)) $((ch + top + bottom))" == "$due" ]] ||
        fail "$title: the client area does not fill the outer bounds"
    if [[ $manager == openbox ]]; then
        ((top > 0)) || fail "$title: openbox drew no frame"
    fi
}

"$admin" init >/dev/null
start_kaoqin
check_window Form3 "-4 -4 808 574"
form=$(wait_window Form3)
click "$form" 396 84      # Button5, quick modify
check_window 输入四位数口令 "238 222 330 108"
# Hidden by a wrong code and shown again: the same bounds.
xdotool windowfocus --sync "$(wait_window 输入四位数口令)"
enter_text 0000
wait_hidden 输入四位数口令
click "$form" 396 84
check_window 输入四位数口令 "238 222 330 108"

# A window the operator moved stays where it was put.
xdotool windowmove --sync "$form" 100 60
moved=$(bounds "$(outer_window "$form")")
sleep 1
[[ $(bounds "$(outer_window "$form")") == "$moved" && $moved != "-4 -4 808 574" ]] ||
    fail "Form3 moved by the operator to $moved, now at $(bounds "$(outer_window "$form")")"

click "$form" 613 44      # Button4, exit
wait_exit
[[ $status == 0 ]] || fail "exit code $status"
