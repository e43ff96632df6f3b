#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "DateRange.h"
#include "HistoryDialog.h"
#include "HistoryModel.h"
#include "HoursChart.h"
#include "ModalBox.h"
#include "ReportModel.h"
#include "ReportWindow.h"
#include "Table.h"
#include "TestDatabase.h"
#include "Translations.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

// name, major, teacher, date, class length.
const QList<QStringList> attendance{
    {"张三", "会计", "王老师", "2024-03-04", "01:30:00.000"},
    {"张三", "会计", "王老师", "2024-03-11", "02:00:00.000"},
    {"李四", "计算机", "陈老师", "2024-03-05", "03:00:00.000"},
    {"王五", "计算机", "王老师", "2024-03-20", "00:45:00.000"},
    {"赵六", "会计", "陈老师", "2024-04-02", "04:00:00.000"},
    {"钱七", "会计", "李老师", "", "01:00:00.000"},
};

const DateRange march{QDate(2024, 3, 1), QDate(2024, 3, 31)};

QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template<typename Child>
Child *child(const QWidget &window, const char *name)
{
    auto *found = window.findChild<Child *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Selects the report's line with this first label.
void selectLine(ReportWindow &window, const QString &label)
{
    auto *view = child<QTableView>(window, "reportView");
    const int row = int(column(*window.model(), 0).indexOf(label));
    QVERIFY(row >= 0);
    view->selectRow(row);
}

// Waits for the report the window computes for its controls now.
bool showsReport(ReportWindow &window)
{
    QSignalSpy shown(&window, &ReportWindow::reportShown);
    window.refresh();
    return shown.wait(15'000);
}

} // namespace

// The report window on a real database (SQLite, or PostgreSQL under
// KAOQIN_TEST_DRIVER=postgresql), driven through its widgets under the offscreen platform.
class ReportWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupsAndFilters_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<QString>("major");
        QTest::addColumn<QString>("teacher");
        QTest::addColumn<QString>("namePart");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("hours");

        QTest::newRow("by student") << 0 << "" << "" << "" << QStringList{"李四", "王五", "张三", "Total"}
                                    << QStringList{"3:00", "0:45", "3:30", "7:15"};
        QTest::newRow("by major") << 1 << "" << "" << "" << QStringList{"会计", "计算机", "Total"}
                                  << QStringList{"3:30", "3:45", "7:15"};
        QTest::newRow("by teacher") << 2 << "" << "" << "" << QStringList{"陈老师", "王老师", "Total"}
                                    << QStringList{"3:00", "4:15", "7:15"};
        QTest::newRow("one teacher's students") << 0 << "" << "王老师" << "" << QStringList{"王五", "张三", "Total"}
                                                << QStringList{"0:45", "3:30", "4:15"};
        QTest::newRow("a major by teacher") << 2 << "计算机" << "" << "" << QStringList{"陈老师", "王老师", "Total"}
                                            << QStringList{"3:00", "0:45", "3:45"};
        QTest::newRow("part of a name") << 0 << "" << "" << "三" << QStringList{"张三", "Total"}
                                        << QStringList{"3:30", "3:30"};
        QTest::newRow("nothing passes") << 0 << "" << "" << "无此人" << QStringList{} << QStringList{};
    }
    void groupsAndFilters()
    {
        QFETCH(int, grouping);
        QFETCH(QString, major);
        QFETCH(QString, teacher);
        QFETCH(QString, namePart);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, hours);
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        QAbstractItemModelTester tester(window.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.setRange(march);
        child<QComboBox>(window, "groupingCombo")->setCurrentIndex(grouping);
        // Typed Chinese arrives through an input method, as one text.
        child<QLineEdit>(window, "majorEdit")->insert(major);
        child<QLineEdit>(window, "teacherEdit")->insert(teacher);
        child<QLineEdit>(window, "nameEdit")->insert(namePart);

        QVERIFY(showsReport(window));
        QCOMPARE(column(*window.model(), 0), labels);
        QCOMPARE(column(*window.model(), window.model()->hoursColumn()), hours);
    }

    void changesRecomputeAndTheChartFollowsTheSelection()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setRange(march);
        QVERIFY(showsReport(window));
        auto *chart = child<HoursChart>(window, "hoursChart");
        QCOMPARE(chart->bars().size(), 3);

        // A change of the controls computes again by itself.
        QSignalSpy shown(&window, &ReportWindow::reportShown);
        child<QPushButton>(window, "lastMonthButton")->click();
        QVERIFY(shown.wait(15'000));
        window.setRange(march);
        QVERIFY(shown.wait(15'000));

        auto *view = child<QTableView>(window, "reportView");
        view->selectRow(2);
        QCOMPARE(chart->bars(), (QList<HoursChart::Bar>{{QStringLiteral("张三 会计"), 12'600'000}}));
        view->clearSelection();
        QCOMPARE(chart->bars().size(), 3);

        // The table sorted by hours; the chart in the same order.
        view->sortByColumn(window.model()->hoursColumn(), Qt::DescendingOrder);
        QCOMPARE(chart->bars().first().label, QStringLiteral("张三 会计"));
        QCOMPARE(chart->bars().last().label, QStringLiteral("王五 计算机"));
    }

    // A range that ends before it starts shows nothing, not the report still computed.
    void rangeTheWrongWayRound()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        QSignalSpy shown(&window, &ReportWindow::reportShown);
        window.setRange({QDate(2024, 1, 1), QDate(2024, 12, 31)});
        window.refresh();
        window.setRange({QDate(2024, 4, 1), QDate(2024, 3, 1)});
        window.refresh();
        QVERIFY(!window.isComputing());
        QVERIFY(!shown.wait(1000));
        QCOMPARE(window.model()->rowCount(), 0);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("The from date 2024-04-01 is after the to date 2024-03-01."));
    }

    // The files are those kaoqin-admin writes for the same range and grouping.
    void exportsMatchTheCommandLine_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("report csv") << "report";
        QTest::newRow("attendance table csv") << "table";
    }
    void exportsMatchTheCommandLine()
    {
        QFETCH(QString, what);
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.setRange(march);
        child<QComboBox>(window, "groupingCombo")->setCurrentIndex(2);
        QVERIFY(showsReport(window));

        const QString path = db.folder() + QStringLiteral("/out.csv");
        QSignalSpy finished(&window, &ReportWindow::exportFinished);
        AdminRun expected;
        if (what == u"report") {
            window.exportReportTo(path, ReportFile::Format::Csv);
            expected = admin({"report", "--from", "2024-03-01", "--to", "2024-03-31", "--by", "teacher", "--format",
                              "csv"});
        } else {
            window.exportTableTo(path, false);
            expected = admin({"export"});
        }
        QVERIFY(finished.wait(15'000));
        QCOMPARE(expected.exitCode, 0);
        QCOMPARE(contents(path), expected.outBytes);
    }

    void reportFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("begins");
        QTest::newRow("pdf") << int(ReportFile::Format::Pdf) << QByteArray("%PDF-");
        QTest::newRow("xlsx") << int(ReportFile::Format::Xlsx) << QByteArray("PK");
    }
    void reportFormats()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, begins);
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        const QString path = db.folder() + QStringLiteral("/out/report");
        QVERIFY(QDir().mkpath(db.folder() + QStringLiteral("/out")));
        QSignalSpy finished(&window, &ReportWindow::exportFinished);
        window.exportReportTo(path, ReportFile::Format(format));
        QVERIFY(finished.wait(15'000));
        QVERIFY(contents(path).startsWith(begins));
        QCOMPARE(filesIn(db.folder() + QStringLiteral("/out")), QStringList{"report"});
    }

    void printsThroughThePrinter()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.setRange(march);
        child<QComboBox>(window, "groupingCombo")->setCurrentIndex(2);
        QVERIFY(showsReport(window));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(db.folder() + QStringLiteral("/printed.pdf"));
        window.printReport(printer);

        QProcess text;
        text.start(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains(QStringLiteral("2024-03-01")) && printed.contains(QStringLiteral("4:15")),
                 qPrintable(printed));
    }

    void cancelledExportLeavesNoFile_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("csv") << false;
        QTest::newRow("xlsx") << true;
    }
    void cancelledExportLeavesNoFile()
    {
        QFETCH(bool, xlsx);
        TestDatabase db;
        db.fillRows(40'000);
        ReportWindow window;
        const QString folder = db.folder() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(folder));

        QSignalSpy stopped(&window, &ReportWindow::exportStopped);
        QSignalSpy finished(&window, &ReportWindow::exportFinished);
        window.exportTableTo(folder + QStringLiteral("/kq"), xlsx);
        QVERIFY(window.isExporting());
        window.cancelExport();
        QVERIFY(stopped.wait(15'000));
        QCOMPARE(finished.count(), 0);
        QVERIFY(!window.isExporting());
        QCOMPARE(filesIn(folder), QStringList{});
    }

    // A student's line opens the change history of the records with that name, as
    // kaoqin-admin history --name lists it: newest first, each field before and after.
    void historyOfTheSelectedStudent()
    {
        TestDatabase db;
        upgrade();
        {
            auto table = openAttendanceTable();
            AttendanceCommands::registerEntry(*table, "李四", "计算机", "陈老师");
            AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
            table->edit();
            table->setFieldValue(AttendanceTable::teacher, "李老师");
            table->setFieldValue(AttendanceTable::date, QDate(2024, 3, 4));
            table->setFieldValue(AttendanceTable::classLength, QTime(1, 30));
            table->post();
        }
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        auto *action = child<QAction>(window, "historyAction");
        auto *button = child<QPushButton>(window, "historyButton");
        QVERIFY(!action->isEnabled());
        selectLine(window, "Total");
        QVERIFY(!action->isEnabled());
        selectLine(window, "张三");
        QVERIFY(action->isEnabled());
        QVERIFY(button->isEnabled());

        QSignalSpy shown(&window, &ReportWindow::historyShown);
        button->click();
        QVERIFY(shown.wait(15'000));
        auto *dialog = window.findChild<HistoryDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        HistoryModel &model = *dialog->model();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (const int column : {HistoryModel::Kind, HistoryModel::Field, HistoryModel::Before, HistoryModel::After})
                cells << model.index(row, column).data().toString();
            rows << cells.join(u'|');
        }
        rows.replaceInStrings("01:30:00.000", "01:30:00"); // SQLite keeps milliseconds, PostgreSQL not
        QCOMPARE(rows, (QStringList{"edit|授课老师|王老师|李老师", "edit|日期||2024-03-04",
                                    "edit|本次上课共用时间||01:30:00", "register|姓名||张三",
                                    "register|专业||会计", "register|授课老师||王老师"}));

        // Line for line what kaoqin-admin shows, record number aside.
        const AdminRun listed = admin({"history", "--name", "张三", "--format", "csv"});
        QCOMPARE(listed.exitCode, 0);
        QStringList expected = listed.out.split(u'\n', Qt::SkipEmptyParts).mid(1);
        QStringList seen;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(); ++column)
                cells << model.index(row, column).data().toString();
            cells.insert(3, expected.value(row).split(u',').value(3));
            seen << cells.join(u',');
        }
        for (QString &line : expected)
            line = line.trimmed();
        QCOMPARE(seen, expected);
    }

    // Failures show in a box with the words kaoqin-admin prints.
    void errorsInABox_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("no database behind kq") << "report";
        QTest::newRow("an export into a missing folder") << "export";
        QTest::newRow("the history of a database without one") << "history";
    }
    void errorsInABox()
    {
        QFETCH(QString, what);
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));

        AdminRun expected;
        QSignalSpy failed(&window, what == u"report"  ? &ReportWindow::reportFailed
                                   : what == u"export" ? &ReportWindow::exportFailed
                                                       : &ReportWindow::historyFailed);
        ModalBox box;
        if (what == u"history") {
            selectLine(window, "张三");
            child<QAction>(window, "historyAction")->trigger();
            expected = admin({"history", "--name", "张三"});
        } else if (what == u"report") {
            db.writeAlias(QStringLiteral("[kq]\ndriver=sqlite\ndatabase=%1/missing.sqlite\n").arg(db.folder()));
            window.refresh();
            expected = admin({"report", "--from", "2024-03-01", "--to", "2024-03-31"});
        } else {
            const QString path = db.folder() + QStringLiteral("/missing/kq.csv");
            window.exportTableTo(path, false);
            expected = admin({"export", "--output", path});
        }
        QVERIFY(failed.wait(15'000));
        QCOMPARE(expected.exitCode, 1);
        QCOMPARE(box.seen(), ModalBox::describe(window.windowTitle(), QMessageBox::Critical, expected.err.trimmed(),
                                                QMessageBox::Ok));
    }

    // Last: the translation stays installed.
    void chineseForTheChineseLocale()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        QVERIFY(Translations::install(QLocale(QLocale::Chinese, QLocale::China)));
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        QCOMPARE(window.windowTitle(), QStringLiteral("考勤报表"));
        const ReportModel &model = *window.model();
        QCOMPARE(model.headerData(model.classesColumn(), Qt::Horizontal).toString(), QStringLiteral("课次"));
        QCOMPARE(model.headerData(model.hoursColumn(), Qt::Horizontal).toString(), QStringLiteral("课时"));
        QCOMPARE(column(model, 0).last(), QStringLiteral("合计"));
        QCOMPARE(child<QPushButton>(window, "lastMonthButton")->text(), QStringLiteral("上月"));
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ReportWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportwindow.moc"
