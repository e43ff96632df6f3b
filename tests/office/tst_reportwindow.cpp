/*
 * Operates the report window as a user would, through its named fields, buttons and menu actions,
 * on a database filled with a few known classes. The window computes and exports in the
 * background, so a test sets up a signal spy, starts the work and then waits; boxes are answered
 * by a ModalBox set up before the step that raises them. Exports, error texts and history lines
 * are held against what kaoqin-admin gives for the same database. The tests run in the order they
 * are declared, which matters at the end, where the Chinese translation is installed for the rest
 * of the run.
 */
#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "DateField.h"
#include "DateRange.h"
#include "FieldCodec.h"
#include "HistoryDialog.h"
#include "HistoryModel.h"
#include "HoursChart.h"
#include "ModalBox.h"
#include "ReportModel.h"
#include "ReportPdf.h"
#include "ReportTable.h"
#include "ReportWindow.h"
#include "MnemonicText.h"
#include "Table.h"
#include "TestDatabase.h"
#include "Translations.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QStatusTipEvent>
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

// Four of the six classes above fall in this range: 1:30 + 2:00 + 3:00 + 0:45 = 7:15, the total
// expected below. 赵六 lies in April and 钱七 has no date, so neither appears.
const DateRange march{QDate(2024, 3, 1), QDate(2024, 3, 31)};

QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

// The name of every part a screen reader finds below an accessible, the menus' entries and
// the menus they open included.
QStringList accessibleNames(QAccessibleInterface *accessible, int depth = 0)
{
    QStringList names;
    // A null child ends its branch, and the depth limit bounds the recursion whatever the
    // interfaces return.
    if (!accessible || depth > 12)
        return names;
    names << accessible->text(QAccessible::Name);
    for (int i = 0; i < accessible->childCount(); ++i)
        names << accessibleNames(accessible->child(i), depth + 1);
    return names;
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a temporary file left behind by an export shows up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty, so the callers compare with
    // contents that are not empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Children are found by object name and type at any depth, so renaming a widget in the window
// breaks the tests here. A missing child ends the whole program through qFatal, which prints its
// name instead of letting a null pointer be used.
template<typename Child>
Child *child(const QWidget &window, const char *name)
{
    auto *found = window.findChild<Child *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// A member of a zip file (an xlsx workbook's sheet), through unzip.
QByteArray unzipped(const QString &zip, const QString &member)
{
    QProcess unzip;
    // With -p unzip writes the bare member to standard output. If the program or the member is
    // missing, the result is empty, which the caller checks for.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

// The text of a PDF's pages, through pdftotext, one text per page.
QStringList pdfPages(const QString &pdf)
{
    QProcess text;
    // -layout keeps the cells of a table row on one text line, which the counting per page needs,
    // and the final "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished();
    // A form feed ends each page, the last one included, so the split leaves an empty piece at the
    // end that is not a page.
    QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Selects the report's line with this first label.
void selectLine(ReportWindow &window, const QString &label)
{
    // The row is looked up at the time of the call, in the order the table shows. The index of the
    // window's model can go straight to the view's selection because there is no sorting model
    // between them.
    auto *view = child<QTableView>(window, "reportView");
    const int row = int(column(*window.model(), 0).indexOf(label));
    QVERIFY(row >= 0);
    // Not selectRow(), which extends the selection while the keyboard's modifiers, as Qt
    // last heard them, include Ctrl or Shift.
    view->selectionModel()->select(window.model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Waits for the report the window computes for its controls now.
bool showsReport(ReportWindow &window)
{
    // The spy is in place before the computation starts, so the signal cannot be missed. If the
    // window refuses its controls, no signal comes and this returns false after the wait.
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
    // Grouping is the index in the combo box: 0 by student, 1 by major, 2 by teacher. The other
    // tests use the same numbers.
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
        // 会计 is 1:30 + 2:00 = 3:30 and 计算机 is 3:00 + 0:45 = 3:45; 赵六's four hours in April are
        // left out.
        QTest::newRow("by major") << 1 << "" << "" << "" << QStringList{"会计", "计算机", "Total"}
                                  << QStringList{"3:30", "3:45", "7:15"};
        // 王老师 taught three of the four classes in March: 1:30 + 2:00 + 0:45 = 4:15.
        QTest::newRow("by teacher") << 2 << "" << "" << "" << QStringList{"陈老师", "王老师", "Total"}
                                    << QStringList{"3:00", "4:15", "7:15"};
        // The filter acts on the classes before they are grouped, so 李四, taught by 陈老师 alone, has
        // no line and the total shrinks to 4:15.
        QTest::newRow("one teacher's students") << 0 << "" << "王老师" << "" << QStringList{"王五", "张三", "Total"}
                                                << QStringList{"0:45", "3:30", "4:15"};
        QTest::newRow("a major by teacher") << 2 << "计算机" << "" << "" << QStringList{"陈老师", "王老师", "Total"}
                                            << QStringList{"3:00", "0:45", "3:45"};
        QTest::newRow("part of a name") << 0 << "" << "" << "三" << QStringList{"张三", "Total"}
                                        << QStringList{"3:30", "3:30"};
        // Without lines there is no totals row either.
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
        // Checks the model's signals and indexes while the window fills it and reports a violation
        // as a test failure.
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
        // Three bars for four table rows: the total is not drawn.
        QCOMPARE(chart->bars().size(), 3);

        // A change of the controls computes again by itself.
        QSignalSpy shown(&window, &ReportWindow::reportShown);
        // What last month holds depends on the day the test runs, so just the arrival of a new
        // report is checked. The call of setRange below counts as a change of the controls as
        // well.
        child<QPushButton>(window, "lastMonthButton")->click();
        QVERIFY(shown.wait(15'000));
        window.setRange(march);
        QVERIFY(shown.wait(15'000));

        auto *view = child<QTableView>(window, "reportView");
        // Row 2 is 张三, after 李四 and 王五, with 3:30 or 12,600,000 ms. The chart narrows to the
        // selected line and goes back to the full set when nothing is selected.
        view->selectRow(2);
        QCOMPARE(chart->bars(), (QList<HoursChart::Bar>{{QStringLiteral("张三 会计"), 12'600'000}}));
        view->clearSelection();
        QCOMPARE(chart->bars().size(), 3);

        // The table sorted by hours; the chart in the same order.
        view->sortByColumn(window.model()->hoursColumn(), Qt::DescendingOrder);
        // 3:30 before 3:00 before 0:45. Sorting the table has to reorder the chart without a new
        // computation.
        QCOMPARE(chart->bars().first().label, QStringLiteral("张三 会计"));
        QCOMPARE(chart->bars().last().label, QStringLiteral("王五 计算机"));
    }

    // The chart's bars read as the table's lines: empty names in words, a tab and a line
    // break as marks on one line.
    void chartLabelsAsTheTable()
    {
        TestDatabase db;
        // The first class has neither name nor major, and the second has a line break in one and a
        // tab in the other.
        db.insertClasses({{"", "", "", "2024-03-04", "01:00:00.000"},
                          {"赵\n六", "会\t计", "王老师", "2024-03-05", "02:00:00.000"}});
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        QStringList labels;
        for (const HoursChart::Bar &bar : child<HoursChart>(window, "hoursChart")->bars())
            labels << bar.label;
        // Sorted on both sides, so that the comparison does not depend on the order in which the
        // report lists such names.
        labels.sort();
        QCOMPARE(labels, (QStringList{"(no name) (no major)", "赵␊六 会␉计"}));
        QStringList lines = column(*window.model(), 0);
        lines.sort();
        QCOMPARE(lines, (QStringList{"(no name)", "Total", "赵␊六"}));
    }

    // A range that ends before it starts shows nothing, not the report still computed, and
    // offers nothing to export or print.
    void rangeTheWrongWayRound()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        QVERIFY(child<QAction>(window, "exportReportAction")->isEnabled());
        QSignalSpy shown(&window, &ReportWindow::reportShown);
        // Starts a report for the whole year and then, before the event loop can deliver it, sets
        // a range that is refused. The year's report has to be dropped when it arrives.
        window.setRange({QDate(2024, 1, 1), QDate(2024, 12, 31)});
        window.refresh();
        window.setRange({QDate(2024, 4, 1), QDate(2024, 3, 1)});
        window.refresh();
        QVERIFY(!window.isComputing());
        // An absence can be shown just by waiting, so this spends a full second when the test
        // passes.
        QVERIFY(!shown.wait(1000));
        QCOMPARE(window.model()->rowCount(), 0);
        // One text in three places: the status bar, the label by the date fields and the error box
        // below.
        const QString message = QStringLiteral("The from date 2024-04-01 is after the to date 2024-03-01.");
        QCOMPARE(window.statusText(), message);
        QCOMPARE(child<QLabel>(window, "rangeProblem")->text(), message);
        QVERIFY(!child<QAction>(window, "exportReportAction")->isEnabled());
        QVERIFY(!child<QAction>(window, "printAction")->isEnabled());

        // Asked anyway, the window refuses and writes nothing.
        ModalBox box;
        // Calls the export directly, past the disabled action. The box is set up first because it
        // is answered while this call runs.
        window.exportReportTo(db.folder() + QStringLiteral("/report.pdf"), ReportFile::Format::Pdf);
        QCOMPARE(box.seen(), ModalBox::describe(window.windowTitle(), QMessageBox::Critical,
                                                QStringLiteral("There is no report to export: ") + message,
                                                QMessageBox::Ok));
        QVERIFY(!QFile::exists(db.folder() + QStringLiteral("/report.pdf")));
    }

    // A typed date is taken as typed or refused with a message; the field keeps the text
    // until it is corrected, and the report waits for a date that exists.
    void typedDatesInTheWindow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: the report is computed
        QTest::newRow("a date") << "20240301" << "";
        QTest::newRow("a date with dashes") << "2024-03-01" << "";
        QTest::newRow("30 February") << "20240230" << "From 20240230: there is no such day";
        QTest::newRow("all nines") << "99999999" << "From 99999999: there is no such day";
        QTest::newRow("month 13") << "20241301" << "From 20241301: there is no such day";
        QTest::newRow("30 February with dashes") << "2024-02-30" << "From 2024-02-30: there is no such day";
        QTest::newRow("all zeros") << "00000000" << "From 00000000: there is no such day";
        // The message starts with the field's label and the text as typed, then the reason. The
        // rows hold this beginning, and the test compares just that much.
        QTest::newRow("too short") << "202403" << "From 202403: not a date";
    }
    void typedDatesInTheWindow()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setRange(march);
        QVERIFY(showsReport(window));

        auto *from = child<DateField>(window, "fromEdit");
        from->setFocus();
        // Selecting the text first makes the typed characters replace the date that setRange put
        // there.
        from->selectAll();
        QTest::keyClicks(from, typed);
        QTest::keyClick(from, Qt::Key_Tab); // the focus moves on
        QSignalSpy shown(&window, &ReportWindow::reportShown);
        window.refresh();
        // The field must not turn the text into another form or into a neighbouring day, also when
        // the date is valid.
        QCOMPARE(from->text(), typed);
        if (message.isEmpty()) {
            QVERIFY(shown.wait(15'000));
            QCOMPARE(window.model()->report().from, std::optional<QDate>(QDate(2024, 3, 1)));
            QVERIFY(child<QLabel>(window, "rangeProblem")->isHidden());
            return;
        }
        QVERIFY(!shown.wait(500));
        QVERIFY2(window.statusText().startsWith(message), qPrintable(window.statusText()));
        // The label has to repeat the status text in full, which also covers the part of the
        // message after the beginning given in the data.
        QCOMPARE(child<QLabel>(window, "rangeProblem")->text(), window.statusText());
        QCOMPARE(window.model()->rowCount(), 0);
        QVERIFY(!child<QAction>(window, "exportReportAction")->isEnabled());

        // Corrected, the field is taken again.
        from->setText(QStringLiteral("2024-03-01"));
        QVERIFY(showsReport(window));
        QVERIFY(child<QLabel>(window, "rangeProblem")->isHidden());
        QCOMPARE(column(*window.model(), 0).last(), QStringLiteral("Total"));
    }

    // All dates: the command line's report without a range, the lines of the classes
    // without a date included.
    void allDatesAsTheCommandLine()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        child<QPushButton>(window, "allDatesButton")->click();
        // No bound is an empty field, not a very early date.
        QCOMPARE(child<DateField>(window, "fromEdit")->text(), QString());
        QVERIFY(showsReport(window));
        // 钱七's class has no date, so it drops out as soon as there is a bound and comes back
        // without one.
        QVERIFY(column(*window.model(), 0).contains(QStringLiteral("钱七")));

        const QString path = db.folder() + QStringLiteral("/all.csv");
        QSignalSpy finished(&window, &ReportWindow::exportFinished);
        window.exportReportTo(path, ReportFile::Format::Csv);
        QVERIFY(finished.wait(15'000));
        const AdminRun expected = admin({"report", "--format", "csv"});
        QCOMPARE(expected.exitCode, 0);
        // Makes sure the expected file really contains the case of interest before the two are
        // compared.
        QVERIFY(expected.out.contains(QStringLiteral("no date")));
        // Compared as bytes, so the encoding and the line ends have to agree too.
        QCOMPARE(contents(path), expected.outBytes);
    }

    // Every shortcut the menus show works wherever the focus is; a field that edits text
    // does not keep the key for itself (Ctrl+E is "end of line" to a line edit).
    void shortcutsFromEveryField_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("field");
        // Five actions in seven fields give 35 rows, each with a window of its own.
        for (const char *action : {"exportReportAction", "printAction", "quitAction", "refreshAction", "historyAction"}) {
            for (const char *field : {"fromEdit", "toEdit", "groupingCombo", "majorEdit", "teacherEdit", "nameEdit",
                                      "reportView"})
                QTest::addRow("%s in %s", action, field) << action << field;
        }
    }
    void shortcutsFromEveryField()
    {
        QFETCH(QString, action);
        QFETCH(QString, field);
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Key presses and shortcuts follow the active window, so the test waits for that before it
        // moves the focus.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.setRange(march);
        QVERIFY(showsReport(window));
        // The history action is disabled until a student's line is selected, and a disabled action
        // would not answer its key.
        selectLine(window, "张三");

        // The table above names every shortcut of the window.
        QStringList withShortcuts;
        // Guards the list in the data function: a named action that gains a shortcut makes this
        // comparison fail until it is added here and there. Sorting makes the result independent
        // of the order in which the children are found.
        for (const QAction *each : window.findChildren<QAction *>()) {
            if (!each->shortcut().isEmpty() && !each->objectName().isEmpty())
                withShortcuts << each->objectName();
        }
        withShortcuts.sort();
        QCOMPARE(withShortcuts, (QStringList{"exportReportAction", "historyAction", "printAction", "quitAction",
                                             "refreshAction"}));

        auto *target = window.findChild<QAction *>(action);
        QVERIFY(target && target->isEnabled());
        target->disconnect(); // the key's arrival is the point, not the dialog it opens
        // Comes after disconnect(), which would otherwise cut the spy off along with the window's
        // own handlers.
        QSignalSpy triggered(target, &QAction::triggered);
        auto *focus = window.findChild<QWidget *>(field);
        QVERIFY(focus);
        focus->setFocus();
        // Focus may arrive later than the call, and a key sent too early would test another field.
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        const QString before = qobject_cast<QLineEdit *>(focus) ? qobject_cast<QLineEdit *>(focus)->text() : QString();
        QTest::keySequence(focus, target->shortcut());
        // Exactly once: zero means that the field kept the key, and two that the key was bound
        // twice.
        QCOMPARE(triggered.count(), 1);
        if (auto *edit = qobject_cast<QLineEdit *>(focus))
            QCOMPARE(edit->text(), before);
    }

    // The status bar keeps saying what the window shows after a menu's status tip, an
    // error box or a dialog.
    void statusBarComesBack()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setRange(march);
        QVERIFY(showsReport(window));
        auto *status = child<QLabel>(window, "statusText");
        QCOMPARE(status->text(), QStringLiteral("3 line(s)"));
        // A status tip puts a temporary message over the status bar and hides the ordinary widgets
        // in it. An empty tip clears the message, and the label has to be visible again.
        QStatusTipEvent tip{QStringLiteral("Export the report")};
        QApplication::sendEvent(&window, &tip);
        QStatusTipEvent cleared{QString()}; // the pointer leaves the menu
        QApplication::sendEvent(&window, &cleared);
        QVERIFY(status->isVisible());

        ModalBox box;
        QSignalSpy failed(&window, &ReportWindow::exportFailed);
        // The folder does not exist, so the export fails and raises its error box, after which the
        // label has to be unchanged.
        window.exportTableTo(db.folder() + QStringLiteral("/missing/kq.csv"), false);
        QVERIFY(failed.wait(15'000));
        QVERIFY(!box.seen().isEmpty());
        QVERIFY(status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("3 line(s)"));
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
        // Index 2 groups by teacher and has to agree with the "--by teacher" given to the command
        // below.
        child<QComboBox>(window, "groupingCombo")->setCurrentIndex(2);
        QVERIFY(showsReport(window));

        const QString path = db.folder() + QStringLiteral("/out.csv");
        // Created before either export starts, so the signal of a quick export is not lost.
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
        // The leading bytes tell the formats apart: a PDF opens with its header, and a workbook is
        // a zip archive, which starts with PK.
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
        // The name has no extension, so the format has to come from the argument. The folder is
        // the test's own, which lets the last check demand that it holds this one file and no
        // temporary one.
        const QString path = db.folder() + QStringLiteral("/out/report");
        QVERIFY(QDir().mkpath(db.folder() + QStringLiteral("/out")));
        QSignalSpy finished(&window, &ReportWindow::exportFinished);
        window.exportReportTo(path, ReportFile::Format(format));
        QVERIFY(finished.wait(15'000));
        QVERIFY(contents(path).startsWith(begins));
        QCOMPARE(filesIn(db.folder() + QStringLiteral("/out")), QStringList{"report"});
    }

    // The workbook has a totals row that spreadsheets recompute, and kaoqin-admin writes
    // the same sheet.
    void xlsxAsTheCommandLineWithTotals()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        ReportWindow window;
        window.setRange(march);
        child<QComboBox>(window, "groupingCombo")->setCurrentIndex(1);
        QVERIFY(showsReport(window));
        const QString path = db.folder() + QStringLiteral("/window.xlsx");
        QSignalSpy finished(&window, &ReportWindow::exportFinished);
        window.exportReportTo(path, ReportFile::Format::Xlsx);
        QVERIFY(finished.wait(15'000));
        const QString byAdmin = db.folder() + QStringLiteral("/admin.xlsx");
        const AdminRun run = admin({"report", "--from", "2024-03-01", "--to", "2024-03-31", "--by", "major",
                                    "--format", "xlsx", "--output", byAdmin});
        QCOMPARE(run.exitCode, 0);

        const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
        const QString strings = QStringLiteral("xl/sharedStrings.xml");
        const QByteArray cells = unzipped(path, sheet);
        QVERIFY(!cells.isEmpty());
        // The sheets are compared and not the two workbooks, because a zip archive also stores
        // times for its members.
        QCOMPARE(unzipped(byAdmin, sheet), cells);
        QCOMPARE(unzipped(byAdmin, strings), unzipped(path, strings));
        // Two majors on rows 4 and 5, the totals on row 6: 4 classes, 7:15 hours.
        QVERIFY(cells.contains("<is><t>Total</t></is>"));
        // Each major has two classes, so the cell holds a formula over rows 4 and 5 and next to it
        // the value 4, for programs that show a workbook without recomputing it.
        QVERIFY2(cells.contains("<c r=\"B6\" s=\"1\"><f>SUM(B4:B5)</f><v>4</v></c>"), cells.constData());
        // The hours are summed like the classes, while the date columns take the earliest first
        // and the latest last date.
        QVERIFY(cells.contains("<f>SUM(C4:C5)</f>"));
        QVERIFY(cells.contains("<f>MIN(D4:D5)</f>"));
        QVERIFY(cells.contains("<f>MAX(E4:E5)</f>"));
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
        // A printer with PDF output and a file name stands in for a device, and its pages can be
        // read back.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(db.folder() + QStringLiteral("/printed.pdf"));
        window.printReport(printer);

        QProcess text;
        text.start(QStringLiteral("pdftotext"), {printer.outputFileName(), QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        // The start of the range and the hours of 王老师 are looked for, as both are written in plain
        // digits.
        QVERIFY2(printed.contains(QStringLiteral("2024-03-01")) && printed.contains(QStringLiteral("4:15")),
                 qPrintable(printed));
    }

    // A printer gets the PDF's margins, whatever its own were, so that the printed pages
    // hold the same lines as the exported ones.
    void printsThePagesOfThePdf()
    {
        TestDatabase db;
        QList<QStringList> many;
        // 120 students of one hour each, enough for more than one page. The numbers are padded to
        // three digits, so the names sort in counting order.
        for (int i = 0; i < 120; ++i)
            many << QStringList{QStringLiteral("学生%1").arg(i, 3, 10, QLatin1Char('0')), "会计", "王老师", "2024-03-04",
                                "01:00:00.000"};
        db.insertClasses(many);
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(db.folder() + QStringLiteral("/printed.pdf"));
        // Ten points are about 3.5 mm. printReport has to replace these margins, or more lines
        // would fit a printed page than an exported one.
        printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Point); // a printer's own
        window.printReport(printer);
        const QString exported = db.folder() + QStringLiteral("/exported.pdf");
        QSignalSpy finished(&window, &ReportWindow::exportFinished);
        window.exportReportTo(exported, ReportFile::Format::Pdf);
        QVERIFY(finished.wait(15'000));

        // The printer's margins are read in millimetres, so ReportPdf::pageLayout() has to give
        // its own in the same unit for this to hold.
        QCOMPARE(printer.pageLayout().margins(QPageLayout::Millimeter), ReportPdf::pageLayout().margins());
        const QStringList printedPages = pdfPages(printer.outputFileName());
        const QStringList exportedPages = pdfPages(exported);
        // On a single page there would be no page break to compare.
        QVERIFY(exportedPages.size() > 1);
        QCOMPARE(printedPages.size(), exportedPages.size());
        for (qsizetype page = 0; page < exportedPages.size(); ++page) {
            // A line per student, each of one hour (the names' Chinese may not read back
            // from a printer's PDF, whose text map Qt does not mend).
            const auto students = [](const QString &text) { return text.count(QStringLiteral(" 1:00 ")); };
            // Equal counts on each page mean that the breaks fall after the same lines. The total
            // of 120:00 does not match " 1:00 " and so is not counted.
            QCOMPARE(students(printedPages.at(page)), students(exportedPages.at(page)));
        }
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
        // Many rows, so that the export is still under way when the cancel arrives.
        db.fillRows(40'000);
        ReportWindow window;
        const QString folder = db.folder() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(folder));

        QSignalSpy stopped(&window, &ReportWindow::exportStopped);
        QSignalSpy finished(&window, &ReportWindow::exportFinished);
        window.exportTableTo(folder + QStringLiteral("/kq"), xlsx);
        // The export counts as running as soon as the call returns. It is cancelled before the
        // event loop runs, and its end is still reported through a signal.
        QVERIFY(window.isExporting());
        window.cancelExport();
        QVERIFY(stopped.wait(15'000));
        QCOMPARE(finished.count(), 0);
        QVERIFY(!window.isExporting());
        // Neither the target nor a partly written temporary file may remain, and hidden files are
        // listed as well.
        QCOMPARE(filesIn(folder), QStringList{});
    }

    // A student's line opens the change history of the records with that name, as
    // kaoqin-admin history --name lists it: newest first, each field before and after.
    void historyOfTheSelectedStudent()
    {
        TestDatabase db;
        // The history exists after an upgrade, so this has to come before the changes that are to
        // be recorded.
        upgrade();
        {
            auto table = openAttendanceTable();
            AttendanceCommands::registerEntry(*table, "李四", "计算机", "陈老师");
            AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
            // Edits the record just registered, 张三's. The three fields go in with one post and so
            // form one history entry.
            table->edit();
            table->setFieldValue(AttendanceTable::teacher, "李老师");
            table->setFieldValue(AttendanceTable::date, QDate(2024, 3, 4));
            table->setFieldValue(AttendanceTable::classLength, QTime(1, 30));
            table->post();
        }
        ReportWindow window;
        window.setRange(march);
        // 李四 was registered without a date and is not in March's report, while 张三 got 4 March
        // through the edit.
        QVERIFY(showsReport(window));
        auto *action = child<QAction>(window, "historyAction");
        auto *button = child<QPushButton>(window, "historyButton");
        QVERIFY(!action->isEnabled());
        // The totals row is a selectable line without a student, so it must not enable the action.
        selectLine(window, "Total");
        QVERIFY(!action->isEnabled());
        selectLine(window, "张三");
        QVERIFY(action->isEnabled());
        QVERIFY(button->isEnabled());

        QSignalSpy shown(&window, &ReportWindow::historyShown);
        // Goes through the button here; the error test further down triggers the menu action.
        button->click();
        QVERIFY(shown.wait(15'000));
        auto *dialog = window.findChild<HistoryDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        HistoryModel &model = *dialog->model();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The kind in words, the class date of the record (also on the lines of the
        // registration, which wrote none), times as the attendance window shows them.
        const QString time = FieldCodec::of(FieldKind::Time).format(QTime(1, 30), QLocale());
        QStringList rows;
        // The model has one row per changed field, not per entry: three for the edit and three for
        // the registration. An empty value before shows as two bars in a row.
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (const int column : {HistoryModel::Kind, HistoryModel::ClassDate, HistoryModel::Field,
                                     HistoryModel::Before, HistoryModel::After})
                cells << model.index(row, column).data().toString();
            rows << cells.join(u'|');
        }
        // The newest entry comes first, while the fields within an entry keep one fixed order.
        QCOMPARE(rows, (QStringList{"edit|2024-03-04|授课老师|王老师|李老师", "edit|2024-03-04|日期||2024-03-04",
                                    "edit|2024-03-04|本次上课共用时间||" + time, "register|2024-03-04|姓名||张三",
                                    "register|2024-03-04|专业||会计", "register|2024-03-04|授课老师||王老师"}));

        // When, the desk, the record and the field line for line as kaoqin-admin shows them.
        const AdminRun listed = admin({"history", "--name", "张三", "--format", "csv"});
        QCOMPARE(listed.exitCode, 0);
        QStringList expected;
        // mid(1) skips the header, and trimmed() takes off the carriage return left by the split.
        // Splitting at bare commas works because none of these values contains a comma or a quote.
        for (const QString &line : listed.out.split(u'\n', Qt::SkipEmptyParts).mid(1)) {
            const QStringList cells = line.trimmed().split(u',');
            // entry, when, desk, what, record, field, …
            expected << QStringList{cells.value(1), cells.value(2), cells.value(4), cells.value(5)}.join(u',');
        }
        QStringList seen;
        for (int row = 0; row < model.rowCount(); ++row) {
            QStringList cells;
            for (const int column : {HistoryModel::When, HistoryModel::Desk, HistoryModel::Record, HistoryModel::Field})
                cells << model.index(row, column).data().toString();
            seen << cells.join(u',');
        }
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
        // One spy serves the three cases. The conditional compiles because the three signals have
        // the same signature, which a change to one of them has to respect.
        QSignalSpy failed(&window, what == u"report"  ? &ReportWindow::reportFailed
                                   : what == u"export" ? &ReportWindow::exportFailed
                                                       : &ReportWindow::historyFailed);
        // Has to exist before the failing step, since the error box is modal.
        ModalBox box;
        if (what == u"history") {
            // The database was filled without an upgrade, so it has no history, yet the line can
            // be selected and the action is enabled.
            selectLine(window, "张三");
            child<QAction>(window, "historyAction")->trigger();
            expected = admin({"history", "--name", "张三"});
        } else if (what == u"report") {
            // Points the alias at a file that does not exist, after the window has already shown
            // one good report. The refresh therefore has to read the alias again and not rely on
            // its earlier success.
            db.writeAlias(QStringLiteral("[kq]\ndriver=sqlite\ndatabase=%1/missing.sqlite\n").arg(db.folder()));
            window.refresh();
            expected = admin({"report", "--from", "2024-03-01", "--to", "2024-03-31"});
        } else {
            const QString path = db.folder() + QStringLiteral("/missing/kq.csv");
            window.exportTableTo(path, false);
            // The same path is given to the command, so that a message which names the file reads
            // alike in both.
            expected = admin({"export", "--output", path});
        }
        QVERIFY(failed.wait(15'000));
        QCOMPARE(expected.exitCode, 1);
        // The box has to say exactly what the command writes to standard error, apart from the
        // line end.
        QCOMPARE(box.seen(), ModalBox::describe(window.windowTitle(), QMessageBox::Critical, expected.err.trimmed(),
                                                QMessageBox::Ok));
    }

    // From here on the translation stays installed.
    void chineseForTheChineseLocale()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        // The translator belongs to the application and outlives this test. Tests that expect
        // English texts therefore have to be declared above this one.
        QVERIFY(Translations::install(QLocale(QLocale::Chinese, QLocale::China)));
        ReportWindow window;
        window.setRange(march);
        QVERIFY(showsReport(window));
        QCOMPARE(window.windowTitle(), QStringLiteral("考勤报表"));
        const ReportModel &model = *window.model();
        // The columns are asked for by role instead of by number, since their positions depend on
        // the grouping.
        QCOMPARE(model.headerData(model.classesColumn(), Qt::Horizontal).toString(), QStringLiteral("课次"));
        QCOMPARE(model.headerData(model.hoursColumn(), Qt::Horizontal).toString(), QStringLiteral("课时"));
        QCOMPARE(column(model, 0).last(), QStringLiteral("合计"));
        QCOMPARE(child<QPushButton>(window, "lastMonthButton")->text(), QStringLiteral("上月"));
        // Empty names read as in the exported files.
        QCOMPARE(ReportTable(window.model()->report()).label(Report::Line{}, 0), QStringLiteral("（无姓名）"));

        // Screen readers hear the fields by their labels without the mnemonic, the grouping
        // box by its label rather than its value, and the table and the chart by name.
        QCOMPARE(child<QWidget>(window, "fromEdit")->accessibleName(), QStringLiteral("从"));
        QCOMPARE(child<QWidget>(window, "groupingCombo")->accessibleName(), QStringLiteral("分组"));
        QCOMPARE(child<QWidget>(window, "historyButton")->accessibleName(), QStringLiteral("变更记录…"));
        QCOMPARE(child<QWidget>(window, "reportView")->accessibleName(), QStringLiteral("报表"));
        QCOMPARE(child<QWidget>(window, "hoursChart")->accessibleName(), QStringLiteral("课时图"));
    }

    // In Chinese: every name a screen reader finds in the
    // window, its menus, the history dialog and a question box is without the mnemonic the
    // window shows, 从 rather than 从(O), 导出报表… rather than 导出报表(E)…; the mnemonic is
    // the menu entry's key instead. The grouping box is named by its label, not its choice.
    void screenReaderNamesWithoutMnemonics()
    {
        TestDatabase db;
        db.insertClasses(attendance);
        QVERIFY(Translations::install(QLocale(QLocale::Chinese, QLocale::China)));
        // Matches an ampersand or a single ASCII letter or digit in parentheses: both 从(&O) and
        // 从(O) are caught, while brackets with longer text pass.
        static const QRegularExpression mnemonic(QStringLiteral(R"(&|\([A-Za-z0-9]\))"));
        const auto namesOf = [](QWidget &widget) {
            QStringList names = accessibleNames(QAccessible::queryAccessibleInterface(&widget));
            // Parts without a name, such as plain containers, are left out so that failure
            // messages stay readable.
            names.removeAll(QString());
            return names;
        };
        ReportWindow window;
        window.setRange(march);
        window.show();
        QVERIFY(showsReport(window));
        // Proves that the visible label does carry a mnemonic; otherwise its absence from the
        // spoken names would show nothing.
        QCOMPARE(child<QLabel>(window, "fromLabel")->text(), QStringLiteral("从(&O)"));
        const QStringList names = namesOf(window);
        for (const char *name : {"从", "到", "分组", "姓名包含", "全部日期", "文件", "导出报表…", "退出", "刷新"})
            QVERIFY2(names.count(QString::fromUtf8(name)) >= 1, qPrintable(QString::fromUtf8(name) + u'|' + names.join(u'|')));
        for (const QString &name : names)
            QVERIFY2(!mnemonic.match(name).hasMatch(), qPrintable(name));
        QAccessibleInterface *file = QAccessible::queryAccessibleInterface(window.menuBar())->child(0);
        QCOMPARE(file->role(), QAccessible::MenuItem);
        // Both sides use the native text of the key, so the comparison holds on platforms that
        // write Alt or Ctrl differently.
        QCOMPARE(file->text(QAccessible::Accelerator), QKeySequence(Qt::ALT | Qt::Key_F).toString(QKeySequence::NativeText));
        QAccessibleInterface *exportEntry = QAccessible::queryAccessibleInterface(child<QAction>(window, "exportReportAction"));
        QCOMPARE(exportEntry->text(QAccessible::Name), QStringLiteral("导出报表…"));
        QCOMPARE(exportEntry->text(QAccessible::Accelerator), QKeySequence(Qt::CTRL | Qt::Key_E).toString(QKeySequence::NativeText));
        QVERIFY(exportEntry->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The grouping box by its label, its choice as its value.
        QAccessibleInterface *grouping = QAccessible::queryAccessibleInterface(child<QComboBox>(window, "groupingCombo"));
        QCOMPARE(grouping->role(), QAccessible::ComboBox);
        QCOMPARE(grouping->text(QAccessible::Name), QStringLiteral("分组"));
        QCOMPARE(grouping->text(QAccessible::Value), QStringLiteral("学生"));
        // The first child has to be the list the box opens, so a screen reader can get from the
        // box to its choices.
        QCOMPARE(grouping->child(0)->object(), child<QComboBox>(window, "groupingCombo")->view());

        // Qt's own buttons, in Qt's Chinese, some with mnemonics on screen (是(&Y)).
        HistoryDialog dialog(QStringLiteral("张三"), {});
        dialog.show();
        QMessageBox question(QMessageBox::Question, QStringLiteral("考勤报表"), QStringLiteral("？"),
                             QMessageBox::Yes | QMessageBox::No);
        question.show();
        QStringList withMnemonics;
        for (QWidget *shown : std::initializer_list<QWidget *>{&dialog, &question}) {
            const QStringList dialogNames = namesOf(*shown);
            const auto buttons = shown->findChildren<QDialogButtonBox *>().value(0)->buttons();
            QVERIFY(!buttons.isEmpty());
            // Each button is looked up by its text without the mnemonic, so the names must be
            // present as well as free of marks. The buttons that show an ampersand are collected
            // to prove that there was something to remove.
            for (QAbstractButton *button : buttons) {
                if (button->text().contains(u'&'))
                    withMnemonics << button->text();
                QVERIFY2(dialogNames.contains(MnemonicText::without(button->text())),
                         qPrintable(button->text() + u'|' + dialogNames.join(u'|')));
            }
            for (const QString &name : dialogNames)
                QVERIFY2(!mnemonic.match(name).hasMatch(), qPrintable(name));
        }
        QVERIFY2(!withMnemonics.isEmpty(), "no button of Qt's shows a mnemonic: the test shows nothing");
    }
};

// Written out instead of QTEST_MAIN so that the platform can be chosen first.
int main(int argc, char *argv[])
{
    // Offscreen unless told (the keys' test runs on X as well, where a line edit's own
    // bindings take more keys).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is loaded in this constructor, so the variable has to be set before it.
    // A value from the environment is kept.
    QApplication app(argc, argv);
    ReportWindowTest test;
    // The return value is 0 when the tests pass and becomes the exit code that a test runner sees.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportwindow.moc"
