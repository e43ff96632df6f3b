<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AdminTool</name>
    <message>
        <source>no command given</source>
        <translation>没有给出命令</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;</source>
        <translation>未知命令“%1”</translation>
    </message>
    <message>
        <source>Usage: kaoqin-admin &lt;command&gt;

Sets up kaoqin: the database name kq with its attendance table and the unlock codes; brings old data in and takes data and reports out.

Commands:
</source>
        <translation>用法：kaoqin-admin &lt;命令&gt;

设置 kaoqin：数据库名 kq 及其考勤表和解锁码；导入旧数据，导出数据和报表。

命令：
</translation>
    </message>
    <message>
        <source>
Options:
  %1%2</source>
        <translation>
选项：
  %1%2</translation>
    </message>
    <message>
        <source>Show this help</source>
        <translation>显示本帮助</translation>
    </message>
    <message>
        <source>kaoqin-admin: %1
Try &apos;kaoqin-admin --help&apos;.</source>
        <translation>kaoqin-admin：%1
请运行“kaoqin-admin --help”查看用法。</translation>
    </message>
</context>
<context>
    <name>AliasFile</name>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
</context>
<context>
    <name>AttendanceExport</name>
    <message>
        <source>An xlsx export needs an output file</source>
        <translation>xlsx 导出需要指定输出文件</translation>
    </message>
    <message>
        <source>Cannot count the rows of the table</source>
        <translation>无法统计表的行数</translation>
    </message>
    <message>
        <source>The export was cancelled; no file was written</source>
        <translation>导出已取消；未写入任何文件</translation>
    </message>
</context>
<context>
    <name>AttendanceReport</name>
    <message>
        <source>A pdf report needs an output file</source>
        <translation>pdf 报表需要指定输出文件</translation>
    </message>
    <message>
        <source>An xlsx report needs an output file</source>
        <translation>xlsx 报表需要输出文件</translation>
    </message>
</context>
<context>
    <name>AttendanceRowReader</name>
    <message>
        <source>Row %1 of the table %2: the field &apos;%3&apos; holds &apos;%4&apos;, which is not a %5</source>
        <translation>表 %2 的第 %1 行：字段“%3”的值“%4”不是 %5</translation>
    </message>
    <message>
        <source>Cannot read the table %1</source>
        <translation>无法读取表 %1</translation>
    </message>
    <message>
        <source>Cannot read row %1 of the table %2</source>
        <translation>无法读取表 %2 的第 %1 行</translation>
    </message>
    <message>
        <source>text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>time</source>
        <translation>时间</translation>
    </message>
</context>
<context>
    <name>AttendanceStore</name>
    <message>
        <source>%1: Table &apos;%2&apos; does not exist in %3</source>
        <translation>%1：%3 中不存在表“%2”</translation>
    </message>
    <message>
        <source>Cannot read the table %1</source>
        <translation>无法读取表 %1</translation>
    </message>
</context>
<context>
    <name>BackgroundCount</name>
    <message>
        <source>the server did not answer within %1 s</source>
        <translation>服务器 %1 秒内没有应答</translation>
    </message>
</context>
<context>
    <name>Backup</name>
    <message>
        <source>Cannot write the backup %1: %2</source>
        <translation>无法写入备份 %1：%2</translation>
    </message>
    <message>
        <source>Cannot write the backup %1</source>
        <translation>无法写入备份 %1</translation>
    </message>
    <message>
        <source>%1 has no history of %2 yet, and a backup holds the table with its history: kaoqin-admin upgrade adds it</source>
        <translation>%1 还没有 %2 的修改历史，而备份要连同修改历史一起保存表：kaoqin-admin upgrade 会添加它</translation>
    </message>
    <message>
        <source>The history of %2 in %1 is not complete (%3), and a backup holds the table with its whole history: kaoqin-admin upgrade puts it right</source>
        <translation>%1 中 %2 的修改历史不完整（%3），而备份要连同完整的修改历史一起保存表：kaoqin-admin upgrade 可以修复</translation>
    </message>
    <message>
        <source>The backup of %1 into %2 failed: %3</source>
        <translation>将 %1 备份到 %2 失败：%3</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>无法打开 %1：%2</translation>
    </message>
</context>
<context>
    <name>BackupCommand</name>
    <message>
        <source>[--to FOLDER] [--keep N]: copy the table of kq and its history, as they stand at one moment, into one checked SQLite file kq-YYYYMMDD-HHMMSS.sqlite in FOLDER (default: backup_folder= in [kq], else %1/backups); --keep N then removes the older backups beyond the newest N</source>
        <translation>[--to 文件夹] [--keep N]：把 kq 的表及其修改历史按同一时刻的状态复制到文件夹中一个经过检查的 SQLite 文件 kq-YYYYMMDD-HHMMSS.sqlite（默认：[kq] 中的 backup_folder=，否则 %1/backups）；--keep N 随后删除最新 N 个之外的旧备份</translation>
    </message>
    <message>
        <source>Backup %1: %2 rows, %3 history entries.</source>
        <translation>备份 %1：%2 行，%3 条历史记录。</translation>
    </message>
    <message>
        <source>Head of the history&apos;s chain: entry #%1, hash %2.</source>
        <translation>历史链的链头：第 %1 条记录，哈希 %2。</translation>
    </message>
    <message>
        <source>backup: --keep takes a number of backups of 1 or more, not &apos;%1&apos;</source>
        <translation>backup：--keep 需要 1 或更大的备份数，而不是“%1”</translation>
    </message>
    <message>
        <source>Removed the older backup %1.</source>
        <translation>已删除旧备份 %1。</translation>
    </message>
</context>
<context>
    <name>BackupFile</name>
    <message>
        <source>%1 cannot be used as a backup: %2</source>
        <translation>%1 不能用作备份：%2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>无法读取 %1：%2</translation>
    </message>
    <message>
        <source>it is not a SQLite database</source>
        <translation>它不是 SQLite 数据库</translation>
    </message>
    <message>
        <source>it is cut short: it holds %1 of its %2 bytes</source>
        <translation>它不完整：只有 %2 字节中的 %1 字节</translation>
    </message>
    <message>
        <source>it is damaged (SQLite&apos;s integrity check): %1</source>
        <translation>它已损坏（SQLite 完整性检查）：%1</translation>
    </message>
    <message>
        <source>it holds no table %1</source>
        <translation>其中没有表 %1</translation>
    </message>
    <message>
        <source>its table %1 has no field &apos;%2&apos;</source>
        <translation>其中的表 %1 没有字段“%2”</translation>
    </message>
    <message>
        <source>it holds no history of %1 (the table %2)</source>
        <translation>其中没有 %1 的修改历史（表 %2）</translation>
    </message>
    <message>
        <source>its history is not complete: %1</source>
        <translation>其修改历史不完整：%1</translation>
    </message>
    <message>
        <source>its history was changed afterwards: %1</source>
        <translation>其修改历史事后被改动过：%1</translation>
    </message>
</context>
<context>
    <name>BackupFolder</name>
    <message>
        <source>Cannot make the backup folder %1</source>
        <translation>无法创建备份文件夹 %1</translation>
    </message>
    <message>
        <source>Cannot write in the backup folder %1: %2</source>
        <translation>无法在备份文件夹 %1 中写入：%2</translation>
    </message>
    <message>
        <source>Cannot remove the old backup %1: %2</source>
        <translation>无法删除旧备份 %1：%2</translation>
    </message>
</context>
<context>
    <name>BackupWitness</name>
    <message>
        <source>Cannot read the history of %1</source>
        <translation>无法读取 %1 的修改历史</translation>
    </message>
    <message>
        <source>The backup %1 holds no history entry: any history continues it.</source>
        <translation>备份 %1 中没有历史记录：任何历史都是它的延续。</translation>
    </message>
    <message>
        <source>The history of %1 continues the backup %2: its entry #%3 is the backup&apos;s last, unchanged.</source>
        <translation>%1 的修改历史是备份 %2 的延续：其第 %3 条记录就是备份的最后一条，未被改动。</translation>
    </message>
    <message>
        <source>The history of %1 continues the backup %2: it was restored from it (entry #%3).</source>
        <translation>%1 的修改历史是备份 %2 的延续：它是从该备份恢复的（第 %3 条记录）。</translation>
    </message>
    <message>
        <source>The history of %1 does not continue the backup %2: the backup&apos;s last entry #%3 is gone, so entries were removed from the end of the history since.</source>
        <translation>%1 的修改历史不是备份 %2 的延续：备份的最后一条记录（第 %3 条）已不存在，说明此后有记录从历史末尾被删除。</translation>
    </message>
    <message>
        <source>The history of %1 does not continue the backup %2: its entry #%3 is not the backup&apos;s, so the history was rebuilt since.</source>
        <translation>%1 的修改历史不是备份 %2 的延续：其第 %3 条记录与备份中的不同，说明此后历史被重建过。</translation>
    </message>
</context>
<context>
    <name>ChangeKindNames</name>
    <message>
        <source>class start</source>
        <translation>上课</translation>
    </message>
    <message>
        <source>class end</source>
        <translation>下课</translation>
    </message>
    <message>
        <source>stamp</source>
        <translation>打卡</translation>
    </message>
    <message>
        <source>register</source>
        <translation>登记</translation>
    </message>
    <message>
        <source>total</source>
        <translation>合计</translation>
    </message>
    <message>
        <source>edit</source>
        <translation>修改</translation>
    </message>
    <message>
        <source>insert</source>
        <translation>插入</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>import</source>
        <translation>导入</translation>
    </message>
    <message>
        <source>restore</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>revert</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>reverts #%1</source>
        <translation>撤销 #%1</translation>
    </message>
</context>
<context>
    <name>ChangeNoticeUpgrade</name>
    <message>
        <source>notices by which the desks of a PostgreSQL server show each other&apos;s changes at once</source>
        <translation>让连接同一 PostgreSQL 服务器的各台电脑即时看到彼此修改的通知</translation>
    </message>
    <message>
        <source>the table %1 sends no change notices; the desks poll for each other&apos;s changes every 2 s</source>
        <translation>表 %1 不发送变更通知；各台电脑每 2 秒查询一次彼此的修改</translation>
    </message>
    <message>
        <source>the change notices of the table %1 name no rows of an import, so that every desk reads and counts the table anew at once</source>
        <translation>表 %1 的变更通知不标明导入的行，因此每台电脑都会同时重新读取并统计该表</translation>
    </message>
</context>
<context>
    <name>ChangeRows</name>
    <message>
        <source>Cannot read the class dates of the records</source>
        <translation>无法读取记录的上课日期</translation>
    </message>
</context>
<context>
    <name>CheckCommand</name>
    <message>
        <source>%1: %2 rows</source>
        <translation>%1：%2 行</translation>
    </message>
    <message>
        <source>The database file %1 is damaged (SQLite&apos;s quick check): %2</source>
        <translation>数据库文件 %1 已损坏（SQLite 快速检查）：%2</translation>
    </message>
    <message>
        <source>; and %1 more</source>
        <translation>；另有 %1 处</translation>
    </message>
    <message>
        <source>No unlock code is set: the grid cannot be unlocked (kaoqin-admin set-code).</source>
        <translation>尚未设置解锁码：表格无法解锁（kaoqin-admin set-code）。</translation>
    </message>
    <message>
        <source>[--against BACKUP]: open the attendance table as kaoqin does and print its row count (and, on PostgreSQL, the connection&apos;s encryption); check the history of changes (its triggers and its chain of hashes, and with --against that it continues the backup&apos;s); run SQLite&apos;s quick check over its file; report unlock settings that are not valid and how old the newest backup is</source>
        <translation>[--against 备份]：像 kaoqin 一样打开考勤表并显示其行数（PostgreSQL 上还显示连接的加密情况）；检查修改历史（其触发器和哈希链，使用 --against 时还检查它是否为该备份历史的延续）；对 SQLite 文件运行快速检查；报告无效的解锁设置以及最新备份的时间</translation>
    </message>
    <message>
        <source>No backup in %1 yet (kaoqin-admin backup makes one).</source>
        <translation>%1 中还没有备份（kaoqin-admin backup 可以创建）。</translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s) old</source>
        <translation>
            <numerusform>%n 小时前的</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) old</source>
        <translation>
            <numerusform>%n 天前的</numerusform>
        </translation>
    </message>
    <message>
        <source>The newest backup, %1, is %2.</source>
        <translation>最新的备份 %1 是%2。</translation>
    </message>
</context>
<context>
    <name>ClearCodeCommand</name>
    <message>
        <source>Remove the %1</source>
        <translation>删除%1</translation>
    </message>
    <message>
        <source>No %1 is set in %2; nothing to remove.</source>
        <translation>%2 中没有设置%1；无需删除。</translation>
    </message>
    <message>
        <source>The %1 is removed from %2.</source>
        <translation>已从 %2 中删除%1。</translation>
    </message>
</context>
<context>
    <name>CodeReader</name>
    <message>
        <source>no code on standard input; nothing was changed</source>
        <translation>标准输入中没有解锁码；未作任何更改</translation>
    </message>
    <message>
        <source>: </source>
        <translation>：</translation>
    </message>
    <message>
        <source>Type it again: </source>
        <translation>再输入一次：</translation>
    </message>
    <message>
        <source>the two entries differ; nothing was changed</source>
        <translation>两次输入不一致；未作任何更改</translation>
    </message>
</context>
<context>
    <name>Command</name>
    <message>
        <source>%1 takes no arguments: &apos;%2&apos;</source>
        <translation>%1 不接受参数：“%2”</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1 does not take &apos;%2&apos;</source>
        <translation>%1 不接受“%2”</translation>
    </message>
    <message>
        <source>%1: --%2 takes %3, not &apos;%4&apos;</source>
        <translation>%1：--%2 的取值为 %3，不能是“%4”</translation>
    </message>
</context>
<context>
    <name>Connection</name>
    <message>
        <source>the server closed the connection</source>
        <translation>服务器关闭了连接</translation>
    </message>
    <message>
        <source>The connection to the database %1 is lost (%2); the next command tries again</source>
        <translation>与数据库 %1 的连接已断开（%2）；下一个操作会重试</translation>
    </message>
    <message>
        <source>the server did not answer within %1 s</source>
        <translation>服务器 %1 秒内没有应答</translation>
    </message>
    <message>
        <source>%1: the connection to the database %2 was lost (%3); whether the change was stored shows once the next command connects again</source>
        <translation>%1：与数据库 %2 的连接已断开（%3）；修改是否已保存，要等下一个操作重新连接后才能看到</translation>
    </message>
    <message>
        <source>%1: the connection to the database %2 was lost (%3); the next command connects again</source>
        <translation>%1：与数据库 %2 的连接已断开（%3）；下一个操作会重新连接</translation>
    </message>
    <message>
        <source>Cannot reach the database %1: %2</source>
        <translation>无法连接数据库 %1：%2</translation>
    </message>
</context>
<context>
    <name>ConnectionSecurity</name>
    <message>
        <source>%1 is not an open PostgreSQL connection</source>
        <translation>%1 不是已打开的 PostgreSQL 连接</translation>
    </message>
    <message>
        <source>not encrypted (a Unix socket on this machine)</source>
        <translation>未加密（本机的 Unix 套接字）</translation>
    </message>
    <message>
        <source>not encrypted (sslmode=%1)</source>
        <translation>未加密（sslmode=%1）</translation>
    </message>
    <message>
        <source>encrypted with %1 (%2), </source>
        <translation>已用 %1（%2）加密，</translation>
    </message>
    <message>
        <source>the server&apos;s certificate verified (sslmode=verify-full)</source>
        <translation>服务器证书已验证（sslmode=verify-full）</translation>
    </message>
    <message>
        <source>the server&apos;s certificate verified, not its host name (sslmode=%1)</source>
        <translation>服务器证书已验证，但未验证其主机名（sslmode=%1）</translation>
    </message>
    <message>
        <source>the server&apos;s certificate not verified (sslmode=%1; sslmode=verify-full with sslrootcert checks it)</source>
        <translation>服务器证书未验证（sslmode=%1；sslmode=verify-full 加上 sslrootcert 可验证它）</translation>
    </message>
    <message>
        <source>Connection %1 (answered by %2): %3</source>
        <translation>连接 %1（应答的服务器：%2）：%3</translation>
    </message>
</context>
<context>
    <name>CsvWriter</name>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
</context>
<context>
    <name>DatabaseConfig</name>
    <message>
        <source>The database name &apos;%1&apos; in %2 has no database file (key database=)</source>
        <translation>%2 中的数据库名“%1”没有数据库文件（键 database=）</translation>
    </message>
    <message>
        <source>The database file %1 of the database name &apos;%2&apos; does not exist</source>
        <translation>数据库名“%2”的数据库文件 %1 不存在</translation>
    </message>
    <message>
        <source>The database file %1 of the database name &apos;%2&apos; cannot be read</source>
        <translation>无法读取数据库名“%2”的数据库文件 %1</translation>
    </message>
    <message>
        <source>Cannot open the database file %1: %2</source>
        <translation>无法打开数据库文件 %1：%2</translation>
    </message>
    <message>
        <source>The file %1 is not a database or cannot be read: %2</source>
        <translation>文件 %1 不是数据库或无法读取：%2</translation>
    </message>
    <message>
        <source>The database name &apos;%1&apos; is not defined: %2 does not exist; kaoqin-admin init defines it</source>
        <translation>数据库名“%1”未定义：%2 不存在；kaoqin-admin init 可以定义它</translation>
    </message>
    <message>
        <source>The database name &apos;%1&apos; is not defined: %2 cannot be read; kaoqin-admin init defines it</source>
        <translation>数据库名“%1”未定义：无法读取 %2；kaoqin-admin init 可以定义它</translation>
    </message>
    <message>
        <source>The database name &apos;%1&apos; is not defined in %2; kaoqin-admin init defines it</source>
        <translation>%2 中没有定义数据库名“%1”；kaoqin-admin init 可以定义它</translation>
    </message>
    <message>
        <source>The database name &apos;%1&apos; in %2 names no driver (key driver=)</source>
        <translation>%2 中的数据库名“%1”没有指定驱动（键 driver=）</translation>
    </message>
    <message>
        <source>The database name &apos;%1&apos; in %2 names the unknown driver &apos;%3&apos;</source>
        <translation>%2 中的数据库名“%1”指定了未知的驱动“%3”</translation>
    </message>
    <message>
        <source>The database name &apos;%1&apos; in %2</source>
        <translation>%2 中的数据库名“%1”</translation>
    </message>
</context>
<context>
    <name>DateField</name>
    <message>
        <source>any date</source>
        <translation>不限</translation>
    </message>
    <message>
        <source>Choose from the calendar</source>
        <translation>从日历中选择</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>日历</translation>
    </message>
</context>
<context>
    <name>DateRangeFields</name>
    <message>
        <source>%1 %2: there is no such day; the report waits for a date that exists.</source>
        <translation>%1 %2：没有这一天；请输入存在的日期。</translation>
    </message>
    <message>
        <source>%1 %2: not a date; type it as 20240301 or 2024-03-01, or leave it empty.</source>
        <translation>%1 %2：不是日期；请按 20240301 或 2024-03-01 的格式输入，或者留空。</translation>
    </message>
    <message>
        <source>The from date %1 is after the to date %2.</source>
        <translation>开始日期 %1 晚于结束日期 %2。</translation>
    </message>
</context>
<context>
    <name>ExportCommand</name>
    <message>
        <source>[--format csv|xlsx] [--output FILE] [--force]: write every row of the table of kq (csv to standard output without --output); never replaces a file without --force</source>
        <translation>[--format csv|xlsx] [--output 文件] [--force]：导出 kq 表的所有行（不加 --output 时 csv 写到标准输出）；不加 --force 绝不覆盖文件</translation>
    </message>
    <message>
        <source>export --format xlsx needs --output FILE</source>
        <translation>export --format xlsx 需要 --output 文件</translation>
    </message>
    <message>
        <source>Exported %1 rows to %2.</source>
        <translation>已将 %1 行导出到 %2。</translation>
    </message>
</context>
<context>
    <name>FieldCodec</name>
    <message>
        <source>string</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>date</source>
        <translation>日期</translation>
    </message>
    <message>
        <source>time</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>The value &apos;%1&apos; stored in field &apos;%2&apos; is not a valid %3</source>
        <translation>字段“%2”中存储的值“%1”不是有效的%3</translation>
    </message>
</context>
<context>
    <name>FileExport</name>
    <message>
        <source>Writing %1…</source>
        <translation>正在写入 %1…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>Gbk</name>
    <message>
        <source>The text holds a character that has no GB18030 bytes (U+%1)</source>
        <translation>文本中有一个无法用 GB18030 表示的字符（U+%1）</translation>
    </message>
</context>
<context>
    <name>HistoryChain</name>
    <message>
        <source>Cannot seal the history</source>
        <translation>无法封存修改历史</translation>
    </message>
    <message>
        <source>Cannot read the history</source>
        <translation>无法读取修改历史</translation>
    </message>
</context>
<context>
    <name>HistoryCheck</name>
    <message>
        <source>The history of %1 is not complete: %2. Changes may go unrecorded; kaoqin-admin upgrade puts it right.</source>
        <translation>%1 的修改历史不完整：%2。修改可能不会被记录；kaoqin-admin upgrade 可以修复。</translation>
    </message>
    <message>
        <source>Not set up yet (kaoqin-admin upgrade adds it): %1: %2.</source>
        <translation>尚未设置（kaoqin-admin upgrade 会添加）：%1：%2。</translation>
    </message>
    <message>
        <source>History of %1: %2.</source>
        <translation>%1 的修改历史：%2。</translation>
    </message>
    <message>
        <source>History of %1: %2 entries, the chain intact.</source>
        <translation>%1 的修改历史：%2 条，哈希链完整。</translation>
    </message>
    <message>
        <source>History of %1: the last %2 entries were written by another program since kaoqin&apos;s last write and are not sealed yet.</source>
        <translation>%1 的修改历史：最近 %2 条是 kaoqin 上次写入之后由其他程序写入的，尚未封存。</translation>
    </message>
    <message>
        <source>History of %1: a desk row was left in %2 (%3): the changes of other programs are recorded under it. Remove it: DELETE FROM %2;</source>
        <translation>%1 的修改历史：%2 中留有一行电脑记录（%3）：其他程序的修改会记在它名下。请删除它：DELETE FROM %2;</translation>
    </message>
</context>
<context>
    <name>HistoryCommand</name>
    <message>
        <source>history: --%1 takes a date as YYYY-MM-DD, not &apos;%2&apos;</source>
        <translation>history：--%1 的日期格式为 YYYY-MM-DD，不能是“%2”</translation>
    </message>
    <message>
        <source>history: --from %1 is after --to %2</source>
        <translation>history：--from %1 晚于 --to %2</translation>
    </message>
    <message>
        <source>%1 has no history of the table %2 yet: kaoqin-admin upgrade adds it</source>
        <translation>%1 还没有表 %2 的修改历史：kaoqin-admin upgrade 会添加</translation>
    </message>
    <message>
        <source>Cannot write to standard output: %1</source>
        <translation>无法写入标准输出：%1</translation>
    </message>
    <message>
        <source>when</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>desk</source>
        <translation>电脑</translation>
    </message>
    <message>
        <source>what</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>record</source>
        <translation>记录</translation>
    </message>
    <message>
        <source>field</source>
        <translation>字段</translation>
    </message>
    <message>
        <source>before</source>
        <translation>修改前</translation>
    </message>
    <message>
        <source>after</source>
        <translation>修改后</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>标准输出</translation>
    </message>
    <message>
        <source>entry</source>
        <translation>编号</translation>
    </message>
    <message>
        <source>[--name NAME] [--from DATE] [--to DATE] [--format text|csv]: every change to the attendance table, newest first: its entry number (for revert), when, from which desk, what kind, the record and each field before and after (dates as YYYY-MM-DD, this computer&apos;s time)</source>
        <translation>[--name 姓名] [--from 日期] [--to 日期] [--format text|csv]：考勤表的每一次修改，最新的在前：记录编号（供 revert 使用）、时间、来自哪台电脑、操作类型、记录以及每个字段修改前后的值（日期格式 YYYY-MM-DD，按本机时间）</translation>
    </message>
</context>
<context>
    <name>HistoryDialog</name>
    <message>
        <source>Change history of %1</source>
        <translation>%1 的变更记录</translation>
    </message>
    <message>
        <source>No change to the records of %1 is recorded.</source>
        <translation>%1 的记录没有变更记录。</translation>
    </message>
    <message>
        <source>Changes to the records of %1, newest first:</source>
        <translation>%1 的记录的变更，最新的在前：</translation>
    </message>
    <message>
        <source>Revert this change</source>
        <translation>撤销此修改</translation>
    </message>
    <message>
        <source>Undo entry #%1 (%2 of record %3, %4)? The undo is recorded in the history as a change of its own.</source>
        <translation>撤销第 %1 条记录（记录 %3 的 %2，%4）？撤销本身也会作为一次修改记入历史。</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>变更记录</translation>
    </message>
</context>
<context>
    <name>HistoryDigest</name>
    <message>
        <source>The crypto library cannot compute SHA-256 hashes</source>
        <translation>加密库无法计算 SHA-256 哈希值</translation>
    </message>
</context>
<context>
    <name>HistoryLines</name>
    <message>
        <source>unknown desk</source>
        <translation>未知电脑</translation>
    </message>
</context>
<context>
    <name>HistoryModel</name>
    <message>
        <source>When</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>Desk</source>
        <translation>电脑</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>字段</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>修改前</translation>
    </message>
    <message>
        <source>After</source>
        <translation>修改后</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>记录号</translation>
    </message>
    <message>
        <source>Class date</source>
        <translation>上课日期</translation>
    </message>
</context>
<context>
    <name>HistoryQuery</name>
    <message>
        <source>Cannot read the history</source>
        <translation>无法读取修改历史</translation>
    </message>
</context>
<context>
    <name>HistoryRecorder</name>
    <message>
        <source>Cannot record the change in the history</source>
        <translation>无法把这次修改记入修改历史</translation>
    </message>
    <message>
        <source>%1: the history of %2 in %3 does not keep which entry a revert undid yet; kaoqin-admin upgrade adds that</source>
        <translation>%1：%3 中 %2 的修改历史还不能记下撤销的是哪一条记录；kaoqin-admin upgrade 会添加这一项</translation>
    </message>
</context>
<context>
    <name>HistoryRevert</name>
    <message>
        <source>Cannot read the history of %1</source>
        <translation>无法读取 %1 的修改历史</translation>
    </message>
    <message>
        <source>Entry #%1 holds &apos;%2&apos; for the field &apos;%3&apos;, which is not a valid value</source>
        <translation>第 %1 条记录中字段“%3”的值“%2”无效</translation>
    </message>
    <message>
        <source>Cannot read record %1 of %2</source>
        <translation>无法读取 %2 的记录 %1</translation>
    </message>
    <message>
        <source>The value &apos;%1&apos; stored in field &apos;%2&apos; of record %3 is not valid</source>
        <translation>记录 %3 的字段“%2”中保存的值“%1”无效</translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation>（空）</translation>
    </message>
    <message>
        <source>Entry #%1 was already reverted by entry #%2</source>
        <translation>第 %1 条记录已被第 %2 条记录撤销</translation>
    </message>
    <message>
        <source>Entry #%1 cannot be reverted: the field &apos;%2&apos; of record %3 was changed since (it holds %4, the entry left %5); nothing was written</source>
        <translation>无法撤销第 %1 条记录：记录 %3 的字段“%2”此后已被修改（现在是 %4，该记录留下的是 %5）；未写入任何内容</translation>
    </message>
    <message>
        <source>Cannot write the table %1</source>
        <translation>无法写入表 %1</translation>
    </message>
    <message>
        <source>The record was changed by another desk meanwhile; nothing was written</source>
        <translation>记录在此期间被另一台电脑修改；未写入任何内容</translation>
    </message>
    <message>
        <source>Entry #%1 cannot be reverted: record %2 is in the table again (its key is taken); nothing was written</source>
        <translation>无法撤销第 %1 条记录：记录 %2 又在表中了（其键已被占用）；未写入任何内容</translation>
    </message>
    <message>
        <source>Reverted entry #%1 (%2): record %3 is back with its fields.</source>
        <translation>已撤销第 %1 条记录（%2）：记录 %3 连同其字段已恢复。</translation>
    </message>
    <message>
        <source>Entry #%1 cannot be reverted: record %2 is no longer in the table; nothing was written</source>
        <translation>无法撤销第 %1 条记录：记录 %2 已不在表中；未写入任何内容</translation>
    </message>
    <message>
        <source>Reverted entry #%1 (%2): record %3 is removed.</source>
        <translation>已撤销第 %1 条记录（%2）：记录 %3 已删除。</translation>
    </message>
    <message>
        <source>Reverted entry #%1 (%2): record %3 holds again %4.</source>
        <translation>已撤销第 %1 条记录（%2）：记录 %3 恢复为 %4。</translation>
    </message>
    <message>
        <source>The history of %1 has no entry #%2</source>
        <translation>%1 的修改历史中没有第 %2 条记录</translation>
    </message>
    <message>
        <source>Entry #%1 records a restore, which is not undone entry by entry: restore the backup that was made before it instead</source>
        <translation>第 %1 条记录是一次恢复，不能逐条撤销：请改为恢复在它之前所做的备份</translation>
    </message>
    <message>
        <source>Entry #%1 changed no field: there is nothing to revert</source>
        <translation>第 %1 条记录没有修改任何字段：没有可撤销的内容</translation>
    </message>
    <message>
        <source>The history of %1 does not keep yet which entry a revert undid: kaoqin-admin upgrade adds that; nothing was written</source>
        <translation>%1 的修改历史还不能记下撤销的是哪一条记录：kaoqin-admin upgrade 会添加这一项；没有写入任何内容</translation>
    </message>
</context>
<context>
    <name>HistoryRows</name>
    <message>
        <source>Cannot read the history</source>
        <translation>无法读取修改历史</translation>
    </message>
    <message>
        <source>Cannot seal the history</source>
        <translation>无法封存修改历史</translation>
    </message>
    <message>
        <source>%1 in %2: %3</source>
        <translation>%1（%2）：%3</translation>
    </message>
    <message>
        <source>the server sent the entries in a form kaoqin does not read</source>
        <translation>服务器发来的记录格式 kaoqin 无法读取</translation>
    </message>
</context>
<context>
    <name>HistorySchema</name>
    <message>
        <source>Cannot read the catalogue</source>
        <translation>无法读取数据库的系统目录</translation>
    </message>
    <message>
        <source>Cannot read the history</source>
        <translation>无法读取修改历史</translation>
    </message>
    <message>
        <source>Cannot set up the history %1 in %2</source>
        <translation>无法在 %2 中建立修改历史 %1</translation>
    </message>
</context>
<context>
    <name>HistoryUpgrade</name>
    <message>
        <source>every change to the attendance table recorded: when, from which desk, fields before and after</source>
        <translation>记录考勤表的每一次修改：时间、来自哪台电脑、字段修改前后的值</translation>
    </message>
</context>
<context>
    <name>HoursChart</name>
    <message>
        <source>No classes in this report</source>
        <translation>此报表中没有课次</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>另有 %n 项</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: %2 hours</source>
        <translation>%1：%2 小时</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
</context>
<context>
    <name>Iconv</name>
    <message>
        <source>The character set conversion from %1 to %2 is not available (%3)</source>
        <translation>无法从字符集 %1 转换到 %2（%3）</translation>
    </message>
</context>
<context>
    <name>ImportParadoxCommand</name>
    <message>
        <source>FILE.db [--encoding NAME] [--append] [--dry-run]: copy the records of a Paradox table (the old program&apos;s kq.db, text in GBK unless --encoding names another code page) into the table of kq in one transaction; refuses a table that holds rows unless --append; --dry-run reads the whole table and reports what it found, writing nothing</source>
        <translation>FILE.db [--encoding 名称] [--append] [--dry-run]：在一个事务中将 Paradox 表（旧程序的 kq.db，文本为 GBK，除非 --encoding 指定其他代码页）的记录复制到 kq 表；kq 表已有行时拒绝导入，除非加 --append；--dry-run 读取整个表并报告所见内容，不写入任何东西</translation>
    </message>
    <message>
        <source>%1 needs the Paradox file: %1 FILE.db</source>
        <translation>%1 需要 Paradox 文件：%1 FILE.db</translation>
    </message>
    <message>
        <source>Importing %1</source>
        <translation>正在导入 %1</translation>
    </message>
    <message>
        <source>Imported %1 rows from %2 into %3.</source>
        <translation>已从 %2 导入 %1 行到 %3。</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>正在读取 %1</translation>
    </message>
    <message>
        <source>%1: Paradox %2 table with a primary key, %3 records.</source>
        <translation>%1：带主键的 Paradox %2 表，%3 条记录。</translation>
    </message>
    <message>
        <source>%1: Paradox %2 table, %3 records.</source>
        <translation>%1：Paradox %2 表，%3 条记录。</translation>
    </message>
    <message>
        <source>Fields: %1.</source>
        <translation>字段：%1。</translation>
    </message>
    <message>
        <source>No problems: the import would copy all %1 records.</source>
        <translation>没有问题：导入将复制全部 %1 条记录。</translation>
    </message>
    <message>
        <source>Problems (%1), for which the import would refuse the table:</source>
        <translation>发现问题（%1 个），导入将因此拒绝该表：</translation>
    </message>
    <message>
        <source>Nothing was written (--dry-run).</source>
        <translation>未写入任何内容（--dry-run）。</translation>
    </message>
</context>
<context>
    <name>InitCommand</name>
    <message>
        <source>Define the database name kq as %1 and create its empty attendance table; leaves what exists as it is. init %2: nothing at all when kq is defined. %3: the same on a PostgreSQL server</source>
        <translation>将数据库名 kq 定义为 %1 并建立空的考勤表；已有的保持不变。init %2：kq 已定义时什么也不做。%3：在 PostgreSQL 服务器上做同样的事</translation>
    </message>
    <message>
        <source>The database name %1 is already defined in %2; left as it is.</source>
        <translation>数据库名 %1 已在 %2 中定义；保持不变。</translation>
    </message>
    <message>
        <source>Defined the database name %1 in %2.</source>
        <translation>已在 %2 中定义数据库名 %1。</translation>
    </message>
    <message>
        <source>The database name %1 in %2 uses the driver &apos;%3&apos;; init creates SQLite tables only</source>
        <translation>%2 中的数据库名 %1 使用驱动“%3”；init 只建立 SQLite 表</translation>
    </message>
    <message>
        <source>The database name %1 in %2 has no database file (key database=)</source>
        <translation>%2 中的数据库名 %1 没有数据库文件（键 database=）</translation>
    </message>
    <message>
        <source>Created the database %1 with the empty table %2.</source>
        <translation>已建立数据库 %1 及空表 %2。</translation>
    </message>
    <message>
        <source>Created the empty table %1 in %2.</source>
        <translation>已在 %2 中建立空表 %1。</translation>
    </message>
    <message>
        <source>The table %1 already exists in %2; left as it is.</source>
        <translation>表 %1 已存在于 %2；保持不变。</translation>
    </message>
</context>
<context>
    <name>OutputTarget</name>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>标准输出</translation>
    </message>
    <message>
        <source>This output needs a file</source>
        <translation>此输出需要一个文件</translation>
    </message>
</context>
<context>
    <name>ParadoxCopyWriter</name>
    <message>
        <source>Cannot write records %1 to %2 of %3</source>
        <translation>无法写入 %3 的第 %1 至 %2 条记录</translation>
    </message>
    <message>
        <source>the connection is closed</source>
        <translation>连接已关闭</translation>
    </message>
</context>
<context>
    <name>ParadoxFile</name>
    <message>
        <source>The file %1 does not exist</source>
        <translation>文件 %1 不存在</translation>
    </message>
    <message>
        <source>The file %1 cannot be read</source>
        <translation>无法读取文件 %1</translation>
    </message>
    <message>
        <source>The file %1 %2</source>
        <translation>文件 %1 %2</translation>
    </message>
    <message>
        <source>cannot be read at %1 (byte %2): %3</source>
        <translation>无法读取%1（第 %2 字节）：%3</translation>
    </message>
    <message>
        <source>is not a Paradox table: it is shorter than a table&apos;s header</source>
        <translation>不是 Paradox 表：它比表的文件头还短</translation>
    </message>
    <message>
        <source>its header</source>
        <translation>文件头</translation>
    </message>
    <message>
        <source>is not a Paradox table</source>
        <translation>不是 Paradox 表</translation>
    </message>
    <message>
        <source>is a Paradox index or other Paradox file, not a table (.db)</source>
        <translation>是 Paradox 索引或其他 Paradox 文件，不是表（.db）</translation>
    </message>
    <message>
        <source>is a Paradox table of a version after 7 (version byte %1), which this import does not read</source>
        <translation>是版本 7 之后的 Paradox 表（版本字节 %1），本导入无法读取</translation>
    </message>
    <message>
        <source>is truncated: %1 bytes of the %2 its header announces</source>
        <translation>不完整：文件头声明 %2 字节，实际只有 %1 字节</translation>
    </message>
    <message>
        <source>is damaged: its header counts %1 records</source>
        <translation>已损坏：文件头记录数为 %1</translation>
    </message>
    <message>
        <source>is not a Paradox table: its header is not valid</source>
        <translation>不是 Paradox 表：文件头无效</translation>
    </message>
    <message>
        <source>is protected by a password; this import does not decrypt tables. Remove the password in the old program&apos;s database tool (Paradox or Database Desktop), then import the table again</source>
        <translation>有密码保护；本导入不能解密表。请在旧程序的数据库工具（Paradox 或 Database Desktop）中去掉密码，然后重新导入该表</translation>
    </message>
    <message>
        <source>is not a Paradox table: field %1 has no size</source>
        <translation>不是 Paradox 表：第 %1 个字段没有长度</translation>
    </message>
    <message>
        <source>is not a Paradox table: its fields do not fill its records</source>
        <translation>不是 Paradox 表：字段长度之和与记录长度不符</translation>
    </message>
    <message>
        <source>is not a Paradox table: its records are larger than its blocks</source>
        <translation>不是 Paradox 表：记录比数据块还大</translation>
    </message>
    <message>
        <source>block %1</source>
        <translation>第 %1 块</translation>
    </message>
    <message>
        <source>is damaged: %1 points to block %2, beyond the %3 blocks of the file</source>
        <translation>已损坏：%1指向第 %2 块，超出了文件的 %3 个块</translation>
    </message>
    <message>
        <source>is damaged: its chain of data blocks loops (%1 points back to block %2)</source>
        <translation>已损坏：数据块链出现循环（%1指回第 %2 块）</translation>
    </message>
    <message>
        <source>is damaged: block %1 gives its records as %2 bytes, not a whole number of %3-byte records</source>
        <translation>已损坏：第 %1 块的记录共 %2 字节，不是 %3 字节记录的整数倍</translation>
    </message>
    <message>
        <source>is damaged: block %1 claims %2 records, but only %3 fit in it</source>
        <translation>已损坏：第 %1 块声称有 %2 条记录，但只能容纳 %3 条</translation>
    </message>
    <message>
        <source>is damaged: its header counts %1 records, its chain of data blocks holds %2</source>
        <translation>已损坏：文件头记录数为 %1，数据块链中却有 %2 条</translation>
    </message>
</context>
<context>
    <name>ParadoxImport</name>
    <message>
        <source>Cannot start a transaction</source>
        <translation>无法开始事务</translation>
    </message>
    <message>
        <source>Cannot commit the imported rows</source>
        <translation>无法提交导入的行</translation>
    </message>
    <message>
        <source>The table %1 in %2 already holds rows; nothing was imported. Give --append to add the records to them.</source>
        <translation>%2 中的表 %1 已有行；未导入任何记录。加 --append 可将记录追加到已有行之后。</translation>
    </message>
    <message>
        <source>%1 (%2, %3 bytes)</source>
        <translation>%1（%2，%3 字节）</translation>
    </message>
</context>
<context>
    <name>ParadoxImportChain</name>
    <message>
        <source>Cannot record the import in the history</source>
        <translation>无法把这次导入记入修改历史</translation>
    </message>
</context>
<context>
    <name>ParadoxRowWriter</name>
    <message>
        <source>Cannot prepare the insert</source>
        <translation>无法准备插入语句</translation>
    </message>
    <message>
        <source>Cannot insert record %1 of %2</source>
        <translation>无法插入 %2 的第 %1 条记录</translation>
    </message>
</context>
<context>
    <name>ParadoxRows</name>
    <message>
        <source>. The file %1 holds the fields %2</source>
        <translation>。文件 %1 含有字段 %2</translation>
    </message>
    <message>
        <source>; their names are not %1 text: give --encoding with the code page the table was written in</source>
        <translation>；这些字段名不是 %1 文本：请用 --encoding 指定写入该表时所用的代码页</translation>
    </message>
    <message>
        <source> (its header names code page %1: --encoding CP%1)</source>
        <translation>（其文件头注明代码页 %1：--encoding CP%1）</translation>
    </message>
    <message>
        <source>is not %1 text</source>
        <translation>不是 %1 文本</translation>
    </message>
    <message>
        <source>holds no valid date</source>
        <translation>不是有效日期</translation>
    </message>
    <message>
        <source>holds no valid time of day</source>
        <translation>不是有效的时刻</translation>
    </message>
    <message>
        <source>%1, record %2: the field &apos;%3&apos; %4</source>
        <translation>%1，第 %2 条记录：字段“%3”%4</translation>
    </message>
    <message>
        <source>; read as %1 text they are the declared fields: give --encoding %1</source>
        <translation>；按 %1 文本读取时正是所声明的字段：请用 --encoding %1</translation>
    </message>
</context>
<context>
    <name>ParadoxSqliteWriter</name>
    <message>
        <source>Cannot prepare the insert</source>
        <translation>无法准备插入语句</translation>
    </message>
    <message>
        <source>Cannot insert record %1 of %2</source>
        <translation>无法插入 %2 的第 %1 条记录</translation>
    </message>
</context>
<context>
    <name>PostgresChangeTrigger</name>
    <message>
        <source>Cannot read the triggers of the table &apos;%1&apos;</source>
        <translation>无法读取表“%1”的触发器</translation>
    </message>
    <message>
        <source>Cannot create the change notices of the table &apos;%1&apos; in %2</source>
        <translation>无法在 %2 中为表“%1”建立变更通知</translation>
    </message>
    <message>
        <source>Cannot read the notice function of the table &apos;%1&apos;</source>
        <translation>无法读取表“%1”的通知函数</translation>
    </message>
</context>
<context>
    <name>PostgresChangeWatch</name>
    <message>
        <source>Cannot listen for changes of the table &apos;%1&apos; in %2: %3</source>
        <translation>无法在 %2 中监听表“%1”的变更：%3</translation>
    </message>
    <message>
        <source>Cannot read the server&apos;s snapshot</source>
        <translation>无法读取服务器的快照</translation>
    </message>
</context>
<context>
    <name>PostgresCopy</name>
    <message>
        <source>%1: the time &quot;%2&quot; is not a time in UTC</source>
        <translation>%1：时间“%2”不是协调世界时（UTC）的时间</translation>
    </message>
</context>
<context>
    <name>PostgresEngine</name>
    <message>
        <source>Cannot read the table &apos;%1&apos; in %2</source>
        <translation>无法读取 %2 中的表“%1”</translation>
    </message>
    <message>
        <source>The table &apos;%1&apos; in %2 has no usable key column id (id bigint generated always as identity primary key) and cannot be used</source>
        <translation>%2 中的表“%1”没有可用的键列 id（id bigint generated always as identity primary key），无法使用</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>服务器关闭了连接</translation>
    </message>
    <message>
        <source>the server accepts no more connections: every connection its setting max_connections allows is in use (%1). Close a desk or a report window, or raise max_connections in the server&apos;s postgresql.conf</source>
        <translation>服务器不再接受连接：其设置 max_connections 允许的连接已全部占用（%1）。请关闭一台电脑上的程序或一个报表窗口，或在服务器的 postgresql.conf 中调高 max_connections</translation>
    </message>
    <message>
        <source>%1 (local socket)</source>
        <translation>%1（本机套接字）</translation>
    </message>
</context>
<context>
    <name>PostgresInit</name>
    <message>
        <source>%1 takes connection keys as key=value: &apos;%2&apos;</source>
        <translation>%1 的连接参数格式为 键=值：“%2”</translation>
    </message>
    <message>
        <source>passwords are never written to databases.ini: put the password in ~/.pgpass (or the file PGPASSFILE names), which the PostgreSQL client reads itself; sslkey names a key file without a passphrase</source>
        <translation>密码从不写入 databases.ini：请把密码放在 ~/.pgpass（或 PGPASSFILE 指定的文件）中，由 PostgreSQL 客户端自行读取；sslkey 指定不带口令的密钥文件</translation>
    </message>
    <message>
        <source>unknown connection key &apos;%1&apos; (known keys: %2)</source>
        <translation>未知的连接参数“%1”（已知参数：%2）</translation>
    </message>
    <message>
        <source>the connection key &apos;%1&apos; is given twice</source>
        <translation>连接参数“%1”给出了两次</translation>
    </message>
    <message>
        <source>The database name %1 is already defined in %2 with the driver &apos;%3&apos;; left as it is</source>
        <translation>数据库名 %1 已在 %2 中以驱动“%3”定义；保持不变</translation>
    </message>
    <message>
        <source>The database name %1 is already defined in %2; left as it is.</source>
        <translation>数据库名 %1 已在 %2 中定义；保持不变。</translation>
    </message>
    <message>
        <source>Defined the database name %1 in %2.</source>
        <translation>已在 %2 中定义数据库名 %1。</translation>
    </message>
    <message>
        <source>Created the empty table %1 in %2.</source>
        <translation>已在 %2 中建立空表 %1。</translation>
    </message>
    <message>
        <source>The table %1 already exists in %2; left as it is.</source>
        <translation>表 %1 已存在于 %2；保持不变。</translation>
    </message>
    <message>
        <source>The command line</source>
        <translation>命令行</translation>
    </message>
</context>
<context>
    <name>PostgresRestore</name>
    <message>
        <source>Cannot restore %1</source>
        <translation>无法恢复 %1</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>Cannot restore the rows of %1</source>
        <translation>无法恢复 %1 的行</translation>
    </message>
    <message>
        <source>Record %1 of %2: its field &apos;%3&apos; holds &apos;%4&apos;, which is not a valid value</source>
        <translation>%2 的记录 %1：其字段“%3”的值“%4”无效</translation>
    </message>
    <message>
        <source>Cannot restore the history of %1</source>
        <translation>无法恢复 %1 的修改历史</translation>
    </message>
</context>
<context>
    <name>PostgresSettings</name>
    <message>
        <source>%1 holds a password (key password=); passwords are not kept there: put it in ~/.pgpass or the file PGPASSFILE names, which the PostgreSQL client reads itself</source>
        <translation>%1含有密码（键 password=）；密码不存放在这里：请写入 ~/.pgpass 或 PGPASSFILE 指定的文件，PostgreSQL 客户端会自己读取</translation>
    </message>
    <message>
        <source>%1 holds the passphrase of a key (key %2=); secrets are not kept there: sslkey names a key file without a passphrase that only its owner can read</source>
        <translation>%1含有密钥的口令（键 %2=）；机密不存放在这里：sslkey 应指向一个没有口令、只有其所有者可读的密钥文件</translation>
    </message>
    <message>
        <source>%1 has the unknown key &apos;%2&apos; (known keys: driver, %3)</source>
        <translation>%1有未知的键“%2”（可用的键：driver、%3）</translation>
    </message>
    <message>
        <source>%1 has the host list &apos;%2&apos;, which is not one: host names or addresses separated by commas (host=db1,db2), none empty, without spaces or quotes</source>
        <translation>%1的主机列表“%2”无效：应为用逗号分隔的主机名或地址（host=db1,db2），不能有空项，不能含空格或引号</translation>
    </message>
    <message>
        <source>%1 has the port &apos;%2&apos;, which is not a port number</source>
        <translation>%1的端口“%2”不是端口号</translation>
    </message>
    <message>
        <source>%1 has %2 ports for %3 hosts (port=%4, host=%5): give one port for all hosts or one for each, in the same order</source>
        <translation>%1为 %3 个主机给了 %2 个端口（port=%4，host=%5）：请为所有主机给一个端口，或按相同顺序为每个主机各给一个</translation>
    </message>
    <message>
        <source>%1 has the target_session_attrs &apos;%2&apos;, which is not one of %3 (read-write finds the server that takes writes)</source>
        <translation>%1的 target_session_attrs“%2”不是 %3 之一（read-write 会找到接受写入的服务器）</translation>
    </message>
    <message>
        <source>%1 has the %2 &apos;%3&apos;, which is not a whole number</source>
        <translation>%1的 %2“%3”不是整数</translation>
    </message>
    <message>
        <source>%1 has a service name that is not one: a service name holds only letters, digits, &apos;_&apos;, &apos;.&apos; and &apos;-&apos;</source>
        <translation>%1的服务名无效：服务名只能含有字母、数字、“_”、“.”和“-”</translation>
    </message>
    <message>
        <source>%1 has the sslmode &apos;%2&apos;, which is not one of %3 (verify-full checks the server&apos;s certificate and host name)</source>
        <translation>%1的 sslmode“%2”不是 %3 之一（verify-full 会检查服务器的证书和主机名）</translation>
    </message>
    <message>
        <source>%1 holds certificate or key text in %2=; %2 takes the path of a file</source>
        <translation>%1在 %2= 中含有证书或密钥的文本；%2 应为文件路径</translation>
    </message>
    <message>
        <source>%1 has the %2 &apos;%3&apos;, which cannot be passed on to the PostgreSQL client: a file path here holds no spaces, quotes, &apos;\&apos;, &apos;;&apos; or &apos;=&apos;</source>
        <translation>%1的 %2“%3”无法传给 PostgreSQL 客户端：这里的文件路径不能含有空格、引号、“\”、“;”或“=”</translation>
    </message>
    <message>
        <source>host=(local socket)</source>
        <translation>host=（本机套接字）</translation>
    </message>
    <message>
        <source>port=(default)</source>
        <translation>port=（默认）</translation>
    </message>
    <message>
        <source>The PostgreSQL driver of Qt (QPSQL, package libqt6sql6-psql) is not installed</source>
        <translation>没有安装 Qt 的 PostgreSQL 驱动（QPSQL，软件包 libqt6sql6-psql）</translation>
    </message>
    <message>
        <source>%1 (the password is read from ~/.pgpass or the file PGPASSFILE names)</source>
        <translation>%1（密码从 ~/.pgpass 或 PGPASSFILE 指定的文件中读取）</translation>
    </message>
    <message>
        <source>%1 (sslmode=verify-full accepts only a server whose certificate is signed by the certificate authority in sslrootcert and names the host given as host=)</source>
        <translation>%1（sslmode=verify-full 只接受证书由 sslrootcert 中的证书颁发机构签发、且证书中的主机名与 host= 相符的服务器）</translation>
    </message>
    <message>
        <source>Cannot connect to the PostgreSQL server of the database name &apos;%1&apos; (%2): %3</source>
        <translation>无法连接数据库名“%1”的 PostgreSQL 服务器（%2）：%3</translation>
    </message>
</context>
<context>
    <name>PostgresSnapshot</name>
    <message>
        <source>Cannot write the backup %1</source>
        <translation>无法写入备份 %1</translation>
    </message>
    <message>
        <source>Cannot read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>Cannot back up record %1: its field &apos;%2&apos; holds &apos;%3&apos;, which is not a valid value</source>
        <translation>无法备份记录 %1：其字段“%2”的值“%3”无效</translation>
    </message>
    <message>
        <source>Cannot read the history of %1</source>
        <translation>无法读取 %1 的修改历史</translation>
    </message>
</context>
<context>
    <name>PostgresTableSetup</name>
    <message>
        <source>Cannot create the table &apos;%1&apos; in %2: %3</source>
        <translation>无法在 %2 中建立表“%1”：%3</translation>
    </message>
</context>
<context>
    <name>PrivateFile</name>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>无法创建文件夹 %1</translation>
    </message>
</context>
<context>
    <name>ReportCommand</name>
    <message>
        <source>report: --%1 takes a date as YYYY-MM-DD, not &apos;%2&apos;</source>
        <translation>report：--%1 的日期格式为 YYYY-MM-DD，不能是“%2”</translation>
    </message>
    <message>
        <source>report: --from %1 is after --to %2</source>
        <translation>report：--from %1 晚于 --to %2</translation>
    </message>
    <message>
        <source>report --format pdf needs --output FILE</source>
        <translation>report --format pdf 需要 --output 文件</translation>
    </message>
    <message>
        <source>Wrote the report (%1 lines) to %2.</source>
        <translation>已将报表（%1 行）写入 %2。</translation>
    </message>
    <message>
        <source>[--from DATE] [--to DATE] [--by student|major|teacher] [--format text|csv|pdf|xlsx] [--output FILE] [--force]: the number of classes, their hours without a 24-hour wrap and the first and last date per student, major or teacher (dates as YYYY-MM-DD; rows without a date make a line &quot;no date&quot; unless a range is given)</source>
        <translation>[--from 日期] [--to 日期] [--by student|major|teacher] [--format text|csv|pdf|xlsx] [--output 文件] [--force]：按学员、专业或授课老师统计课次、课时（不按 24 小时折回）以及首次和末次日期（日期格式 YYYY-MM-DD；未给出范围时，没有日期的行另列为“无日期”）</translation>
    </message>
    <message>
        <source>report --format xlsx needs --output FILE</source>
        <translation>report --format xlsx 需要 --output FILE</translation>
    </message>
</context>
<context>
    <name>ReportModel</name>
    <message>
        <source>Classes</source>
        <translation>课次</translation>
    </message>
    <message>
        <source>Hours</source>
        <translation>课时</translation>
    </message>
    <message>
        <source>First date</source>
        <translation>首次日期</translation>
    </message>
    <message>
        <source>Last date</source>
        <translation>末次日期</translation>
    </message>
</context>
<context>
    <name>ReportPdf</name>
    <message>
        <source>Cannot start the PDF</source>
        <translation>无法开始生成 PDF</translation>
    </message>
    <message>
        <source>Cannot add a page to the PDF</source>
        <translation>无法向 PDF 添加页面</translation>
    </message>
    <message>
        <source>Cannot write the PDF</source>
        <translation>无法写入 PDF</translation>
    </message>
    <message>
        <source>%1 lines, %2 classes, %3 hours in all</source>
        <translation>共 %1 行，%2 课次，%3 课时</translation>
    </message>
    <message>
        <source>0 h</source>
        <translation>0 小时</translation>
    </message>
    <message>
        <source>page %1 of %2</source>
        <translation>第 %1 页，共 %2 页</translation>
    </message>
</context>
<context>
    <name>ReportQuery</name>
    <message>
        <source>Cannot compute the report</source>
        <translation>无法计算报表</translation>
    </message>
    <message>
        <source>The field &apos;%1&apos; of the table %2 holds &apos;%3&apos;, which is not a date</source>
        <translation>表 %2 的字段“%1”存有“%3”，这不是日期</translation>
    </message>
</context>
<context>
    <name>ReportTable</name>
    <message>
        <source>(no name)</source>
        <translation>（无姓名）</translation>
    </message>
    <message>
        <source>(no major)</source>
        <translation>（无专业）</translation>
    </message>
    <message>
        <source>(no teacher)</source>
        <translation>（无授课老师）</translation>
    </message>
    <message>
        <source>all dates</source>
        <translation>全部日期</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 至 %2</translation>
    </message>
    <message>
        <source>from %1</source>
        <translation>%1 起</translation>
    </message>
    <message>
        <source>until %1</source>
        <translation>截至 %1</translation>
    </message>
    <message>
        <source>Class hours by student, %1</source>
        <translation>学员课时统计，%1</translation>
    </message>
    <message>
        <source>Class hours by major, %1</source>
        <translation>专业课时统计，%1</translation>
    </message>
    <message>
        <source>Class hours by teacher, %1</source>
        <translation>授课老师课时统计，%1</translation>
    </message>
    <message>
        <source>classes</source>
        <translation>课次</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>课时</translation>
    </message>
    <message>
        <source>first date</source>
        <translation>首次日期</translation>
    </message>
    <message>
        <source>last date</source>
        <translation>末次日期</translation>
    </message>
    <message>
        <source>no date</source>
        <translation>无日期</translation>
    </message>
    <message>
        <source>Total</source>
        <translation>合计</translation>
    </message>
</context>
<context>
    <name>ReportWindow</name>
    <message>
        <source>Attendance Report</source>
        <translation>考勤报表</translation>
    </message>
    <message>
        <source>Fr&amp;om</source>
        <translation>从(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;To</source>
        <translation>到(&amp;T)</translation>
    </message>
    <message>
        <source>This month</source>
        <translation>本月</translation>
    </message>
    <message>
        <source>Last month</source>
        <translation>上月</translation>
    </message>
    <message>
        <source>This year</source>
        <translation>今年</translation>
    </message>
    <message>
        <source>&amp;Group by</source>
        <translation>分组(&amp;G)</translation>
    </message>
    <message>
        <source>Student</source>
        <translation>学生</translation>
    </message>
    <message>
        <source>Major</source>
        <translation>专业</translation>
    </message>
    <message>
        <source>Teacher</source>
        <translation>老师</translation>
    </message>
    <message>
        <source>&amp;Major</source>
        <translation>专业(&amp;M)</translation>
    </message>
    <message>
        <source>all</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>T&amp;eacher</source>
        <translation>授课老师(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Name contains</source>
        <translation>姓名包含(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>查看(&amp;V)</translation>
    </message>
    <message>
        <source>&amp;Export the report…</source>
        <translation>导出报表(&amp;E)…</translation>
    </message>
    <message>
        <source>Export the &amp;attendance table…</source>
        <translation>导出考勤表(&amp;A)…</translation>
    </message>
    <message>
        <source>&amp;Print…</source>
        <translation>打印(&amp;P)…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>退出(&amp;Q)</translation>
    </message>
    <message>
        <source>&amp;Refresh</source>
        <translation>刷新(&amp;R)</translation>
    </message>
    <message>
        <source>The export was stopped; no file was written.</source>
        <translation>导出已停止，未写入任何文件。</translation>
    </message>
    <message>
        <source>Computing the report…</source>
        <translation>正在计算报表…</translation>
    </message>
    <message numerus="yes">
        <source>%n line(s)</source>
        <translation>
            <numerusform>%n 行</numerusform>
        </translation>
    </message>
    <message>
        <source>Export the report</source>
        <translation>导出报表</translation>
    </message>
    <message>
        <source>report</source>
        <translation>报表</translation>
    </message>
    <message>
        <source>PDF document (*.pdf)</source>
        <translation>PDF 文档 (*.pdf)</translation>
    </message>
    <message>
        <source>Excel workbook (*.xlsx)</source>
        <translation>Excel 工作簿 (*.xlsx)</translation>
    </message>
    <message>
        <source>CSV file (*.csv)</source>
        <translation>CSV 文件 (*.csv)</translation>
    </message>
    <message>
        <source>Export the attendance table</source>
        <translation>导出考勤表</translation>
    </message>
    <message>
        <source>attendance</source>
        <translation>考勤</translation>
    </message>
    <message>
        <source>Wrote %1.</source>
        <translation>已写入 %1。</translation>
    </message>
    <message>
        <source>&amp;History…</source>
        <translation>变更记录(&amp;H)…</translation>
    </message>
    <message>
        <source>Change &amp;history…</source>
        <translation>变更记录(&amp;H)…</translation>
    </message>
    <message>
        <source>The changes to the records of the selected student</source>
        <translation>所选学生的记录的变更</translation>
    </message>
    <message>
        <source>Reading the change history of %1…</source>
        <translation>正在读取 %1 的变更记录…</translation>
    </message>
    <message>
        <source>A&amp;ll dates</source>
        <translation>全部日期(&amp;L)</translation>
    </message>
    <message>
        <source>Every class, also those without a date</source>
        <translation>所有课次，包括没有日期的</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>报表</translation>
    </message>
    <message>
        <source>Hours chart</source>
        <translation>课时图</translation>
    </message>
    <message>
        <source>No report: %1</source>
        <translation>没有报表：%1</translation>
    </message>
    <message>
        <source>There is no report to export: %1</source>
        <translation>没有可导出的报表：%1</translation>
    </message>
    <message>
        <source>There is no report to print: %1</source>
        <translation>没有可打印的报表：%1</translation>
    </message>
</context>
<context>
    <name>ReportXlsx</name>
    <message>
        <source>Cannot write the report to %1: %2</source>
        <translation>无法将报表写入 %1：%2</translation>
    </message>
    <message>
        <source>Cannot create the workbook %1</source>
        <translation>无法创建工作簿 %1</translation>
    </message>
</context>
<context>
    <name>Restore</name>
    <message>
        <source>Cannot read %1</source>
        <translation>无法读取 %1</translation>
    </message>
    <message>
        <source>%1 has no history of %2 yet: kaoqin-admin upgrade adds it before a restore</source>
        <translation>%1 还没有 %2 的修改历史：请先用 kaoqin-admin upgrade 添加，再恢复</translation>
    </message>
    <message>
        <source>The history of %2 in %1 does not keep yet which entry a revert undid: kaoqin-admin upgrade adds that before a restore</source>
        <translation>%1 中 %2 的修改历史还不能记下撤销的是哪一条记录：请先用 kaoqin-admin upgrade 添加，再恢复</translation>
    </message>
</context>
<context>
    <name>RestoreCommand</name>
    <message>
        <source>FILE [--replace]: check a backup (integrity, the nine fields, the history&apos;s chain) and put it into the table of kq, SQLite or PostgreSQL, with its keys and history; a table that holds rows is replaced only with --replace, which backs it up first</source>
        <translation>文件 [--replace]：检查备份（完整性、九个字段、历史链），并把它连同键和修改历史放入 kq 的表（SQLite 或 PostgreSQL）；已有数据的表只在给出 --replace 时才被替换，替换前会先备份</translation>
    </message>
    <message>
        <source>restore needs the backup FILE</source>
        <translation>restore 需要备份文件</translation>
    </message>
    <message>
        <source>The table %1 in %2 holds %3 rows and %4 history entries; restore replaces them only with --replace (which backs them up first)</source>
        <translation>%2 中的表 %1 有 %3 行和 %4 条历史记录；只有给出 --replace 时 restore 才会替换它们（替换前会先备份）</translation>
    </message>
    <message>
        <source>What the table held is backed up first:</source>
        <translation>表中原有的内容已先备份：</translation>
    </message>
    <message>
        <source>Restored %1 into %2: %3 rows, %4 history entries (the last one records the restore).</source>
        <translation>已将 %1 恢复到 %2：%3 行，%4 条历史记录（最后一条记录这次恢复）。</translation>
    </message>
</context>
<context>
    <name>RevertCommand</name>
    <message>
        <source>ENTRY: undo one change of the history (its number as history shows it): a deleted record comes back with its key, an edit, stamp or total gets its values back, an inserted record goes; refused when the record was changed since. The undo is recorded as a change of kind revert</source>
        <translation>编号：撤销修改历史中的一次修改（编号即 history 显示的编号）：被删除的记录连同其键恢复，编辑、打时间或累计恢复原值，新插入的记录被删除；若记录此后又被修改则拒绝。撤销本身作为类型 revert 的修改记入历史</translation>
    </message>
    <message>
        <source>revert needs the number of an ENTRY of the history</source>
        <translation>revert 需要修改历史中一条记录的编号</translation>
    </message>
    <message>
        <source>revert: &apos;%1&apos; is not the number of an entry</source>
        <translation>revert：“%1”不是记录编号</translation>
    </message>
    <message>
        <source>%1 has no history of the table %2 yet: kaoqin-admin upgrade adds it</source>
        <translation>%1 还没有表 %2 的修改历史：kaoqin-admin upgrade 会添加它</translation>
    </message>
</context>
<context>
    <name>SafeOutputFile</name>
    <message>
        <source>%1 is a folder</source>
        <translation>%1 是一个文件夹</translation>
    </message>
    <message>
        <source>Cannot write %1: the folder %2 does not exist</source>
        <translation>无法写入 %1：文件夹 %2 不存在</translation>
    </message>
    <message>
        <source>Cannot write in the folder %1: %2</source>
        <translation>无法在文件夹 %1 中写入：%2</translation>
    </message>
    <message>
        <source>%1: stopped; %2 was not written</source>
        <translation>%1：已停止；未写入 %2</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>Cannot replace %1: %2</source>
        <translation>无法替换 %1：%2</translation>
    </message>
    <message>
        <source>Cannot create %1: %2</source>
        <translation>无法建立 %1：%2</translation>
    </message>
    <message>
        <source>%1 exists; give --force to replace it</source>
        <translation>%1 已存在；加 --force 可替换它</translation>
    </message>
</context>
<context>
    <name>SetCodeCommand</name>
    <message>
        <source>Set the %1 (four GBK bytes: four digits or letters, or two Chinese characters), read without echo or from standard input</source>
        <translation>设置%1（四个 GBK 字节：四个数字或字母，或两个汉字），输入时不回显，也可从标准输入读取</translation>
    </message>
    <message>
        <source>New %1</source>
        <translation>新的%1</translation>
    </message>
    <message>
        <source>; nothing was changed</source>
        <translation>；未作任何更改</translation>
    </message>
    <message>
        <source>the %1 must be exactly %2 GBK bytes (four digits or letters, or two Chinese characters), not %3; nothing was changed</source>
        <translation>%1必须正好是 %2 个 GBK 字节（四个数字或字母，或两个汉字），而不是 %3 个；未作任何更改</translation>
    </message>
    <message>
        <source>the unlock code and the second unlock code must differ; nothing was changed</source>
        <translation>解锁码和第二解锁码必须不同；未作任何更改</translation>
    </message>
    <message>
        <source>The %1 is set in %2.</source>
        <translation>已在 %2 中设置%1。</translation>
    </message>
</context>
<context>
    <name>SqliteChangeWatch</name>
    <message>
        <source>Cannot read the data version</source>
        <translation>无法读取数据版本</translation>
    </message>
</context>
<context>
    <name>SqliteDurability</name>
    <message>
        <source>Cannot set up the database file %1 (%2): %3</source>
        <translation>无法设置数据库文件 %1（%2）：%3</translation>
    </message>
    <message>
        <source>The database file %1 cannot keep its journal in the folder %2: %3; kaoqin needs to write in the database&apos;s folder</source>
        <translation>数据库文件 %1 无法在文件夹 %2 中保存日志：%3；kaoqin 需要能写入数据库所在的文件夹</translation>
    </message>
    <message>
        <source>The database file %1 keeps its journal in the mode &apos;%2&apos;, which a crash can leave damaged; kaoqin needs the write-ahead log or a rollback journal</source>
        <translation>数据库文件 %1 的日志模式为“%2”，崩溃时可能损坏数据；kaoqin 需要预写日志或回滚日志</translation>
    </message>
    <message>
        <source>The database file %1 does not sync each commit to the disk (PRAGMA synchronous=FULL was refused)</source>
        <translation>数据库文件 %1 不能在每次提交时同步到磁盘（PRAGMA synchronous=FULL 被拒绝）</translation>
    </message>
</context>
<context>
    <name>SqliteEngine</name>
    <message>
        <source>Cannot read the table &apos;%1&apos; in %2: %3</source>
        <translation>无法读取 %2 中的表“%1”：%3</translation>
    </message>
    <message>
        <source>The table &apos;%1&apos; in %2 has no row id and cannot be used</source>
        <translation>%2 中的表“%1”没有行号（rowid），无法使用</translation>
    </message>
</context>
<context>
    <name>SqliteRestore</name>
    <message>
        <source>Cannot restore %1</source>
        <translation>无法恢复 %1</translation>
    </message>
</context>
<context>
    <name>SqliteSealedEntries</name>
    <message>
        <source>%1 in %2: %3</source>
        <translation>%1（%2）：%3</translation>
    </message>
</context>
<context>
    <name>SqliteSnapshot</name>
    <message>
        <source>Cannot back up %1: its SQLite connection is not open</source>
        <translation>无法备份 %1：其 SQLite 连接未打开</translation>
    </message>
    <message>
        <source>Cannot write the backup %1: %2</source>
        <translation>无法写入备份 %1：%2</translation>
    </message>
    <message>
        <source>the file could not be closed</source>
        <translation>文件无法关闭</translation>
    </message>
</context>
<context>
    <name>SqliteStableKey</name>
    <message>
        <source>Cannot read the catalogue</source>
        <translation>无法读取数据库的系统目录</translation>
    </message>
    <message>
        <source>The table %1 in %2 has a key or a column %3 of its own; kaoqin cannot give it a stable key</source>
        <translation>%2 中的表 %1 自带键或列 %3；kaoqin 无法为它加上稳定的键</translation>
    </message>
    <message>
        <source>Cannot give the table %1 a stable key</source>
        <translation>无法为表 %1 加上稳定的键</translation>
    </message>
    <message>
        <source>Cannot read the definition of the table %1</source>
        <translation>无法读取表 %1 的定义</translation>
    </message>
</context>
<context>
    <name>SqliteTableSetup</name>
    <message>
        <source>Cannot create the database file %1: %2</source>
        <translation>无法建立数据库文件 %1：%2</translation>
    </message>
    <message>
        <source>Cannot open the database file %1: %2</source>
        <translation>无法打开数据库文件 %1：%2</translation>
    </message>
    <message>
        <source>Cannot create the table &apos;%1&apos; in %2: %3</source>
        <translation>无法在 %2 中建立表“%1”：%3</translation>
    </message>
</context>
<context>
    <name>StableKeyUpgrade</name>
    <message>
        <source>a key of its own for each record of the attendance table, which VACUUM keeps (SQLite)</source>
        <translation>考勤表的每条记录有自己的编号，VACUUM 不会改变它（SQLite）</translation>
    </message>
    <message>
        <source>the table %1 has no key of its own: VACUUM may give its records new numbers, and the history&apos;s record numbers would then name other records</source>
        <translation>表 %1 没有自己的编号：VACUUM 可能给记录重新编号，修改历史中的记录编号就会指向别的记录</translation>
    </message>
</context>
<context>
    <name>StoredTable</name>
    <message>
        <source>Cannot read the table</source>
        <translation>无法读取表</translation>
    </message>
    <message>
        <source>Cannot write the new row</source>
        <translation>无法写入新行</translation>
    </message>
    <message>
        <source>Cannot write the row</source>
        <translation>无法写入该行</translation>
    </message>
    <message>
        <source>Cannot delete the row</source>
        <translation>无法删除该行</translation>
    </message>
</context>
<context>
    <name>Table</name>
    <message>
        <source>Cannot find the current record again</source>
        <translation>无法再次找到当前记录</translation>
    </message>
</context>
<context>
    <name>TableStore</name>
    <message>
        <source>%1: Table &apos;%2&apos; does not exist in %3</source>
        <translation>%1：%3 中不存在表“%2”</translation>
    </message>
    <message>
        <source>Cannot read the table: %1</source>
        <translation>无法读取表：%1</translation>
    </message>
</context>
<context>
    <name>TerminalProgress</name>
    <message>
        <source>%1: %L2 of %L3 rows (%4%)</source>
        <translation>%1：%L2 / %L3 行（%4%）</translation>
    </message>
</context>
<context>
    <name>TextDecoder</name>
    <message>
        <source>Unknown encoding &apos;%1&apos; (see iconv --list)</source>
        <translation>未知的编码“%1”（见 iconv --list）</translation>
    </message>
</context>
<context>
    <name>UnlockCode</name>
    <message>
        <source>unlock code</source>
        <translation>解锁码</translation>
    </message>
    <message>
        <source>second unlock code</source>
        <translation>第二解锁码</translation>
    </message>
</context>
<context>
    <name>UnlockCodes</name>
    <message>
        <source>%1: [unlock] %2 is not an Argon2id hash string, so it matches nothing; set it again with kaoqin-admin set-%2</source>
        <translation>%1：[unlock] %2 不是 Argon2id 散列字符串，因此不与任何口令相符；请用 kaoqin-admin set-%2 重新设置</translation>
    </message>
</context>
<context>
    <name>UpgradeCommand</name>
    <message>
        <source>Bring the database of kq up to this version of kaoqin, step by step; leaves what is there as it is. Steps: %1</source>
        <translation>将 kq 数据库逐步升级到本版 kaoqin 的要求；已有的内容保持不变。步骤：%1</translation>
    </message>
    <message>
        <source>%1: up to date.</source>
        <translation>%1：已是最新。</translation>
    </message>
    <message>
        <source>%1: added in %2; there now: %3.</source>
        <translation>%1：已添加到 %2；现已具备：%3。</translation>
    </message>
    <message>
        <source>%1: still not as kaoqin makes it in %2 after the step: %3</source>
        <translation>%1：执行该步骤后，%2 中仍不是 kaoqin 所建的样子：%3</translation>
    </message>
</context>
<context>
    <name>XlsxExportWriter</name>
    <message>
        <source>Cannot create the workbook %1</source>
        <translation>无法建立工作簿 %1</translation>
    </message>
    <message>
        <source>Cannot create the workbook %1: out of memory</source>
        <translation>无法建立工作簿 %1：内存不足</translation>
    </message>
    <message>
        <source>Cannot write %1 to %2: %3</source>
        <translation>无法将%1写入 %2：%3</translation>
    </message>
    <message>
        <source>the column widths</source>
        <translation>列宽</translation>
    </message>
    <message>
        <source>the header</source>
        <translation>表头</translation>
    </message>
    <message>
        <source>The table has more rows than a worksheet holds (%L1); export it as csv</source>
        <translation>表的行数超过一个工作表能容纳的行数（%L1）；请导出为 csv</translation>
    </message>
    <message>
        <source>row %1</source>
        <translation>第 %1 行</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>无法写入 %1：%2</translation>
    </message>
    <message>
        <source>the workbook</source>
        <translation>工作簿</translation>
    </message>
</context>
</TS>
