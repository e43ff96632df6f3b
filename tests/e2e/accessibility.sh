#!/usr/bin/env bash
# What a screen reader reads of the real attendance window through AT-SPI, locked and then
# unlocked with the code set by kaoqin-admin. Runs in a D-Bus session of its own
# (dbus-run-session), where the accessibility bus starts on demand.
source "$(dirname "$0")/e2e.sh"

"$admin" init >/dev/null
echo 1234 | "$admin" set-code >/dev/null
# What a screen reader does when it starts: tell the programs that someone listens.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
start_kaoqin
form=$(wait_window Form3)
xdotool windowfocus --sync "$form"
"$(dirname "$0")/accessible_window.py" locked

click "$form" 396 84      # Button5, quick modify
unlock=$(wait_window 输入四位数口令)
xdotool windowfocus --sync "$unlock"
enter_text 1234
wait_hidden 输入四位数口令
"$(dirname "$0")/accessible_window.py" unlocked

click "$form" 613 44      # Button4, exit
wait_exit
[[ $status == 0 ]] || fail "exit code $status"
