/*
 * Runs the export over 20,000 rows in each file format, first stopped by its progress callback and
 * then to the end. A data function supplies the format. Both outcomes share one set of options in
 * which only the callback is swapped, and each run starts with an empty list of seen row counts.
 */
#include "AttendanceExport.h"
#include "ErrorOf.h"
#include "TestDatabase.h"
#include "WorkStopped.h"

#include <QDir>
#include <QTest>

// The export as the report window drives it: progress as rows are written, and a
// Cancel that leaves no file (SQLite, or PostgreSQL under KAOQIN_TEST_DRIVER=postgresql).
class ExportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << int(AttendanceExport::Format::Csv);
        QTest::newRow("xlsx") << int(AttendanceExport::Format::Xlsx);
    }
    void cancelLeavesNoFile()
    {
        QFETCH(int, format);
        TestDatabase db;
        db.fillRows(20'000);
        const QString folder = db.folder() + QStringLiteral("/out");
        QDir().mkpath(folder);

        QList<qint64> seen;
        AttendanceExport::Options options;
        options.format = AttendanceExport::Format(format);
        options.output = folder + QStringLiteral("/kq");
        // Returning false stops the run. The third call does so: the list then holds 0, 4096 and
        // 8192, and its size is no longer below 3.
        options.progress = [&](qint64 rows, qint64 total) {
            seen << rows;
            return total == 20'000 && seen.size() < 3;
        };
        QVERIFY_THROWS_EXCEPTION(WorkStopped, AttendanceExport(options).run());
        QCOMPARE(seen, (QList<qint64>{0, 4096, 8192}));
        // With three entries left in the list, the callback would stop at its first call.
        seen.clear();
        QCOMPARE(errorOf([&] { AttendanceExport(options).run(); }),
                 QStringLiteral("The export was cancelled; no file was written"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

        seen.clear();
        options.progress = [&](qint64 rows, qint64 total) {
            seen << rows;
            return total == 20'000;
        };
        QCOMPARE(AttendanceExport(options).run(), 20'000);
        QCOMPARE(seen, (QList<qint64>{0, 4096, 8192, 12288, 16384, 20'000}));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kq")});
    }
};

QTEST_GUILESS_MAIN(ExportTest)
#include "tst_export.moc"
