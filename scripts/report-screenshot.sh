#!/usr/bin/env bash
# Takes docs/report-window.png: the report window 考勤报表 in Chinese over a month of
# sample classes, under Xvfb, with a configuration of its own. Builds nothing (run
# scripts/build.sh first).
#   scripts/report-screenshot.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

if [[ -z ${KAOQIN_SCREENSHOT_DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 1000x660x24" env KAOQIN_SCREENSHOT_DISPLAY=1 "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
    if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
export LANG=zh_CN.UTF-8 LC_CTYPE=C.UTF-8
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Classes on the days of the current month, which the window shows when it opens.
"$build/bin/kaoqin-admin" init >/dev/null
sqlite3 "$XDG_DATA_HOME/kaoqin/kq.sqlite" <<'SQL'
WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i < 199),
students(n, name, major, teacher) AS (VALUES
    (0, '张三', '会计', '王老师'), (1, '李四', '计算机应用', '陈老师'), (2, '王芳', '外语(英语)', '刘老师'),
    (3, '赵敏', '心理学', '周老师'), (4, '孙丽', '艺体', '吴老师'), (5, '陈静', '文秘', '王老师'),
    (6, '褚明', '心理学', '周老师'), (7, '冯涛', '机电', '陈老师'), (8, '周婷', '会计', '刘老师'))
INSERT INTO kq ("姓名", "专业", "授课老师", "日期", "本次上课共用时间")
SELECT name, major, teacher, date('now', 'start of month', '+' || (i % 28) || ' days'),
       printf('%02d:%02d:00.000', (45 + (i * 37) % 100) / 60, (45 + (i * 37) % 100) % 60)
FROM seq JOIN students ON n = (i * 7) % (9 + i % 3) % 9;
SQL

"$build/bin/kaoqin-report" >/dev/null 2>&1 &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --class kaoqin-report | head -n 1)
sleep 2 # the report and the first paint
import -window "$window" docs/report-window.png
echo "docs/report-window.png"
