#!/usr/bin/env bash
# Starts kaoqin on a new database, registers one entry through the window, leaves with
# "退  出" and checks the row that was written.
source "$(dirname "$0")/e2e.sh"

"$admin" init >/dev/null
start_kaoqin
form=$(wait_window Form3)
xdotool windowfocus --sync "$form"

click "$form" 190 43      # Edit1
enter_text '张三'
click "$form" 180 75      # ComboBox1
enter_text '会计'
click "$form" 190 107     # Edit2
enter_text '王老师'
click "$form" 316 44      # Button1, register
click "$form" 316 44
click "$form" 613 44      # Button4, exit

wait_exit
[[ $status == 0 ]] || fail "exit code $status"
rows=$(sqlite3 "$database" 'SELECT * FROM kq ORDER BY rowid')
expected=$'1|张三|会计|王老师||||||\n2|张三|会计|王老师||||||'
[[ $rows == "$expected" ]] || fail "rows written: $rows"
echo "registered two rows, exit code 0"
