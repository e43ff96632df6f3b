#!/usr/bin/env bash
# Takes docs/screenshot.png: the attendance window over a few sample rows, under Xvfb,
# with a configuration of its own. Builds nothing (run scripts/build.sh first).
#   scripts/screenshot.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")

# The screen is the part of the window that is on it: the window sits at -4, -4.
if [[ -z ${KAOQIN_SCREENSHOT_DISPLAY:-} ]]; then
    exec xvfb-run -a -s "-screen 0 804x570x24" env KAOQIN_SCREENSHOT_DISPLAY=1 "$0" "$@"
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

"$build/bin/kaoqin-admin" init >/dev/null
sqlite3 "$XDG_DATA_HOME/kaoqin/kq.sqlite" <<'SQL'
INSERT INTO kq VALUES (NULL, '张三', '会计', '王老师', '2024-03-04', '08:00:00.000', '09:30:00.000', '01:30:00.000', '06:00:00.000', NULL);
INSERT INTO kq VALUES (NULL, '李四', '计算机应用', '陈老师', '2024-03-04', '10:00:00.000', '11:45:00.000', '01:45:00.000', '03:15:00.000', NULL);
INSERT INTO kq VALUES (NULL, '王芳', '外语(英语)', '刘老师', '2024-03-05', '14:00:00.000', '16:00:00.000', '02:00:00.000', '12:30:00.000', NULL);
INSERT INTO kq VALUES (NULL, '赵敏', '心理学', '周老师', '2024-03-05', '08:30:00.000', NULL, NULL, '04:00:00.000', NULL);
INSERT INTO kq VALUES (NULL, '孙丽', '艺体', '吴老师', NULL, NULL, NULL, NULL, NULL, NULL);
SQL

"$build/bin/kaoqin" >/dev/null 2>&1 &
pid=$!
timeout 20 xdotool search --sync --name '^Form3$' >/dev/null
sleep 1 # the first paint
import -window root docs/screenshot.png
echo "docs/screenshot.png"
