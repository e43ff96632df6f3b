#!/usr/bin/env bash
# Registers an entry, stamps the class start and end, asks for a total without an
# accumulated time (an error box, the program goes on), unlocks with the code set by
# kaoqin-admin and leaves; then checks what was written.
source "$(dirname "$0")/e2e.sh"

"$admin" init >/dev/null
echo 1234 | "$admin" set-code >/dev/null
start_kaoqin
form=$(wait_window Form3)
xdotool windowfocus --sync "$form"

click "$form" 190 43      # Edit1
enter_text '李四'
click "$form" 316 44      # Button1, register
click "$form" 413 44      # Button2, class start
click "$form" 509 44      # Button3, class end
click "$form" 596 84      # Button6, total time: no accumulated time yet

# The error box: the visible window captioned with the application title.
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^kaoqin$' | head -n 1) || fail 'no error box'
xdotool windowfocus --sync "$box" key Return
wait_hidden kaoqin

click "$form" 396 84      # Button5, quick modify
unlock=$(timeout 20 xdotool search --sync --onlyvisible --name '^输入四位数口令$' | head -n 1) || fail 'no unlock window'
xdotool windowfocus --sync "$unlock"
enter_text '1234'
wait_hidden 输入四位数口令

click "$form" 613 44      # Button4, exit
wait_exit
[[ $status == 0 ]] || fail "exit code $status"
row=$(sqlite3 "$database" "SELECT \"姓名\", \"该次上课时间\" IS NOT NULL, \"该次下课时间\" IS NOT NULL,
                                  \"本次上课共用时间\" IS NULL, \"累计时间\" IS NULL FROM kq")
[[ $row == '李四|1|1|1|1' ]] || fail "row written: $row"
echo "stamped, total refused, unlocked, exit code 0"
