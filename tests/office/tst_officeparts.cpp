#include "BackgroundWork.h"
#include "DateRange.h"
#include "HoursChart.h"
#include "KaoqinError.h"
#include "ReportModel.h"
#include "WorkStopped.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSemaphore>
#include <QThread>
#include <QTest>

#include <atomic>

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

    // One job at a time; of the jobs started while one runs, only the last runs, and
    // only its result comes back.
    void backgroundWorkRunsTheLatest()
    {
        BackgroundWork work;
        QSemaphore release;
        std::atomic_int ran{0};
        QStringList results;
        QSignalSpy finished(&work, &BackgroundWork::finished);
        const auto job = [&](const QString &name, bool blocks) {
            return [&, name, blocks](const BackgroundWork::Control &) -> BackgroundWork::Finish {
                ++ran;
                if (blocks)
                    release.acquire();
                return [&results, name] { results << name; };
            };
        };
        work.start(job(QStringLiteral("first"), true));
        work.start(job(QStringLiteral("second"), false));
        work.start(job(QStringLiteral("third"), false));
        QVERIFY(work.isRunning());
        release.release();
        QVERIFY(finished.wait(5000));
        QCOMPARE(results, QStringList{"third"});
        QCOMPARE(ran.load(), 2);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!work.isRunning());
    }

    void backgroundWorkStopsAndFails()
    {
        BackgroundWork work;
        QSignalSpy stopped(&work, &BackgroundWork::stopped);
        QSignalSpy failed(&work, &BackgroundWork::failed);
        QSignalSpy progressed(&work, &BackgroundWork::progressed);
        QSemaphore started;
        work.start([&](const BackgroundWork::Control &control) -> BackgroundWork::Finish {
            control.progress(1, 10);
            started.release();
            while (!control.stopRequested())
                QThread::msleep(1);
            throw WorkStopped(QStringLiteral("The export was stopped"));
        });
        QVERIFY(started.tryAcquire(1, 5000));
        work.stop();
        QVERIFY(stopped.wait(5000));
        QCOMPARE(stopped.first().first().toString(), QStringLiteral("The export was stopped"));
        QCOMPARE(progressed.count(), 1);
        QCOMPARE(progressed.first(), (QVariantList{qint64(1), qint64(10)}));

        work.start([](const BackgroundWork::Control &) -> BackgroundWork::Finish {
            throw DatabaseError(QStringLiteral("Table1: Field '状态' not found"));
        });
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Table1: Field '状态' not found"));
        QCOMPARE(stopped.count(), 1);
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
