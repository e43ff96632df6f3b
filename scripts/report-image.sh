#!/usr/bin/env bash
# Makes docs/report.png: page one of a term report PDF from kaoqin-admin in Chinese (as
# the office reads it), over a term of sample classes in a configuration of its own,
# rendered with pdftoppm. Builds
# nothing (run scripts/build.sh first).
#   scripts/report-image.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

"$build/bin/kaoqin-admin" init >/dev/null
# Twelve students, one class a week for eighteen weeks, some weeks missed.
sqlite3 "$XDG_DATA_HOME/kaoqin/kq.sqlite" <<'SQL'
WITH students(k, name, major, teacher, minutes) AS (VALUES
    (0, '张三', '会计', '王老师', 90), (1, '李四', '计算机应用', '陈老师', 120),
    (2, '王芳', '外语(英语)', '刘老师', 100), (3, '赵敏', '心理学', '周老师', 90),
    (4, '孙丽', '艺体', '吴老师', 150), (5, '周杰', '计算机应用', '陈老师', 120),
    (6, '吴刚', '会计', '王老师', 90), (7, '郑爽', '电子商务', '孙老师', 105),
    (8, '欧阳娜娜', '外语(英语)', '刘老师', 100), (9, '冯涛', '机电', '郭老师', 135),
    (10, '陈静', '文秘', '何老师', 75), (11, '褚明', '心理学', '周老师', 90)),
weeks(w) AS (SELECT 0 UNION ALL SELECT w + 1 FROM weeks WHERE w < 17),
classes AS (
    SELECT name, major, teacher, date('2024-09-02', '+' || (w * 7 + k % 5) || ' days') AS day,
           time('08:00', '+' || (k % 4 * 2) || ' hours') AS start, minutes
    FROM students, weeks WHERE (w * 5 + k * 3) % 11 <> 0 AND (k + w) % (2 + k % 3) <> 1)
INSERT INTO kq SELECT name, major, teacher, day, start || '.000',
                      time(start, '+' || minutes || ' minutes') || '.000',
                      time('00:00', '+' || minutes || ' minutes') || '.000', NULL, NULL
FROM classes ORDER BY day, start;
SQL

LANGUAGE= LC_ALL=zh_CN.UTF-8 "$build/bin/kaoqin-admin" report --from 2024-09-01 --to 2025-01-19 --format pdf --output "$work/report.pdf" >/dev/null
pdftoppm -png -r 90 -f 1 -l 1 -singlefile "$work/report.pdf" docs/report
echo "docs/report.png"
