#include "DateRange.h"
#include "HoursChart.h"
#include "ReportModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

Report::Line line(const QString &name, qint64 classes, qint64 milliseconds, const QString &first, const QString &last)
{
    Report::Line result;
    result.labels = QStringList{name, QStringLiteral("会计")};
    result.classes = classes;
    result.milliseconds = milliseconds;
    result.first = QDate::fromString(first, Qt::ISODate);
    result.last = QDate::fromString(last, Qt::ISODate);
    return result;
}

Report sample()
{
    Report report;
    report.labelFields = QStringList{QStringLiteral("姓名"), QStringLiteral("专业")};
    report.lines = {line("李四", 3, 5'400'000, "2024-03-02", "2024-03-20"),
                    line("王五", 1, 90'000'000, "2024-03-05", "2024-03-05"),
                    line("张三", 2, 1'830'000, "2024-03-01", "2024-03-31")};
    return report;
}

QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

} // namespace

// The report window's parts that need no database: the quick picks of the range, the
// report's table model (under Qt's model tester) and the chart.
class OfficePartsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quickPicks_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("pick");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");

        QTest::newRow("this month, leap February") << QDate(2024, 2, 10) << 0 << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("this month, last day") << QDate(2024, 12, 31) << 0 << QDate(2024, 12, 1) << QDate(2024, 12, 31);
        QTest::newRow("last month across the year") << QDate(2025, 1, 15) << 1 << QDate(2024, 12, 1)
                                                    << QDate(2024, 12, 31);
        QTest::newRow("last month from the 31st") << QDate(2024, 3, 31) << 1 << QDate(2024, 2, 1) << QDate(2024, 2, 29);
        QTest::newRow("this year") << QDate(2024, 7, 4) << 2 << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    }
    void quickPicks()
    {
        QFETCH(QDate, today);
        QFETCH(int, pick);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const DateRange range = pick == 0   ? DateRange::thisMonth(today)
                                : pick == 1 ? DateRange::lastMonth(today)
                                            : DateRange::thisYear(today);
        QCOMPARE(range, (DateRange{from, to}));
    }

    void modelShowsLinesAndTotals()
    {
        ReportModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        model.setReport(sample());
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Classes"));
        QCOMPARE(column(model, 0), (QStringList{"李四", "王五", "张三", "Total"}));
        QCOMPARE(column(model, 2), (QStringList{"3", "1", "2", "6"}));
        // Hours as h:mm, past 24 without a wrap, to the nearest minute.
        QCOMPARE(column(model, 3), (QStringList{"1:30", "25:00", "0:31", "27:01"}));
        QCOMPARE(column(model, 4), (QStringList{"2024-03-02", "2024-03-05", "2024-03-01", "2024-03-01"}));
        QCOMPARE(column(model, 5), (QStringList{"2024-03-20", "2024-03-05", "2024-03-31", "2024-03-31"}));
        QVERIFY(model.isTotals(3));
        QCOMPARE(model.lineAt(3), nullptr);

        model.setReport({});
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }

    void sortingKeepsTotalsLast_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("names");

        QTest::newRow("names by reading") << 0 << int(Qt::AscendingOrder)
                                          << QStringList{"李四", "王五", "张三", "Total"};
        QTest::newRow("names, descending") << 0 << int(Qt::DescendingOrder)
                                           << QStringList{"张三", "王五", "李四", "Total"};
        QTest::newRow("classes") << 2 << int(Qt::AscendingOrder) << QStringList{"王五", "张三", "李四", "Total"};
        QTest::newRow("hours, most first") << 3 << int(Qt::DescendingOrder)
                                           << QStringList{"王五", "李四", "张三", "Total"};
        QTest::newRow("first date") << 4 << int(Qt::AscendingOrder) << QStringList{"张三", "李四", "王五", "Total"};
        QTest::newRow("last date, latest first") << 5 << int(Qt::DescendingOrder)
                                                 << QStringList{"张三", "李四", "王五", "Total"};
    }
    void sortingKeepsTotalsLast()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, names);
        ReportModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setReport(sample());
        model.sort(column, Qt::SortOrder(order));
        QCOMPARE(::column(model, 0), names);
        QCOMPARE(model.index(3, 2).data().toString(), QStringLiteral("6"));
    }

    void chartShowsWhatFits()
    {
        HoursChart chart;
        chart.resize(300, 200);
        QList<HoursChart::Bar> bars;
        for (int i = 0; i < 100; ++i)
            bars.append({QStringLiteral("学生%1").arg(i), qint64(i) * 3'600'000});
        chart.setBars(bars);
        QCOMPARE(chart.bars().size(), 100);
        QVERIFY(chart.visibleBars() > 1);
        QVERIFY(chart.visibleBars() < 100);
        // Paints without a display, the "more" line included.
        QVERIFY(!chart.grab().isNull());
    }
};

QTEST_MAIN(OfficePartsTest)

#include "tst_officeparts.moc"
