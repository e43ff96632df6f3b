/*
 * Checks the pieces of the report window on their own, with fixed dates and a small made-up report
 * instead of a database. Date picks and typed dates are compared as plain values. The report model
 * is filled through setReport, then read cell by cell in the order it displays, with its totals
 * row last. Background jobs are held and released with semaphores, so the order of events does not
 * hang on timing. The chart is sized, filled and asked what it shows and what it tells a screen
 * reader.
 */
#include "BackgroundWork.h"
#include "DateRange.h"
#include "HoursChart.h"
#include "KaoqinError.h"
#include "ReportModel.h"
#include "TypedDate.h"
#include "WorkStopped.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QSignalSpy>
#include <QSemaphore>
#include <QThread>
#include <QTest>

#include <atomic>

namespace {

// Dates are given as ISO text, and the second label is the same throughout, so the lines differ by
// name and figures.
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

// Figures picked for their edges. 5,400,000 ms is 1:30, 90,000,000 ms is 25:00, past one day, and
// 1,830,000 ms is 30.5 minutes, shown as 0:31. The total is added up before rounding: 97,230,000
// ms is 27 hours and 30 seconds, shown as 27:01.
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
    // The pick is a plain number that the test turns into a call: 0 is this month, 1 is last month
    // and anything else is this year.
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
        // There is no 31 February to step back to, so the range has to be built from the month and
        // not by moving the day.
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

    // What the date fields make of what is typed: a date that exists, no bound, or a
    // refusal; never another day than the one typed.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("state");
        QTest::addColumn<QDate>("date");
        const int valid = int(TypedDate::State::Valid);
        // NoSuchDay is for text in an accepted form whose day is not in the calendar, NotADate for
        // text in no accepted form. The accepted forms here are eight digits, or year, month and
        // day with the same separator between them.
        const int noSuchDay = int(TypedDate::State::NoSuchDay);
        const int notADate = int(TypedDate::State::NotADate);
        QTest::newRow("digits") << "20240301" << valid << QDate(2024, 3, 1);
        QTest::newRow("dashes") << "2024-03-01" << valid << QDate(2024, 3, 1);
        QTest::newRow("short month and day") << "2024/3/1" << valid << QDate(2024, 3, 1);
        QTest::newRow("dots") << "2024.12.31" << valid << QDate(2024, 12, 31);
        QTest::newRow("spaces around") << "  20240229 " << valid << QDate(2024, 2, 29);
        // These digits are other characters than the ASCII ones, as a Chinese input method may
        // produce them, and they have to give the same date.
        QTest::newRow("full-width digits") << "２０２４０３０１" << valid << QDate(2024, 3, 1);
        // An empty field and a refused one both carry a null date. The state tells them apart, so
        // a caller cannot go by the date alone.
        QTest::newRow("empty: no bound") << "" << int(TypedDate::State::Empty) << QDate();
        QTest::newRow("blank: no bound") << "   " << int(TypedDate::State::Empty) << QDate();
        QTest::newRow("30 February") << "20240230" << noSuchDay << QDate();
        QTest::newRow("29 February of a common year") << "20230229" << noSuchDay << QDate();
        QTest::newRow("month 13") << "20241301" << noSuchDay << QDate();
        QTest::newRow("all nines") << "99999999" << noSuchDay << QDate();
        QTest::newRow("all zeros") << "00000000" << noSuchDay << QDate();
        QTest::newRow("30 February with dashes") << "2024-02-30" << noSuchDay << QDate();
        QTest::newRow("day 0") << "2024-03-00" << noSuchDay << QDate();
        // Without separators, seven digits leave the split open: 2024111 could be 11 January or 1
        // November.
        QTest::newRow("seven digits") << "2024031" << notADate << QDate();
        QTest::newRow("nine digits") << "202403011" << notADate << QDate();
        QTest::newRow("mixed separators") << "2024-03/01" << notADate << QDate();
        QTest::newRow("day first") << "01-03-2024" << notADate << QDate();
        QTest::newRow("words") << "yesterday" << notADate << QDate();
        QTest::newRow("Chinese date") << "2024年3月1日" << notADate << QDate();
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(int, state);
        QFETCH(QDate, date);
        const TypedDate read = TypedDate::read(typed);
        // Compared as int because the data table carries the state as an int column.
        QCOMPARE(int(read.state), state);
        QCOMPARE(read.date, date);
    }

    // Empty labels read as the exported files say them; tabs and line breaks show as marks
    // on one line, in the table and in the chart.
    void modelShowsEmptyLabelsAndBreaks()
    {
        Report report = sample();
        // Null labels stand for a record without a name or major. The totals row keeps its second
        // label empty and does not say "(no major)".
        report.lines[0].labels = QStringList{QString(), QString()};
        report.lines[1].labels = QStringList{QStringLiteral("赵\n六"), QStringLiteral("会\t计")};
        // The flag goes with null dates, and the first-date cell then shows words instead of an
        // empty text.
        report.lines[2].noDate = true;
        report.lines[2].first = report.lines[2].last = QDate();
        ReportModel model;
        model.setReport(report);
        QCOMPARE(column(model, 0), (QStringList{"(no name)", "赵␊六", "张三", "Total"}));
        QCOMPARE(column(model, 1), (QStringList{"(no major)", "会␉计", "会计", ""}));
        QCOMPARE(column(model, 4).at(2), QStringLiteral("no date"));
    }

    void modelShowsLinesAndTotals()
    {
        ReportModel model;
        // Attached while the model is empty, so the tester also watches the change to a filled
        // model and back.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        model.setReport(sample());
        // Two label columns, then classes, hours, first date and last date.
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Classes"));
        QCOMPARE(column(model, 0), (QStringList{"李四", "王五", "张三", "Total"}));
        QCOMPARE(column(model, 2), (QStringList{"3", "1", "2", "6"}));
        // Hours as h:mm, past 24 without a wrap, to the nearest minute.
        QCOMPARE(column(model, 3), (QStringList{"1:30", "25:00", "0:31", "27:01"}));
        // The totals row takes the earliest first date and the latest last date over the lines,
        // not those of a particular line.
        QCOMPARE(column(model, 4), (QStringList{"2024-03-02", "2024-03-05", "2024-03-01", "2024-03-01"}));
        QCOMPARE(column(model, 5), (QStringList{"2024-03-20", "2024-03-05", "2024-03-31", "2024-03-31"}));
        // Row 3 is the totals row and has no report line behind it, so code that calls lineAt has
        // to expect nullptr.
        QVERIFY(model.isTotals(3));
        QCOMPARE(model.lineAt(3), nullptr);

        // An empty report has no totals row and no columns either, as the label columns come from
        // the report.
        model.setReport({});
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 0);
    }

    void sortingKeepsTotalsLast_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("names");

        // Order by pronunciation, Li, Wang, Zhang. By code point 张 would come before 李 and 王, so a
        // plain string comparison fails here.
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
        // The scope operator is needed because the fetched variable named column hides the helper
        // function of that name.
        QCOMPARE(::column(model, 0), names);
        // After sorting, the last row still holds the sum 3 + 1 + 2.
        QCOMPARE(model.index(3, 2).data().toString(), QStringLiteral("6"));
    }

    // One job at a time; of the jobs started while one runs, only the last runs, and
    // only its result comes back.
    void backgroundWorkRunsTheLatest()
    {
        BackgroundWork work;
        QSemaphore release;
        // Atomic because the job's body counts while the test's thread goes on. The plain list
        // needs no lock as long as the returned function, which fills it, runs in the test's
        // thread.
        std::atomic_int ran{0};
        QStringList results;
        QSignalSpy finished(&work, &BackgroundWork::finished);
        // Builds a job in two halves: the body, which may wait on the semaphore, and the function
        // it returns, which delivers the result.
        const auto job = [&](const QString &name, bool blocks) {
            return [&, name, blocks](const BackgroundWork::Control &) -> BackgroundWork::Finish {
                ++ran;
                if (blocks)
                    release.acquire();
                return [&results, name] { results << name; };
            };
        };
        // The first job waits for the semaphore, so the other two certainly arrive while it runs.
        // The third replaces the second in the queue. That leaves two bodies run, first and third,
        // one result and one finished signal, because the first job's result is dropped as
        // outdated.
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
        // Stopping is cooperative: the job has to look at stopRequested itself and leave by
        // throwing WorkStopped, whose text arrives with the stopped signal.
        work.start([&](const BackgroundWork::Control &control) -> BackgroundWork::Finish {
            control.progress(1, 10);
            started.release();
            while (!control.stopRequested())
                QThread::msleep(1);
            throw WorkStopped(QStringLiteral("The export was stopped"));
        });
        // Makes sure the body is running before stop() is called, so the test covers stopping a
        // running job and not one still waiting to start.
        QVERIFY(started.tryAcquire(1, 5000));
        work.stop();
        QVERIFY(stopped.wait(5000));
        QCOMPARE(stopped.first().first().toString(), QStringLiteral("The export was stopped"));
        QCOMPARE(progressed.count(), 1);
        QCOMPARE(progressed.first(), (QVariantList{qint64(1), qint64(10)}));

        // The same object takes a new job after a stop. An exception other than WorkStopped ends
        // in failed, and the count of stopped stays at 1.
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
        // Bar i stands for i hours, so the first bar has no length at all and is drawn as well.
        for (int i = 0; i < 100; ++i)
            bars.append({QStringLiteral("学生%1").arg(i), qint64(i) * 3'600'000});
        chart.setBars(bars);
        QCOMPARE(chart.bars().size(), 100);
        // The chart keeps the full hundred bars and reports separately how many fit its 200 pixels
        // of height.
        QVERIFY(chart.visibleBars() > 1);
        QVERIFY(chart.visibleBars() < 100);
        // Paints without a display, the "more" line included.
        QVERIFY(!chart.grab().isNull());
    }

    // A screen reader finds a chart, not a filler to pass over, and hears its bars' values.
    void chartToScreenReaders()
    {
        HoursChart chart;
        chart.setAccessibleName(QStringLiteral("Hours chart"));
        chart.resize(300, 400);
        // 12,600,000 ms is 3:30 and 2,700,000 ms is 0:45, the hours read out below.
        chart.setBars({{QStringLiteral("张三 会计"), 12'600'000}, {QStringLiteral("李四 计算机"), 2'700'000}});
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&chart);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Chart);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Hours chart"));
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("张三 会计: 3:30 hours; 李四 计算机: 0:45 hours"));
        // The interface obtained earlier is asked again, so the description has to follow the bars
        // and not be fixed when the interface is made.
        chart.setBars({});
        QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("No classes in this report"));
    }
};

// The chart is a widget, so this needs the full QApplication, unlike a test without widgets.
QTEST_MAIN(OfficePartsTest)

#include "tst_officeparts.moc"
