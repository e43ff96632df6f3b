#!/usr/bin/env bash
# The report window 考勤报表 in a zh_CN locale, read as a screen reader reads it (AT-SPI):
# the window with every line shown (all dates, an empty name, a class without a date), a
# student's change history, the file dialog and its question before replacing a file, the
# print dialog and an error box. Any Latin word outside the allowed ones (latin_words.py)
# fails the test. Runs in a D-Bus session of its own (dbus-run-session).
source "$(dirname "$0")/e2e.sh"
# The zh_CN locale compiled into the test's own folder (the system may have only C).
mkdir "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" 2>/dev/null || [[ -d $work/locale/zh_CN.UTF-8 ]] ||
    fail "cannot compile the zh_CN locale"
export LOCPATH=$work/locale LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LANGUAGE=zh_CN
export HOME=$work/home
mkdir -p "$HOME/Documents"
here=$(dirname "$0")

"$admin" init >/dev/null
sqlite3 "$database" "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", \"本次上课共用时间\") VALUES
    ('张三', '会计', '王老师', '2024-03-04', '01:30:00.000'),
    ('李四', '计算机应用', '陈老师', '2024-03-05', '03:00:00.000'),
    ('', '', '', '2024-03-06', '00:45:00.000'),
    ('钱七', '会计', '李老师', NULL, '01:00:00.000')"
sqlite3 "$database" "UPDATE kq SET \"授课老师\" = '刘老师' WHERE \"姓名\" = '张三'"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

start_kaoqin
window=$(wait_window 考勤报表)
xdotool windowfocus --sync "$window"
sleep 1
xdotool key alt+l  # 全部日期
sleep 2
"$here/latin_words.py" 考勤报表 >"$work/window.txt" || fail "the window: $(cat "$work/window.txt")"
grep -q '（无姓名）' "$work/window.txt" || fail "no line of （无姓名）: $(cat "$work/window.txt")"
grep -q '无日期' "$work/window.txt" || fail "no line without a date: $(cat "$work/window.txt")"
grep -qx 'combo box name: 分组' "$work/window.txt" || fail "the grouping box is not named 分组: $(cat "$work/window.txt")"

# A student's change history: his line selected, then Ctrl+H.
xdotool key alt+n
enter_text 张三
sleep 2
read -r x y < <("$here/accessible_point.py" 考勤报表 报表 0 0)
xdotool mousemove "$x" "$y" click 1
sleep 0.3
xdotool key ctrl+h
history=$(wait_window '张三 的变更记录')
"$here/latin_words.py" '张三 的变更记录' >"$work/history.txt" || fail "the history: $(cat "$work/history.txt")"
grep -q '修改' "$work/history.txt" || fail "no change 修改 in the history: $(cat "$work/history.txt")"
xdotool windowfocus --sync "$history" key Escape
wait_hidden '张三 的变更记录'

# The file dialog, and its question before replacing a file.
touch "$HOME/Documents/old.pdf"
xdotool windowfocus --sync "$window" key ctrl+e
dialog=$(wait_window 导出报表)
xdotool windowfocus --sync "$dialog"
sleep 0.5
"$here/latin_words.py" 导出报表 --file-dialog >"$work/files.txt" || fail "the file dialog: $(cat "$work/files.txt")"
xdotool key ctrl+a
enter_text "$HOME/Documents/old.pdf"
xdotool key Return
sleep 1
"$here/latin_words.py" 导出报表 --file-dialog >"$work/replace.txt" || fail "the question: $(cat "$work/replace.txt")"
grep -q 'old.pdf 已存在' "$work/replace.txt" || fail "no question before replacing: $(cat "$work/replace.txt")"
xdotool key Escape  # no, do not replace it
sleep 0.5
xdotool windowfocus --sync "$dialog" key Escape
wait_hidden 导出报表
[[ ! -s $HOME/Documents/old.pdf ]] || fail "the file was replaced"

# The print dialog.
xdotool windowfocus --sync "$window" key ctrl+p
printing=$(wait_window 打印)
sleep 0.5
"$here/latin_words.py" 打印 >"$work/print.txt" || fail "the print dialog: $(cat "$work/print.txt")"
xdotool windowfocus --sync "$printing" key Escape
wait_hidden 打印

# An error box: the database file gone.
mv "$database" "$database.away"
xdotool windowfocus --sync "$window" key F5
sleep 2
"$here/latin_words.py" 考勤报表 >"$work/error.txt" || fail "the error box: $(cat "$work/error.txt")"
grep -q '不存在' "$work/error.txt" || fail "no error box: $(cat "$work/error.txt")"
xdotool key Return
mv "$database.away" "$database"

xdotool windowfocus --sync "$window" key ctrl+q
wait_exit
[[ $status == 0 ]] || fail "exit code $status"
echo "every text of the window and its dialogs is Chinese, allowed words aside"
