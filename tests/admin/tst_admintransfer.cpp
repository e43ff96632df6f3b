/*
 * Moves attendance data in and out through kaoqin-admin and compares what arrives: imported rows,
 * exported CSV and XLSX, and reports as text, CSV and PDF. The helpers fill the table, write
 * Paradox files and turn a text report or a PDF's text into lists of cells, so that the two can be
 * compared. Many data rows hold placeholders such as OUT or TABLE, which the test replaces by real
 * paths once its TestDatabase exists. Failing runs are also checked for what they leave: no
 * partial file, no imported row and no overwritten output. The tests that signal or freeze
 * something start the program themselves, because they have to act while it runs.
 */
#include "AdminProcess.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "FrozenServer.h"
#include "ParadoxFixture.h"
#include "ScopedEnvironment.h"
#include "SmallDisk.h"
#include "TestDatabase.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

namespace {

// Two rows with every kind of value: text to quote, empty fields, milliseconds.
void fillSample(const TestDatabase &db)
{
    // A null string variant is bound as SQL NULL, which is not the same as an empty text.
    const QVariant none(QMetaType(QMetaType::QString));
    const QString insert = QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", \"该次上课时间\", "
                                          "\"该次下课时间\", \"本次上课共用时间\", \"累计时间\", \"状态\") "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    db.exec(insert, {"张三", "会计", "王老师", "2024-03-04", "08:00:00.000", "09:30:00.000", "01:30:00.000",
                     "06:00:00.000", none});
    // A comma, quotes and a line break each force quoting in CSV. The missing date and class
    // length make this row count as no class in the reports.
    db.exec(insert, {"a,\"b\"", none, "x\ny", none, "10:00:00.250", none, none, none, none});
}

// The exact export of fillSample(), so the two have to change together. It starts with a UTF-8
// byte order mark and ends its rows with CRLF, while the line break inside a field stays a plain
// LF. Milliseconds appear only where they are not zero: 08:00:00.000 becomes 08:00:00, but
// 10:00:00.250 stays. NULL becomes an empty field, hence the comma at the end of the first row.
const QByteArray sampleCsv = "\xEF\xBB\xBF"
                             "姓名,专业,授课老师,日期,该次上课时间,该次下课时间,本次上课共用时间,累计时间,状态\r\n"
                             "张三,会计,王老师,2024-03-04,08:00:00,09:30:00,01:30:00,06:00:00,\r\n"
                             "\"a,\"\"b\"\"\",,\"x\ny\",,10:00:00.250,,,,\r\n";

QByteArray contents(const QString &path)
{
    // A file that cannot be opened reads as empty, like an empty one, so callers compare with
    // bytes that are not empty.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QVERIFY returns from this helper only: the test is marked as failed but runs on in its
    // caller. The file is flushed and closed when it goes out of scope, before the tool is
    // started.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList filesIn(const QString &folder)
{
    // Hidden files count too, because the tool writes under a hidden name first, and a forgotten
    // partial file must show up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QString outputOf(const QString &program, const QStringList &arguments)
{
    // Standard error is dropped, and a program that cannot be started gives an empty string, so a
    // missing unzip or pdftotext shows up as a failed comparison in the caller.
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// n rows of 1:30 on 2024-03-04, each of its own student.
void fillDated(const TestDatabase &db, int n, const QString &classLength = QStringLiteral("01:30:00.000"))
{
    // The UPDATE has no WHERE and so dates all rows in the table, including any that were there
    // before the call.
    db.fillRows(n);
    db.exec(QStringLiteral("UPDATE kq SET \"日期\" = '2024-03-04', \"本次上课共用时间\" = ?"), {classLength});
}

mode_t modeOf(const QString &path)
{
    struct stat status = {};
    // The mask drops the file type and keeps the permission and special bits: 0100644 becomes
    // 0644. A file that is not there gives 0, which no test expects.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The cells of a text report's table lines, one list per line.
QList<QStringList> textCells(const QString &report)
{
    QList<QStringList> rows;
    // The title is skipped as the first line, and blank lines and dashed rules fall away. Cells
    // are split at two or more spaces, so "no date" stays one cell, and "王老师   1   1:30
    // 2024-03-04  2024-03-04" gives five. An empty cell leaves no trace, so both sides of a
    // comparison have to lose it alike.
    for (const QString &line : report.split(u'\n', Qt::SkipEmptyParts).mid(1)) {
        if (!line.startsWith(u'-'))
            rows << line.trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}")), Qt::SkipEmptyParts);
    }
    return rows;
}

QString paradoxTable(const TestDatabase &db, int rows)
{
    // A folder of its own keeps this kq.db away from the test database's files. A second call for
    // the same database writes to the same path.
    const QString path = db.folder() + QStringLiteral("/old/kq.db");
    QDir().mkpath(db.folder() + QStringLiteral("/old"));
    ParadoxFixture table(path, ParadoxFixture::attendanceFields());
    // Five values for the first five fields; the remaining fields are given none. The fixture is
    // destroyed on return, before the tool opens the file.
    for (int i = 1; i <= rows; ++i)
        table.append({QStringLiteral("学生%1").arg(i), QStringLiteral("会计"), QStringLiteral("王老师"),
                      QDate(2024, 3, 4), QTime(8, 0)});
    return path;
}

} // namespace

// import-paradox, export and report through the real kaoqin-admin, on SQLite or (under
// KAOQIN_TEST_DRIVER=postgresql) PostgreSQL.
class AdminTransferTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void importParadox()
    {
        TestDatabase db;
        const QString path = paradoxTable(db, 3);

        const AdminRun run = admin({"import-paradox", path});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Imported 3 rows from %1 into kq.db.\n").arg(path));
        QCOMPARE(db.column(AttendanceTable::name), (QVariantList{"学生1", "学生2", "学生3"}));
        // The Paradox time of 8:00 has to arrive in the stored form with milliseconds, the same
        // form in which fillSample() writes times.
        QCOMPARE(db.column(AttendanceTable::classStart).first(), QVariant("08:00:00.000"));
    }

    void importRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");

        // Exit code 2 covers wrong arguments and a table that already holds rows, 1 a file that
        // cannot be read as a Paradox table.
        QTest::newRow("no file") << QStringList{"import-paradox"} << 0 << 2 << "needs the Paradox file";
        QTest::newRow("two files") << QStringList{"import-paradox", "TABLE", "other.db"} << 0 << 2
                                   << "does not take 'other.db'";
        QTest::newRow("unknown option") << QStringList{"import-paradox", "TABLE", "--merge"} << 0 << 2
                                        << "Unknown option 'merge'";
        QTest::newRow("not a Paradox table") << QStringList{"import-paradox", "TEXT"} << 0 << 1
                                             << "is not a Paradox table";
        QTest::newRow("table with rows") << QStringList{"import-paradox", "TABLE"} << 2 << 2
                                         << "already holds rows; nothing was imported";
        QTest::newRow("truncated table") << QStringList{"import-paradox", "CUT"} << 0 << 1 << "is truncated";
    }
    void importRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, rowsBefore);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        TestDatabase db;
        db.fillRows(rowsBefore);
        const QString text = db.folder() + QStringLiteral("/notes.db");
        writeFile(text, "姓名,专业\n");
        const QString cut = db.folder() + QStringLiteral("/cut.db");
        // The cut copy is taken from a table of 500 rows before the same path is rewritten with 5
        // rows for TABLE below. With the first 9000 bytes the header can still be recognised, so
        // the tool must notice the missing data and not merely an odd file.
        writeFile(cut, contents(paradoxTable(db, 500)).left(9000));
        // The replacement is case-sensitive and works on parts of strings, so the capitals are
        // found while words such as import-paradox stay as they are.
        arguments.replaceInStrings(QStringLiteral("CUT"), cut);
        arguments.replaceInStrings(QStringLiteral("TABLE"), paradoxTable(db, 5));
        arguments.replaceInStrings(QStringLiteral("TEXT"), text);

        const AdminRun run = admin(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        if (exitCode == 1) // our one message, and no line of a library's own
            QVERIFY2(run.err.count(u'\n') == 1, qPrintable(run.err));
        // A refused import must not add even the records it could read: the count stays at 0, or
        // at 2 where the table held rows before.
        QCOMPARE(db.rowCount(), rowsBefore);
    }

    void importDryRun_data()
    {
        QTest::addColumn<bool>("withStatus");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("report");

        // A dry run has an exit code that scripts can use: 0 when the import would go through, 1
        // when it would be refused.
        QTest::newRow("all fields") << true << 0 << "No problems: the import would copy all 3 records.\n";
        QTest::newRow("a field missing")
            << false << 1 << "Problems (1), for which the import would refuse the table:\n  Table1: Field '状态' not found";
    }
    void importDryRun()
    {
        QFETCH(bool, withStatus);
        QFETCH(int, exitCode);
        QFETCH(QString, report);
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        QList<ParadoxFixture::Field> fields = ParadoxFixture::attendanceFields();
        if (!withStatus)
            fields.removeLast();
        {
            // The braces end the fixture's life here, so that the table is finished before the
            // tool reads it.
            ParadoxFixture table(path, fields);
            for (int i = 0; i < 3; ++i)
                table.append({QStringLiteral("张三")});
        }

        const AdminRun run = admin({"import-paradox", path, "--dry-run"});
        QCOMPARE(run.exitCode, exitCode);
        // The description of the file comes first even where problems follow, and the closing line
        // holds in both cases. The field list is checked only as far as the date, which is the
        // same with and without the last field.
        QVERIFY2(run.out.startsWith(QStringLiteral("%1: Paradox 7.0 table, 3 records.\nFields: 姓名 (alpha, 8 bytes), "
                                                   "专业 (alpha, 10 bytes), 授课老师 (alpha, 8 bytes), 日期 (date, 4 bytes), ")
                                        .arg(path))
                     && run.out.contains(report) && run.out.endsWith("Nothing was written (--dry-run).\n"),
                 qPrintable(run.out));
        QCOMPARE(db.rowCount(), 0);
    }

    void importShowsProgressOnTerminal()
    {
        TestDatabase db;
        const QString path = paradoxTable(db, 10'000);
        // Progress is drawn over itself with a carriage return. Enough rows are needed for it to
        // show; it groups digits as 10,000, while the final message says 10000.
        const AdminRun run = adminOnTerminal({"import-paradox", path}, {});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("\rImporting %1: ").arg(path)) && run.out.contains("of 10,000 rows ("),
                 qPrintable(run.out));
        QVERIFY2(run.out.contains("Imported 10000 rows"), qPrintable(run.out));
        QCOMPARE(db.rowCount(), 10'000);
    }

    void exportCsvToStandardOutput()
    {
        TestDatabase db;
        fillSample(db);
        const AdminRun run = admin({"export"});
        QCOMPARE(run.exitCode, 0);
        // Compared as raw bytes, since decoding could hide the byte order mark or a changed line
        // ending.
        QCOMPARE(run.outBytes, sampleCsv);
    }

    void exportNeverReplacesUnasked_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("csv") << "csv";
        QTest::newRow("xlsx") << "xlsx";
    }
    void exportNeverReplacesUnasked()
    {
        QFETCH(QString, format);
        TestDatabase db;
        fillSample(db);
        // The format's name doubles as the file extension, here and in the failure test below.
        const QString output = db.folder() + QStringLiteral("/out/kq.") + format;
        QDir().mkpath(db.folder() + QStringLiteral("/out"));
        writeFile(output, "keep me");

        const AdminRun refused = admin({"export", "--format", format, "--output", output});
        // An existing output is a usage error, found before anything is written, so the old
        // content must be untouched.
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(output + QStringLiteral(" exists; give --force")), qPrintable(refused.err));
        QCOMPARE(contents(output), QByteArray("keep me"));

        const AdminRun forced = admin({"export", "--format", format, "--output", output, "--force"});
        QCOMPARE(forced.exitCode, 0);
        QCOMPARE(forced.out, QStringLiteral("Exported 2 rows to %1.\n").arg(output));
        // The folder holds the output and nothing else, so the temporary file was renamed or
        // removed.
        QCOMPARE(filesIn(db.folder() + QStringLiteral("/out")), QStringList{QStringLiteral("kq.") + format});
        // An XLSX file is a ZIP archive, which begins with the letters PK; its cells are looked at
        // in exportXlsxCells().
        if (format == u"csv")
            QCOMPARE(contents(output), sampleCsv);
        else
            QVERIFY(contents(output).startsWith("PK"));
    }

    void exportXlsxCells()
    {
        TestDatabase db;
        fillSample(db);
        const QString output = db.folder() + QStringLiteral("/kq.xlsx");
        QCOMPARE(admin({"export", "--format", "xlsx", "--output", output}).exitCode, 0);

        // With -p, unzip writes the archive's entry to standard output, so nothing has to be
        // unpacked to disk.
        const QString sheet = outputOf(QStringLiteral("unzip"), {"-p", output, "xl/worksheets/sheet1.xml"});
        const QString styles = outputOf(QStringLiteral("unzip"), {"-p", output, "xl/styles.xml"});
        // A split after one row, frozen, keeps the header in view while the sheet scrolls.
        QVERIFY2(sheet.contains(QStringLiteral("state=\"frozen\"")) && sheet.contains(QStringLiteral("ySplit=\"1\"")),
                 qPrintable(sheet));
        QVERIFY(sheet.contains(QStringLiteral("<t>本次上课共用时间</t>")) && sheet.contains(QStringLiteral("<t>张三</t>")));
        // 2024-03-04 is day 45355 of the spreadsheet calendar; 08:00 a third of a day.
        QVERIFY(QRegularExpression(QStringLiteral("<c r=\"D2\" s=\"\\d+\"><v>45355</v>")).match(sheet).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("<c r=\"E2\" s=\"\\d+\"><v>0.333333333")).match(sheet).hasMatch());
        // 10:00:00.250 is 36000.25 of 86400 seconds, or 0.4166696. Without the milliseconds it
        // would be 0.4166667, so the sixth digit proves that they survived.
        QVERIFY(QRegularExpression(QStringLiteral("<c r=\"E3\" s=\"\\d+\"><v>0.416669")).match(sheet).hasMatch());
        // The second student has no major. Row 1 is the header, so the field would be B3, and a
        // NULL must leave the cell out instead of writing an empty text.
        QVERIFY(!sheet.contains(QStringLiteral("r=\"B3\"")));
        QVERIFY(styles.contains(QStringLiteral("formatCode=\"yyyy-mm-dd\""))
                && styles.contains(QStringLiteral("formatCode=\"hh:mm:ss.000\"")));
        // The class length column fits its eight Chinese characters; the name column its four.
        const QRegularExpression width(QStringLiteral("<col min=\"(\\d)\" max=\"\\1\" width=\"([\\d.]+)\""));
        // The back reference accepts only entries that cover a single column. A column without an
        // entry reads as 0 from the map and fails the check below.
        QMap<int, double> widths;
        for (auto match = width.globalMatch(sheet); match.hasNext();) {
            const auto m = match.next();
            widths.insert(m.captured(1).toInt(), m.captured(2).toDouble());
        }
        // A Chinese character takes about two digit widths: eight need 16 and four need 8, and two
        // more are asked for as margin, which gives 18 and 10.
        QVERIFY2(widths.value(7) >= 18 && widths.value(1) >= 10 && widths.value(1) < widths.value(7), qPrintable(sheet));
    }

    void failedExportLeavesNoFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");

        for (const char *format : {"csv", "xlsx"}) {
            QTest::addRow("%s, a field missing", format) << format << "drop column" << "Table1: Field '状态' not found";
            // SQLite stores the text 'soon' in a date column, while PostgreSQL would already
            // refuse the INSERT, so this case exists on SQLite only.
            if (!TestDatabase::isPostgres())
                QTest::addRow("%s, a date that is none in row 3001", format)
                    << format << "bad date" << "Row 3001 of the table kq.db: the field '日期' holds 'soon'";
        }
    }
    void failedExportLeavesNoFile()
    {
        QFETCH(QString, format);
        QFETCH(QString, damage);
        QFETCH(QString, message);
        TestDatabase db;
        // The 3000 good rows come before the bad one, so the export fails late, after it has had
        // rows to write. The dropped column is the opposite case, a failure that concerns the
        // table as a whole.
        db.fillRows(3000);
        if (damage == u"drop column")
            db.exec(QStringLiteral("ALTER TABLE kq DROP COLUMN \"状态\""));
        else
            db.exec(QStringLiteral("INSERT INTO kq (\"日期\") VALUES ('soon')"));
        const QString folder = db.folder() + QStringLiteral("/out");
        QDir().mkpath(folder);

        const AdminRun run = admin({"export", "--format", format, "--output", folder + QStringLiteral("/kq.") + format});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(filesIn(folder), QStringList());
    }

    void reportFormats()
    {
        TestDatabase db;
        fillSample(db);
        const AdminRun text = admin({"report", "--by", "teacher"});
        QCOMPARE(text.exitCode, 0);
        QVERIFY2(text.out.startsWith(QStringLiteral("Class hours by teacher, all dates\n\n授课老师  classes  hours")),
                 qPrintable(text.out));
        // Only the first sample row has a class length, so this teacher has one class of 1:30
        // whose date is both first and last.
        QVERIFY2(text.out.contains(QStringLiteral("\n王老师          1   1:30  2024-03-04  2024-03-04\n")),
                 qPrintable(text.out));
        // The line break in the teacher's name is shown as a visible mark, as a real one would
        // tear the table's line apart. The undated row is listed with zero classes.
        QVERIFY2(text.out.endsWith(QStringLiteral("\nx␊y             0   0:00  no date\n")), qPrintable(text.out));

        const AdminRun csv = admin({"report", "--format", "csv", "--from", "2024-03-01"});
        QCOMPARE(csv.exitCode, 0);
        // Without --by the report groups by student. The lower date limit drops the undated sample
        // row, so just one line is left.
        QCOMPARE(csv.outBytes, QByteArray("\xEF\xBB\xBF姓名,专业,classes,hours,first date,last date\r\n"
                                          "张三,会计,1,1:30,2024-03-04,2024-03-04\r\n"));

        const QString pdf = db.folder() + QStringLiteral("/report.pdf");
        const AdminRun drawn = admin({"report", "--format", "pdf", "--by", "major", "--from", "2024-03-01", "--output", pdf});
        QCOMPARE(drawn.exitCode, 0);
        // Drawing must not let warnings of the graphics or font libraries through to the user.
        QCOMPARE(drawn.err, QString());
        QVERIFY(contents(pdf).startsWith("%PDF"));
        const QString pdfText = outputOf(QStringLiteral("pdftotext"), {pdf, "-"});
        QVERIFY2(pdfText.contains(QStringLiteral("Class hours by major, from 2024-03-01")) && pdfText.contains("会计")
                     && pdfText.contains("page 1 of 1"),
                 qPrintable(pdfText));
    }

    // What pdftotext reads of the PDF is the text report: the characters that share a
    // glyph with a lookalike (老 文 用 心 and the Kangxi radicals), "fi", the marks of a
    // line break and a tab in a name (␊ ␉, which the CJK font lacks), every cell.
    void pdfTextIsTheTextReport()
    {
        TestDatabase db;
        const QString insert = QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", "
                                              "\"本次上课共用时间\") VALUES (?, ?, ?, ?, ?)");
        // Three of the four classes belong to 王老师, 1:30 + 0:45 + 1:00 = 3:15, so grouping by
        // teacher has something to add up, while grouping by student gives one line per class.
        db.exec(insert, {"用心", "文秘", "王老师", "2024-03-04", "01:30:00.000"});
        db.exec(insert, {"Fifi", "心理学", "老文", "2024-03-05", "02:00:00.000"});
        db.exec(insert, {"张三", "文秘", "王老师", "2024-03-06", "00:45:00.000"});
        db.exec(insert, {"赵\n六", "会\t计", "王老师", "2024-03-07", "01:00:00.000"});
        for (const char *by : {"student", "teacher"}) {
            const QString pdf = db.folder() + QStringLiteral("/report-%1.pdf").arg(by);
            const AdminRun text = admin({"report", "--by", by});
            QCOMPARE(admin({"report", "--by", by, "--format", "pdf", "--output", pdf}).exitCode, 0);
            // The -layout option keeps the columns apart with runs of spaces, which textCells()
            // needs to find the cells.
            const QString layout = outputOf(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
            // The PDF's header row goes on with the chart's scale, and its first line is the summary.
            const QList<QStringList> printed = textCells(layout).mid(1);
            const QList<QStringList> expected = textCells(text.out);
            // The PDF text has further lines after the table, such as the page number, so it must
            // be longer. This also makes sure that first() below has a line to return.
            QVERIFY2(printed.size() > expected.size(), qPrintable(layout));
            // Only as many header cells are compared as the text report has, as the chart's scale
            // follows them on the same line.
            QCOMPARE(printed.first().mid(0, expected.first().size()), expected.first());
            QCOMPARE(printed.mid(1, expected.size() - 1), expected.mid(1));
            QVERIFY2(layout.contains(text.out.section(u'\n', 0, 0)), qPrintable(layout));
        }
    }

    // A chart of a million hours reads its ticks in digits.
    void pdfAxisOfManyHours()
    {
        TestDatabase db;
        // 42,000 classes of 23:59 make 1,007,300 hours, just enough for the axis to reach the tick
        // at 1000000. Default number formatting would print that as 1e+06, hence the search for
        // "e+".
        fillDated(db, 42'000, QStringLiteral("23:59:00.000"));
        const QString pdf = db.folder() + QStringLiteral("/report.pdf");
        QCOMPARE(admin({"report", "--by", "teacher", "--format", "pdf", "--output", pdf}).exitCode, 0);
        const QString text = outputOf(QStringLiteral("pdftotext"), {pdf, "-"});
        QVERIFY2(text.contains("1000000") && !text.contains("e+"), qPrintable(text));
    }

    void fullDiskSaysWhy_data()
    {
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("export csv") << QStringList{"export", "--output", "OUT"};
        QTest::newRow("export xlsx") << QStringList{"export", "--format", "xlsx", "--output", "OUT"};
        QTest::newRow("text report") << QStringList{"report", "--output", "OUT"};
        QTest::newRow("csv report") << QStringList{"report", "--format", "csv", "--output", "OUT"};
        QTest::newRow("pdf report") << QStringList{"report", "--format", "pdf", "--output", "OUT"};
    }
    // An output that does not fit: the file and the system's reason, and no file left.
    void fullDiskSaysWhy()
    {
        QFETCH(QStringList, arguments);
        // The disk has to be smaller than the smallest of the five outputs, or that row would
        // succeed. Change this size and the number of rows below together.
        SmallDisk disk(16 * 1024);
        if (!disk.available())
            QSKIP("needs root to mount a small disk");
        TestDatabase db;
        // One student per row gives the report by student 4000 lines, so that the plain text
        // output is also too large.
        fillDated(db, 4000);
        const QString output = disk.path() + QStringLiteral("/result");
        arguments.replaceInStrings(QStringLiteral("OUT"), output);

        const AdminRun run = admin(arguments);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        // The exact comparison also rules out a second message from a library about the same
        // failure.
        QCOMPARE(run.err, QStringLiteral("Cannot write %1: No space left on device\n").arg(output));
        QCOMPARE(filesIn(disk.path()), QStringList());
    }

    // New files follow the umask as other tools' output does; a replaced file keeps its mode.
    void modesFollowTheUmask()
    {
        TestDatabase db;
        fillSample(db);
        const QString output = db.folder() + QStringLiteral("/kq.csv");
        // The umask belongs to the process and is inherited by the tool. It is put back before the
        // first comparison, because a failing QCOMPARE returns at once and would leave the later
        // tests with the wrong mask. New files start from 0666: a mask of 022 gives 0644, and 027
        // gives 0640.
        const mode_t previous = ::umask(022);
        const AdminRun created = admin({"export", "--output", output});
        ::umask(027);
        const QString report = db.folder() + QStringLiteral("/report.pdf");
        const AdminRun drawn = admin({"report", "--format", "pdf", "--output", report});
        ::umask(previous);
        QCOMPARE(created.exitCode, 0);
        QCOMPARE(drawn.exitCode, 0);
        QCOMPARE(modeOf(output), mode_t(0644));
        QCOMPARE(modeOf(report), mode_t(0640));

        // Group write is added by hand, so that the mode to be kept differs from the one the file
        // was created with.
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther
                                                  | QFile::WriteGroup));
        QCOMPARE(admin({"export", "--output", output, "--force"}).exitCode, 0);
        QCOMPARE(modeOf(output), mode_t(0664));
        QCOMPARE(contents(output), sampleCsv);
    }

    void stoppedWorkLeavesNoFile_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    // Stopped while writing: the hidden partial file is removed and a line says so.
    void stoppedWorkLeavesNoFile()
    {
        QFETCH(int, signal);
        TestDatabase db;
        // The export must run long enough to be caught in the middle; with few rows it could
        // finish before the signal is sent.
        fillDated(db, 200'000);
        const QString folder = db.folder() + QStringLiteral("/out");
        QDir().mkpath(folder);
        const QString output = folder + QStringLiteral("/kq.xlsx");
        QProcess process;
        process.start(adminProgram(), {"export", "--format", "xlsx", "--output", output});
        QVERIFY(process.waitForStarted());
        bool writing = false;
        // The first file in the folder, hidden ones included, shows that writing has begun. A
        // signal sent earlier would test only the start of the program. The wait ends after 30 s,
        // and the check below then fails.
        for (QDeadlineTimer deadline(30'000); !writing && !deadline.hasExpired(); QTest::qWait(5))
            writing = !filesIn(folder).isEmpty();
        QVERIFY(writing);
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(30'000));
        // The tool has to die of the signal itself and not exit with a code of its own, so that a
        // calling shell sees the interruption. QProcess reports this on Unix as CrashExit with the
        // signal's number as the exit code, 2 for SIGINT and 15 for SIGTERM.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(process.exitCode(), signal);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
                 QStringLiteral("kaoqin-admin: stopped; %1 was not written\n").arg(output));
        QCOMPARE(filesIn(folder), QStringList());
    }

    void speaksTheLocale_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");

        QTest::newRow("help in Chinese") << QByteArray("zh_CN.UTF-8") << QStringList{"--help"}
                                         << "用法：kaoqin-admin <命令>";
        QTest::newRow("help in English") << QByteArray("en_US.UTF-8") << QStringList{"--help"}
                                         << "Usage: kaoqin-admin <command>";
        QTest::newRow("a usage error in Chinese") << QByteArray("zh_CN.UTF-8") << QStringList{"report", "--by", "class"}
                                                  << "请运行“kaoqin-admin --help”查看用法。";
        QTest::newRow("report in Chinese")
            << QByteArray("zh_CN.UTF-8") << QStringList{"report", "--by", "teacher"}
            << "授课老师课时统计，全部日期\n\n授课老师  课次  课时  首次日期    末次日期\n";
        // The second sample row has neither major nor date, so both replacement texts have to be
        // translated as well.
        QTest::newRow("undated line in Chinese") << QByteArray("zh_CN.UTF-8") << QStringList{"report"}
                                                 << "（无专业）     0  0:00  无日期\n";
        QTest::newRow("csv report in Chinese") << QByteArray("zh_CN.UTF-8") << QStringList{"report", "--format", "csv"}
                                               << "姓名,专业,课次,课时,首次日期,末次日期\r\n";
        QTest::newRow("other locales in English") << QByteArray("de_DE.UTF-8") << QStringList{"report"}
                                                  << "Class hours by student, all dates";
        QTest::newRow("traditional Chinese in English") << QByteArray("zh_TW.UTF-8") << QStringList{"report"}
                                                        << "Class hours by student, all dates";
    }
    // Chinese where the locale is zh_CN, English otherwise.
    void speaksTheLocale()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        TestDatabase db;
        fillSample(db);
        // LANGUAGE can outrank LC_ALL in the choice of the message language, so a value from the
        // developer's session must not get in. Both settings have to be in force when admin()
        // starts the tool, which inherits the environment.
        ScopedEnvironment language("LANGUAGE", QByteArray());
        ScopedEnvironment all("LC_ALL", locale);
        const AdminRun run = admin(arguments);
        // Help and reports go to standard output and usage errors to standard error; joined, one
        // check serves all rows.
        QVERIFY2((run.out + run.err).contains(said), qPrintable(run.out + run.err));
    }

    // The Chinese PDF reads as the Chinese text report.
    void chinesePdfIsTheChineseTextReport()
    {
        TestDatabase db;
        fillSample(db);
        ScopedEnvironment language("LANGUAGE", QByteArray());
        ScopedEnvironment all("LC_ALL", "zh_CN.UTF-8");
        const QString pdf = db.folder() + QStringLiteral("/report.pdf");
        const AdminRun text = admin({"report", "--by", "major"});
        QCOMPARE(admin({"report", "--by", "major", "--format", "pdf", "--output", pdf}).exitCode, 0);
        const QString layout = outputOf(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
        // Compared in the same way as in pdfTextIsTheTextReport(): the summary line is dropped,
        // the header is matched up to the chart's scale and the rows in full.
        const QList<QStringList> printed = textCells(layout).mid(1);
        const QList<QStringList> expected = textCells(text.out);
        QVERIFY2(layout.startsWith(QStringLiteral("专业课时统计，全部日期")), qPrintable(layout));
        QCOMPARE(printed.first().mid(0, expected.first().size()), expected.first());
        QCOMPARE(printed.mid(1, expected.size() - 1), expected.mid(1));
        // pdftotext may put spaces between Chinese characters and digits, so they are removed
        // before the page number is looked for.
        QVERIFY2(QString(layout).remove(u' ').contains(QStringLiteral("第1页，共1页")), qPrintable(layout));
    }

    void reportRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        // The right shape is not enough, as there is no month 13; the next row has the wrong
        // shape.
        QTest::newRow("not a date") << QStringList{"report", "--from", "2024-13-01"}
                                    << "--from takes a date as YYYY-MM-DD, not '2024-13-01'";
        QTest::newRow("a date the other way round") << QStringList{"report", "--to", "3/4/2024"}
                                                    << "--to takes a date as YYYY-MM-DD";
        QTest::newRow("range backwards") << QStringList{"report", "--from", "2024-03-05", "--to", "2024-03-01"}
                                         << "--from 2024-03-05 is after --to 2024-03-01";
        QTest::newRow("unknown grouping") << QStringList{"report", "--by", "class"}
                                          << "--by takes student, major, teacher, not 'class'";
        QTest::newRow("unknown format") << QStringList{"report", "--format", "html"}
                                        << "--format takes text, csv, pdf, xlsx, not 'html'";
        // PDF and XLSX are binary and would garble a terminal, so they need a file, while text and
        // CSV may go to standard output.
        QTest::newRow("pdf to standard output") << QStringList{"report", "--format", "pdf"}
                                                << "report --format pdf needs --output FILE";
        QTest::newRow("an xlsx report to standard output") << QStringList{"report", "--format", "xlsx"}
                                                           << "report --format xlsx needs --output FILE";
        QTest::newRow("xlsx to standard output") << QStringList{"export", "--format", "xlsx"}
                                                 << "export --format xlsx needs --output FILE";
        QTest::newRow("an existing file") << QStringList{"report", "--output", "EXISTING"} << "exists; give --force";
    }
    void reportRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        TestDatabase db;
        fillSample(db);
        const QString existing = db.folder() + QStringLiteral("/report.txt");
        writeFile(existing, "keep me");
        arguments.replaceInStrings(QStringLiteral("EXISTING"), existing);

        const AdminRun run = admin(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        // Checked in all rows, although only the last one names this file.
        QCOMPARE(contents(existing), QByteArray("keep me"));
    }

    void frozenServerIsGivenUp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        // A report fails while the server computes the sums, an export while it reads the table,
        // so the two give different messages.
        QTest::newRow("report") << QStringList{"report", "--output", "OUT"} << "Cannot compute the report";
        QTest::newRow("report as pdf") << QStringList{"report", "--format", "pdf", "--output", "OUT"}
                                       << "Cannot compute the report";
        QTest::newRow("export as csv") << QStringList{"export", "--output", "OUT"} << "Cannot read the table kq.db";
        QTest::newRow("export as xlsx") << QStringList{"export", "--format", "xlsx", "--output", "OUT"}
                                        << "Cannot read the table kq.db";
    }
    // The server stops answering while the command's statement waits on it: the command
    // gives up within the statement limit, says why and leaves no file.
    void frozenServerIsGivenUp()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Freezing stops a whole server, so it is not enough that PostgreSQL is in use: the data
        // folder of a server meant for this has to be named as well.
        const QString cluster = qEnvironmentVariable("KAOQIN_TEST_PGDATA");
        if (!TestDatabase::isPostgres() || cluster.isEmpty())
            QSKIP("needs a PostgreSQL server this test may stop (KAOQIN_TEST_PGDATA)");
        TestDatabase db;
        fillSample(db);
        const QString folder = db.folder() + QStringLiteral("/out");
        QDir().mkpath(folder);
        arguments.replaceInStrings(QStringLiteral("OUT"), folder + QStringLiteral("/result"));

        // A session of the test's own holds the table, so that the command's statement on
        // it is sure to be waiting on the server when the server freezes.
        const auto holder = DatabaseConfig::open(QStringLiteral("kq"));
        QSqlQuery lock(holder->database());
        // The lock lasts as long as its transaction, so the transaction stays open until the end
        // of the test. ACCESS EXCLUSIVE is the one mode that also blocks a plain SELECT, which is
        // what the tool sends.
        QVERIFY(holder->database().transaction());
        QVERIFY(lock.exec(QStringLiteral("LOCK TABLE kq IN ACCESS EXCLUSIVE MODE")));
        QProcess process;
        process.start(adminProgram(), arguments);
        QVERIFY(process.waitForStarted());
        bool blocked = false;
        // The holder has its lock and waits for nothing, so a session of this name waiting for a
        // lock is the tool's. Asking the server about its sessions does not touch the locked
        // table.
        for (QDeadlineTimer deadline(20'000); !blocked && !deadline.hasExpired(); QTest::qWait(50)) {
            blocked = db.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                               "AND application_name = 'kaoqin'"))
                          .toInt()
                      > 0;
        }
        QVERIFY(blocked);

        QElapsedTimer timer;
        {
            // The freeze lasts for this block only, as the rollback at the end needs a server that
            // answers. The tool gets 15 s to finish, far beyond its limit, so that one that hangs
            // fails here instead of blocking the test run.
            FrozenServer frozen(cluster);
            QVERIFY(frozen.isFrozen());
            timer.start();
            QVERIFY(process.waitForFinished(15'000));
        }
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // The limit is 5 s, and one more second is allowed for the process to end and the server
        // to resume.
        QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains(message) && err.contains("the server did not answer within 5 s"), qPrintable(err));
        QCOMPARE(filesIn(folder), QStringList());
        // Gives the table free again before db, declared earlier and so destroyed later, is
        // cleaned up.
        holder->database().rollback();
    }
};

// The test itself needs no GUI application, even for the PDF cases, since the drawing happens in
// the tool's own process.
QTEST_GUILESS_MAIN(AdminTransferTest)
#include "tst_admintransfer.moc"
