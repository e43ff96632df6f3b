#include "AttendanceExport.h"
#include "ErrorOf.h"
#include "TestDatabase.h"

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
        options.progress = [&](qint64 rows) {
            seen << rows;
            return seen.size() < 3;
        };
        const QString error = errorOf([&] { AttendanceExport(options).run(); });
        QCOMPARE(error, QStringLiteral("The export was cancelled; no file was written"));
        QCOMPARE(seen, (QList<qint64>{4096, 8192, 12288}));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

        seen.clear();
        options.progress = [&](qint64 rows) {
            seen << rows;
            return true;
        };
        QCOMPARE(AttendanceExport(options).run(), 20'000);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kq")});
    }
};

QTEST_GUILESS_MAIN(ExportTest)
#include "tst_export.moc"
