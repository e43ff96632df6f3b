#!/usr/bin/env bash
# Starts kaoqin where the attendance table cannot be opened; the "Application Error"
# box must show, no window, and OK must end the program with exit code 1.
#   startup_failure.sh KAOQIN ADMIN missing-table|undefined-kq
source "$(dirname "$0")/e2e.sh"

case ${3:-} in
missing-table)
    "$admin" init >/dev/null
    sqlite3 "$database" 'DROP TABLE kq'
    ;;
undefined-kq)
    mkdir -p "$XDG_CONFIG_HOME/kaoqin"
    printf '[zsb]\ndriver=sqlite\ndatabase=zsb.sqlite\n' >"$XDG_CONFIG_HOME/kaoqin/databases.ini"
    ;;
*)
    fail "unknown case '${3:-}'"
    ;;
esac

start_kaoqin
box=$(wait_window 'Application Error')
if xdotool search --name '^Form3$' >/dev/null; then
    fail "the attendance window was created visible"
fi
xdotool windowfocus --sync "$box" key Return

wait_exit
[[ $status == 1 ]] || fail "exit code $status"
echo "Application Error shown, exit code 1"
