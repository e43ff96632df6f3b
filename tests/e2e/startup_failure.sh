#!/usr/bin/env bash
# Starts kaoqin over a missing table or a damaged file. Where start-up must fail, the
# "Application Error" box shows, no window, and OK ends the program with exit code 1.
# `kaoqin-admin check` then fails with a message naming the cause, and neither program
# changes the damaged file by a byte.
#   startup_failure.sh KAOQIN ADMIN CASE
source "$(dirname "$0")/e2e.sh"

config=$XDG_CONFIG_HOME/kaoqin
starts=no

# A database of 2,000 rows in the state kaoqin leaves it (write-ahead log mode).
rows_database() {
    "$admin" init >/dev/null
    sqlite3 "$database" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
                         INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") SELECT 's' || i, '会计', '王老师' FROM n"
    "$admin" check >/dev/null
}

# Bytes that look random, the same on every run.
noise() {
    LC_ALL=C awk -v n="$1" 'BEGIN { srand(9); for (i = 0; i < n; i++) printf "%c", int(rand() * 255) + 1 }'
}

case ${3:-} in
missing-table)
    rows_database
    sqlite3 "$database" 'DROP TABLE kq'
    damaged=$database message="Table1: Table 'kq' does not exist in $database"
    ;;
undefined-kq)
    mkdir -p "$config"
    printf '[zsb]\ndriver=sqlite\ndatabase=zsb.sqlite\n' >"$config/databases.ini"
    damaged=$config/databases.ini message="The database name 'kq' is not defined in $config/databases.ini"
    ;;
truncated-database)
    rows_database
    truncate -s $(($(stat -c %s "$database") / 2)) "$database"
    damaged=$database message="The file $database is not a database or cannot be read: database disk image is malformed"
    ;;
emptied-database)
    rows_database
    truncate -s 0 "$database"
    damaged=$database message=$database
    ;;
not-a-database)
    "$admin" init >/dev/null
    printf '姓名,专业,授课老师\n张三,会计,王老师\n' >"$database"
    damaged=$database message="The file $database is not a database or cannot be read: file is not a database"
    ;;
empty-databases-ini)
    "$admin" init >/dev/null
    : >"$config/databases.ini"
    damaged=$config/databases.ini message="The database name 'kq' is not defined in $config/databases.ini"
    ;;
random-databases-ini)
    "$admin" init >/dev/null
    noise 4096 >"$config/databases.ini"
    damaged=$config/databases.ini message="The database name 'kq' is not defined in $config/databases.ini"
    ;;
malformed-unlock-hash)
    # A hash string cut short: the program starts, the code matches nothing.
    "$admin" init >/dev/null
    echo 1234 | "$admin" set-code >/dev/null
    sed -i 's/\(code=.\{40\}\).*/\1"/' "$config/kaoqin.ini"
    damaged=$config/kaoqin.ini message="$config/kaoqin.ini: [unlock] code is not an Argon2id hash string" starts=yes
    ;;
*)
    fail "unknown case '${3:-}'"
    ;;
esac

checksum=$(sha256sum "$damaged")
unchanged() {
    [[ $(sha256sum "$damaged") == "$checksum" ]] || fail "$1 changed $damaged"
}

start_kaoqin
if [[ $starts == yes ]]; then
    form=$(wait_window Form3)
    xdotool windowfocus --sync "$form"
    click "$form" 396 84      # Button5, quick modify
    unlock=$(wait_window 输入四位数口令)
    xdotool windowfocus --sync "$unlock"
    enter_text 1234
    click "$form" 613 44      # Button4, exit
    wait_exit
    [[ $status == 0 ]] || fail "exit code $status"
else
    box=$(wait_window 'Application Error')
    if xdotool search --name '^Form3$' >/dev/null; then
        fail "the attendance window was created visible"
    fi
    xdotool windowfocus --sync "$box" key Return
    wait_exit
    [[ $status == 1 ]] || fail "exit code $status"
fi
unchanged kaoqin

check=0
"$admin" check >"$work/check.out" 2>"$work/check.err" || check=$?
[[ $check == 1 ]] || fail "kaoqin-admin check: exit code $check"
grep -qF -- "$message" "$work/check.err" || fail "kaoqin-admin check said: $(cat "$work/check.err")"
unchanged "kaoqin-admin check"
echo "kaoqin: $([[ $starts == yes ]] && echo started || echo 'Application Error, exit code 1'); check: $(head -n 1 "$work/check.err")"
