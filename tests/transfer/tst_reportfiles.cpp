/*
 * Runs ReportQuery over six stored classes with different filters, then writes an unfiltered
 * report in each file format. The filter cases compare short label strings, so they show which
 * rows passed and not how times are summed. The file cases look at the first bytes written, at the
 * refusal to overwrite, and at what is left in the output folder. The program has its own main()
 * because writing a pdf needs a QGuiApplication.
 */
#include "AttendanceStore.h"
#include "RefusedInput.h"
#include "Report.h"
#include "ReportFile.h"
#include "ReportQuery.h"
#include "TestDatabase.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

namespace {

// name, major, teacher, date, class length.
const QList<QStringList> attendance{
    {"张三", "会计", "王老师", "2024-03-04", "01:00:00.000"},
    {"张三丰", "会计", "陈老师", "2024-03-05", "02:00:00.000"},
    {"李四", "计算机", "王老师", "2024-03-06", "03:00:00.000"},
    {"50%_王", "计算机", "陈老师", "2024-03-07", "04:00:00.000"},
    {"500王", "计算机", "陈老师", "2024-03-08", "05:00:00.000"},
    {"赵六", "会计", "王老师", "", "06:00:00.000"},
};

// Hours and dates are left out, as in "赵六/会计|1|no date"; the filter cases only need to know who is
// in the report.
QStringList labelsOf(const Report &report)
{
    QStringList labels;
    for (const Report::Line &line : report.lines)
        labels << line.labels.join(u'/') + u'|' + QString::number(line.classes) + (line.noDate ? "|no date" : "");
    return labels;
}

// Hidden files are listed too, so a temporary file left behind under a dotted name would show up.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

// What the report window asks of the transfer library: filtered reports and reports
// written to files (the export's progress and stop: tst_export).
class ReportFilesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty string means that filter is not set. With dated true the range starts on
    // 2024-01-01, before all the dated rows, so its one effect is to drop the undated row of 赵六.
    void filters_data()
    {
        QTest::addColumn<QString>("major");
        QTest::addColumn<QString>("teacher");
        QTest::addColumn<QString>("namePart");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("none") << "" << "" << "" << true
                              << QStringList{"50%_王/计算机|1", "500王/计算机|1", "李四/计算机|1", "张三/会计|1",
                                             "张三丰/会计|1"};
        QTest::newRow("major") << "会计" << "" << "" << true << QStringList{"张三/会计|1", "张三丰/会计|1"};
        QTest::newRow("teacher and major") << "计算机" << "陈老师" << "" << true
                                           << QStringList{"50%_王/计算机|1", "500王/计算机|1"};
        QTest::newRow("part of a name") << "" << "" << "三" << true << QStringList{"张三/会计|1", "张三丰/会计|1"};
        // Unescaped in a LIKE pattern, "%_" would match every name of at least one character.
        // Taken literally it is found in 50%_王 and not in 500王.
        QTest::newRow("% and _ are characters, not wildcards")
            << "" << "" << "%_" << true << QStringList{"50%_王/计算机|1"};
        QTest::newRow("quotes are a value, not SQL") << "" << "" << "' OR '1'='1" << true << QStringList{};
        // Only the name is matched by a part of it; 会 is the beginning of 会计 and still finds
        // nothing.
        QTest::newRow("a major matches exactly") << "会" << "" << "" << true << QStringList{};
        // 李四 has the same teacher but another major, so both filters have to hold together, for
        // dated and undated rows alike.
        QTest::newRow("the no-date line follows the filters")
            << "会计" << "王老师" << "" << false << QStringList{"张三/会计|1", "赵六/会计|1|no date"};
        // The range is open here, but the one undated row belongs to 会计, so no undated line may
        // appear.
        QTest::newRow("no undated row passes") << "计算机" << "" << "" << false
                                               << QStringList{"50%_王/计算机|1", "500王/计算机|1", "李四/计算机|1"};
    }
    void filters()
    {
        QFETCH(QString, major);
        QFETCH(QString, teacher);
        QFETCH(QString, namePart);
        QFETCH(bool, dated);
        QFETCH(QStringList, lines);
        TestDatabase db;
        db.insertClasses(attendance);

        AttendanceStore store;
        // The date is wrapped in an optional because the two branches of ?: need a common type,
        // which a plain QDate and nullopt do not have.
        const std::optional<QDate> from = dated ? std::optional(QDate(2024, 1, 1)) : std::nullopt;
        const Report report = ReportQuery::run(store, Report::Grouping::Student, from, std::nullopt,
                                               {major, teacher, namePart});
        QCOMPARE(labelsOf(report), lines);
        QCOMPARE(report.filters.namePart, namePart);
    }

    // Each format is recognised by its first bytes: the pdf header, the zip signature of an xlsx,
    // and for csv the UTF-8 byte order mark directly followed by the column titles.
    void reportFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("begins");
        QTest::newRow("pdf") << int(ReportFile::Format::Pdf) << QByteArray("%PDF-");
        QTest::newRow("xlsx") << int(ReportFile::Format::Xlsx) << QByteArray("PK");
        QTest::newRow("csv") << int(ReportFile::Format::Csv) << QByteArray("\xEF\xBB\xBF姓名,专业,classes");
    }
    void reportFile()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, begins);
        TestDatabase db;
        db.insertClasses(attendance);
        AttendanceStore store;
        const Report report = ReportQuery::run(store, Report::Grouping::Student, std::nullopt, std::nullopt);
        // The name has no extension, so the format can come only from the argument. The file gets
        // a folder of its own, so that the listing at the end shows nothing but what write() left
        // there.
        const QString path = db.folder() + QStringLiteral("/out/report");
        QVERIFY(QDir().mkpath(db.folder() + QStringLiteral("/out")));

        ReportFile::write(report, ReportFile::Format(format), path, false);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll().startsWith(begins), qPrintable(path));
        // An xlsx is a zip archive. "unzip -p" prints both parts one after the other, so a text is
        // found whether it sits in the shared strings or in the sheet. The unzip program must be
        // installed, or waitForFinished() returns false and the test fails.
        if (format == int(ReportFile::Format::Xlsx)) {
            QProcess unzip;
            unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml"),
                                                  QStringLiteral("xl/worksheets/sheet1.xml")});
            QVERIFY(unzip.waitForFinished());
            const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
            QVERIFY(xml.contains(QStringLiteral("张三丰")));
            QVERIFY(xml.contains(QStringLiteral("no date")));
        }

        // An existing file stays as it is unless replacing was asked for.
        QVERIFY_THROWS_EXCEPTION(RefusedInput, ReportFile::write(report, ReportFile::Format(format), path, false));
        // Replacing works across formats, here csv over whatever came before, and leaves exactly
        // one file, with no temporary or backup copy beside it.
        ReportFile::write(report, ReportFile::Format::Csv, path, true);
        QCOMPARE(filesIn(db.folder() + QStringLiteral("/out")), QStringList{"report"});
    }
};

int main(int argc, char *argv[])
{
    // The pdf needs fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the environment variable has to be set
    // before it.
    QGuiApplication app(argc, argv);
    ReportFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportfiles.moc"
