#!/usr/bin/env bash
# The address in the "Application Error" box, read through AT-SPI from two runs of the real
# kaoqin: the same in both, wherever the system loaded the program, and the place of the
# start-up code in the program file (its symbol's value).
source "$(dirname "$0")/e2e.sh"

mkdir -p "$XDG_CONFIG_HOME/kaoqin"
: >"$XDG_CONFIG_HOME/kaoqin/databases.ini"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

in_file=$(nm -C "$kaoqin" | awk '$3 == "ApplicationErrorBox::startupAddress()" {print toupper($1)}')
[[ -n $in_file ]] || fail "nm lists no ApplicationErrorBox::startupAddress() in $kaoqin"
in_file=${in_file: -8}

addresses=()
for run in 1 2; do
    start_kaoqin
    box=$(wait_window 'Application Error')
    text=$("$(dirname "$0")/accessible_labels.py" 'Application Error')
    [[ $text =~ in\ module\ kaoqin\ at\ ([0-9A-F]{8})\. ]] || fail "the box says: $text"
    addresses+=("${BASH_REMATCH[1]}")
    xdotool windowfocus --sync "$box" key Return
    wait_exit
    [[ $status == 1 ]] || fail "exit code $status"
done
echo "runs: ${addresses[*]}; in the file: $in_file"
[[ ${addresses[0]} == "${addresses[1]}" ]] || fail "the two runs showed different addresses"
[[ ${addresses[0]} == "$in_file" ]] || fail "the box shows ${addresses[0]}, start-up lies at $in_file"
