#!/usr/bin/env bash
# The first start from the desktop menu on a new account, run inside the installed system
# under xvfb-run: runs the menu entry's command, registers 张三 through the window, leaves
# with "退  出" and finds the row in the database the first start made.
#   first_start.sh DESKTOP_FILE
set -euo pipefail
source "$(dirname "$0")/xdo.sh"
output=$(mktemp)
trap 'stop_running; rm -f "$output"' EXIT
database=$HOME/.local/share/kaoqin/kq.sqlite
[[ ! -e $HOME/.config/kaoqin && ! -e $HOME/.local/share/kaoqin ]] || fail "the account is not new"

command=$(sed -n 's/^Exec=//p' "$1")
[[ -n $command && $command != *%* ]] || fail "unexpected Exec line: '$command'"
read -ra words <<<"$command"
"${words[@]}" >"$output" 2>&1 &
pid=$!

form=$(wait_window Form3)
xdotool windowfocus --sync "$form"
click "$form" 190 43      # Edit1
enter_text '张三'
click "$form" 316 44      # Button1, register
[[ $(sqlite3 "$database" 'SELECT "姓名" FROM kq') == 张三 ]] || fail "no row 张三 in $database"
click "$form" 613 44      # Button4, exit
wait_exit
[[ $status == 0 ]] || fail "exit code $status"
echo "first start from the menu: $database made, 张三 registered, exit code 0"
