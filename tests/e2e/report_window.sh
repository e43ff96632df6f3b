#!/usr/bin/env bash
# The report window 考勤报表 (kaoqin-report) on a SQLite database: picks a range, groups
# by teacher, exports the report as PDF through the file dialog and compares the PDF's
# text (pdftotext) with kaoqin-admin's text report for the same range and grouping.
source "$(dirname "$0")/e2e.sh"
export LC_ALL=C.UTF-8
unset LANGUAGE

"$admin" init >/dev/null
sqlite3 "$database" "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", \"本次上课共用时间\") VALUES
    ('张三', '会计', '王老师', '2024-03-04', '01:30:00.000'),
    ('张三', '会计', '王老师', '2024-03-11', '02:00:00.000'),
    ('李四', '计算机应用', '陈老师', '2024-03-05', '03:00:00.000'),
    ('王五', '文秘', '李老师', '2024-03-20', '00:45:00.000'),
    ('赵六', '心理学', '刘老师', '2024-02-28', '04:00:00.000'),
    ('钱七', '会计', '王老师', '2024-04-01', '01:00:00.000')"

start_kaoqin
window=$(wait_window 'Attendance Report')
xdotool windowfocus --sync "$window"
sleep 0.5

# The range typed (the labels' mnemonics reach the date fields, which take the digits
# of a date), then the grouping.
type_date() {
    xdotool key "$1"
    sleep 0.3
    enter_text "$2"
    sleep 0.2
}
type_date alt+o 20240301
type_date alt+t 20240331
xdotool key alt+g Down Down
sleep 1

# Ctrl+E exports once the report for these controls is shown (until then there is
# nothing to export), from the grouping box that has the focus.
pdf=$work/teachers.pdf
for _ in $(seq 40); do
    xdotool key ctrl+e
    sleep 0.5
    xdotool search --name '^Export the report$' >/dev/null && break
done
dialog=$(wait_window 'Export the report')
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a
enter_text "$pdf"
xdotool key Return
for _ in $(seq 100); do
    [[ -s $pdf ]] && break
    sleep 0.1
done
[[ -s $pdf ]] || fail "no PDF written"

xdotool windowfocus --sync "$window" key ctrl+q
wait_exit
[[ $status == 0 ]] || fail "exit code $status"

# Every line of the text report, spaces aside, begins a line of the PDF's text, in order
# (the header line of the PDF goes on with the chart's scale).
squeeze() { sed -e 's/[[:space:]]\+/ /g' -e 's/^ //' -e 's/ $//' | grep -v -e '^$' -e '^[- ]*$'; }
"$admin" report --from 2024-03-01 --to 2024-03-31 --by teacher | squeeze >"$work/expected.txt"
pdftotext -layout "$pdf" - | squeeze >"$work/pdf.txt"
next=1
while IFS= read -r line; do
    found=$(tail -n "+$next" "$work/pdf.txt" |
        awk -v line="$line" '$0 == line || index($0, line " ") == 1 { print NR; found = 1; exit } END { exit !found }') ||
        fail "the PDF lacks the report's line '$line'; its text: $(cat "$work/pdf.txt")"
    next=$((next + found))
done <"$work/expected.txt"
grep -q -F '王老师' "$work/expected.txt" || fail "the report has no line of 王老师"
echo "the PDF of the window holds the text report's $(wc -l <"$work/expected.txt") lines"
