/*
 * Drives a database grid with simulated keys, clicks and scroll bar moves, and checks the grid,
 * its table and the stored rows against one another. A test builds its window or grid, acts
 * through the widget or the table, then compares the table's position and state, the model's cells
 * and row indicators, and the database. Two row numbers run through it: a view row counts within
 * the rows the model holds, a position counts within the whole table, so the tests on largeRows
 * convert with positionAt. A ModalBox is set up before the action that may open a dialog and is
 * asked afterwards what it saw.
 */
#include "DbGrid.h"
#include "DbGridModel.h"
#include "GridWindow.h"
#include "ModalBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

using namespace AttendanceTable;

namespace {

// The row is a view row, not a table position. The tests expect a triangle on the current row
// while browsing, "I" while editing, "*" on a row being inserted and an empty text on the other
// rows.
QString indicatorAt(DbGrid *grid, int row)
{
    return grid->model()->headerData(row, Qt::Vertical).toString();
}

// Item views take mouse input on their viewport, and visualRect() is in viewport coordinates, so
// the click is sent there and not to the grid itself. The cell has to be on screen.
void clickCell(DbGrid *grid, int row, int column)
{
    const QModelIndex index = grid->model()->index(row, column);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

// The open cell editor, if any.
QLineEdit *cellEditor(DbGrid *grid)
{
    // Only the current cell is looked at. Without an editor there, indexWidget() gives null and
    // the cast passes null on.
    return qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
}

// QTest sends keys to the widget it is given, whatever has the focus, so only the first character
// goes to the grid and the rest must be addressed to the editor. For "Wang" the grid gets "W" and
// the editor "ang".
void typeInto(DbGrid *grid, const QString &text)
{
    QTest::keyClicks(grid, text.left(1)); // the first key opens the editor
    QVERIFY(cellEditor(grid));
    QTest::keyClicks(cellEditor(grid), text.mid(1));
}

// More rows than the view holds at once: its window of rows has to move.
constexpr qint64 largeRows = 2 * DbGridModel::windowRows + 5000;

// The Table position of a view row.
qint64 positionAt(DbGrid *grid, int row)
{
    return grid->gridModel()->positionOf(row);
}

// The cursor is on the Table's current row, shows that row's name and indicator and is
// on screen; the view still holds no more than its window.
void verifyCursorOn(DbGrid *grid, Table *table, qint64 pos)
{
    QCOMPARE(table->currentPosition(), pos);
    const QModelIndex current = grid->currentIndex();
    QVERIFY(current.isValid());
    // The view row is mapped back to a position, because the two differ once the window of rows
    // has moved from the start of the table.
    QCOMPARE(positionAt(grid, current.row()), pos);
    // Names count from 1, so position 0 shows 学生1. This holds only while no row before pos has
    // been added or removed.
    QCOMPARE(current.siblingAtColumn(0).data().toString(), QStringLiteral("学生%1").arg(pos + 1));
    // The triangle stands for a row that is being browsed, so this helper fits only after a
    // pending edit or insert has been posted or abandoned.
    QCOMPARE(indicatorAt(grid, current.row()), QStringLiteral("\u25B6"));
    QVERIFY(grid->viewport()->rect().contains(grid->visualRect(current).center()));
    QVERIFY(grid->model()->rowCount() <= DbGridModel::windowRows);
}

} // namespace

// The grid over the attendance table: the cursor is the table's current row, what the
// lock lets through, editing in place, the row keys and the indicator.
class DbGridTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("kaoqin")); }

    void showsFieldsAndValues()
    {
        GridWindow w(2);
        // Written straight to the database behind the open table, which is why refresh() follows
        // before anything is compared. Rowid 1 is view row 0.
        w.db.exec(QStringLiteral("UPDATE kq SET \"日期\" = '2024-03-05', \"该次上课时间\" = '08:05:09.000' WHERE rowid = 1"));
        w.db.exec(QStringLiteral("UPDATE kq SET \"该次上课时间\" = 'garbage' WHERE rowid = 2"));
        w.table->refresh();
        // The expected texts depend on the locale, so it is fixed here: 2024-03-05 becomes
        // 3/5/2024 and 08:05:09.000 becomes 8:05:09 AM.
        w.grid->gridModel()->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QAbstractItemModel *model = w.grid->model();

        QCOMPARE(model->columnCount(), 9);
        for (int column = 0; column < 9; ++column)
            QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), fields()[column].name);
        QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("学生1"));
        QCOMPARE(model->data(model->index(0, 3)).toString(), QStringLiteral("3/5/2024"));
        QCOMPARE(model->data(model->index(0, 4)).toString(), QStringLiteral("8:05:09 AM"));
        QCOMPARE(model->data(model->index(0, 5)).toString(), QString());
        // Stored text that cannot be read as a time is shown as it is, neither blanked nor
        // replaced.
        QCOMPARE(model->data(model->index(1, 4)).toString(), QStringLiteral("garbage"));
        QCOMPARE(indicatorAt(w.grid, 0), QStringLiteral("\u25B6"));
        QCOMPARE(indicatorAt(w.grid, 1), QString());
    }

    void cursorIsTheCurrentRow()
    {
        GridWindow w(5);
        QCOMPARE(w.grid->currentIndex().row(), 0);
        // First the grid leads and the table must follow, by key and by mouse; from first() on,
        // the table leads and the grid must follow.
        QTest::keyClick(w.grid, Qt::Key_Down);
        QCOMPARE(w.table->currentPosition(), 1);
        clickCell(w.grid, 3, 2);
        QCOMPARE(w.table->currentPosition(), 3);
        QTest::keyClick(w.grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w.table->currentPosition(), 4);

        w.table->first();
        QCOMPARE(w.grid->currentIndex().row(), 0);
        w.table->moveTo(2);
        QCOMPARE(w.grid->currentIndex().row(), 2);
        QCOMPARE(indicatorAt(w.grid, 2), QStringLiteral("\u25B6"));
        // Row 4 was current after Ctrl+End, so its mark has to be gone once the table has moved
        // on.
        QCOMPARE(indicatorAt(w.grid, 4), QString());

        // A dragged column moves on screen only; the field order stays.
        w.grid->horizontalHeader()->moveSection(0, 3);
        // Header data goes by logical column, which moveSection() leaves alone: section 0 is still
        // the name although it is now drawn fourth.
        QCOMPARE(w.grid->model()->headerData(0, Qt::Horizontal).toString(), name);
        QCOMPARE(w.table->fields()[0].name, name);
    }

    void largeTableReachesItsEnd()
    {
        // Past 20,000 rows the table opens on a count estimated from the row ids, here
        // 100 too many; the grid counts once it has painted.
        GridWindow w(30'000, [](const TestDatabase &db) {
            db.exec(QStringLiteral("DELETE FROM kq WHERE rowid BETWEEN 100 AND 199"));
        });
        // A second grid on the same table that is never shown. It has to follow the count and the
        // cursor although only the other grid paints. Being declared after w, it is destroyed
        // while the table still exists.
        DbGrid unpainted;
        unpainted.setTable(w.table.get());
        QTRY_VERIFY(w.table->isCountExact());
        // 30,000 rows less the 100 deleted. All of them fit in one window here, so view rows and
        // positions are equal in this test.
        QCOMPARE(w.grid->model()->rowCount(), 29'900);
        // The view lays its scroll bar out on a later pass of the event loop.
        QTRY_VERIFY(w.grid->verticalScrollBar()->maximum() > 29'800);

        QTest::keyClick(w.grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w.table->currentPosition(), 29'899);
        // The 100 missing rows lie before it, so the row at position 29,899 carries the number
        // 30000.
        QCOMPARE(w.table->fieldValue(name).toString(), QStringLiteral("学生30000"));
        QCOMPARE(w.grid->currentIndex().row(), 29'899);
        QCOMPARE(unpainted.currentIndex().row(), 29'899);
    }

    // Ctrl+End before the count is in goes to the last row at once, on the last column, as
    // after the count; the count then moves it to its exact position, on the same cell.
    void endBeforeTheCount()
    {
        // Built by hand instead of with GridWindow, whose shown grid would paint and so start the
        // count.
        TestDatabase db;
        db.fillRows(30'000);
        db.exec(QStringLiteral("DELETE FROM kq WHERE rowid BETWEEN 100 AND 199"));
        std::unique_ptr<Table> table(AttendanceTable::create());
        table->open();
        DbGrid grid; // never painted: nothing starts the count but the test
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setTable(table.get());
        QVERIFY(!table->isCountExact());
        const int lastColumn = grid.model()->columnCount() - 1;

        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(!table->isCountExact());
        // The estimate of 30,000 rows puts the last row at 29,999, although only 29,900 exist.
        QCOMPARE(table->currentPosition(), 29'999);
        QCOMPARE(table->fieldValue(name).toString(), QStringLiteral("学生30000"));
        QCOMPARE(grid.currentIndex().row(), 29'999);
        QCOMPARE(grid.currentIndex().column(), lastColumn);
        // The rows near the end are numbered back from the last one, so the neighbour at 29,998
        // must already be the right row before the count.
        QCOMPARE(grid.model()->data(grid.model()->index(29'998, 0)).toString(), QStringLiteral("学生29999"));

        table->startCount();
        QTRY_VERIFY(table->isCountExact());
        // The count takes the 100 missing rows off: 29,999 becomes 29,899, while the record and
        // the column under the cursor stay the same.
        QCOMPARE(table->currentPosition(), 29'899);
        QCOMPARE(table->fieldValue(name).toString(), QStringLiteral("学生30000"));
        QCOMPARE(grid.model()->rowCount(), 29'900);
        QCOMPARE(grid.currentIndex().row(), 29'899);
        QCOMPARE(grid.currentIndex().column(), lastColumn);

        // Leaves the last cell and comes back, to show that Ctrl+End now goes by the exact count
        // and still picks the last column.
        QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(grid.currentIndex().row(), 29'899);
        QCOMPARE(grid.currentIndex().column(), lastColumn);
    }

    void largeTableMovesItsWindow_data()
    {
        QTest::addColumn<bool>("windowAtEnd"); // else at the start, as opened
        QTest::addColumn<qint64>("from");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<qint64>("rows"); // rows moved, besides pages
        QTest::addColumn<int>("pages");
        // The cursor starts on the edge of the window, so that a single step has to move it. The
        // first window ends at windowRows - 1 and the last begins at windowRows + 5000, so the two
        // share no row.
        const qint64 lastOfFirstWindow = DbGridModel::windowRows - 1;
        const qint64 firstOfLastWindow = largeRows - DbGridModel::windowRows;
        QTest::newRow("Ctrl+End") << false << qint64(0) << QKeySequence(Qt::CTRL | Qt::Key_End) << largeRows - 1 << 0;
        QTest::newRow("Ctrl+Home from the end")
            << true << largeRows - 1 << QKeySequence(Qt::CTRL | Qt::Key_Home) << -(largeRows - 1) << 0;
        QTest::newRow("Down past the window's last row")
            << false << lastOfFirstWindow << QKeySequence(Qt::Key_Down) << qint64(1) << 0;
        QTest::newRow("Up past the window's first row")
            << true << firstOfLastWindow << QKeySequence(Qt::Key_Up) << qint64(-1) << 0;
        QTest::newRow("Page Down twice past the window's end")
            << false << lastOfFirstWindow << QKeySequence(Qt::Key_PageDown, Qt::Key_PageDown) << qint64(0) << 2;
        QTest::newRow("Page Up past the window's start")
            << true << firstOfLastWindow << QKeySequence(Qt::Key_PageUp) << qint64(0) << -1;
        // End goes to the last column of the row first, so that Tab has to cross to the next row,
        // one position on.
        QTest::newRow("Tab from the last cell to the next row")
            << false << lastOfFirstWindow << QKeySequence(Qt::Key_End, Qt::Key_Tab) << qint64(1) << 0;
        // Qt reports Shift+Tab as Key_Backtab with Shift held. Home comes first, so that the step
        // back leaves the row.
        QTest::newRow("Shift+Tab from the first cell to the row before")
            << true << firstOfLastWindow << QKeySequence(QKeyCombination(Qt::Key_Home), Qt::SHIFT | Qt::Key_Backtab) << qint64(-1) << 0;
    }
    void largeTableMovesItsWindow()
    {
        QFETCH(bool, windowAtEnd);
        QFETCH(qint64, from);
        QFETCH(QKeySequence, keys);
        QFETCH(qint64, rows);
        QFETCH(int, pages);
        GridWindow w(largeRows);
        // Locked, so that the keys can only move the cursor; the last check confirms that the
        // table never left Browse.
        w.grid->setReadOnly(true);
        QTRY_VERIFY(w.table->isCountExact());
        QCOMPARE(w.grid->model()->rowCount(), DbGridModel::windowRows);
        // The model holds one window, yet the bar covers the whole table. Its maximum falls short
        // of the row count by the visible page, for which 100 rows leave ample room.
        QVERIFY(w.grid->verticalScrollBar()->maximum() > largeRows - 100);

        // Going to the last row first brings the window to the table's end, so that the move to
        // firstOfLastWindow lands on its top row.
        if (windowAtEnd)
            w.table->last();
        w.table->moveTo(from);
        verifyCursorOn(w.grid, w.table.get(), from);
        for (int i = 0; i < keys.count(); ++i)
            QTest::keySequence(w.grid, QKeySequence(keys[i]));
        // For two Page Downs from lastOfFirstWindow this gives windowRows - 1 + 2 * pageStep; for
        // Ctrl+Home, largeRows - 1 - (largeRows - 1) = 0. The page step is read from the bar
        // because it depends on the height of the view.
        verifyCursorOn(w.grid, w.table.get(), from + rows + pages * w.grid->verticalScrollBar()->pageStep());
        QCOMPARE(w.table->state(), Table::State::Browse);
    }

    // The scroll bar spans the whole table; scrolled away from the cursor, the keys act
    // from the cursor's row again.
    void scrollBarSpansALargeTable()
    {
        GridWindow w(largeRows);
        QTRY_VERIFY(w.table->isCountExact());
        QScrollBar *bar = w.grid->verticalScrollBar();
        // The bar's value is the position of the top row, so its maximum leaves exactly one page
        // below it: with a page of 10 it would be largeRows - 10.
        QCOMPARE(bar->maximum(), int(largeRows) - bar->pageStep());
        // Middle, end, then nearly the start, so the window has to move both forwards and
        // backwards.
        for (const int top : {int(largeRows / 2), bar->maximum(), 3}) {
            bar->setValue(top);
            // The point just inside the viewport's corner lies on the top visible row, whose
            // position must equal the bar's value.
            const QModelIndex shown = w.grid->indexAt(QPoint(1, 1));
            QCOMPARE(positionAt(w.grid, shown.row()), qint64(top));
            QCOMPARE(shown.siblingAtColumn(0).data().toString(), QStringLiteral("学生%1").arg(top + 1));
            QVERIFY(w.grid->model()->rowCount() <= DbGridModel::windowRows);
        }
        // Scrolling has left the cursor on position 0, so Down must go to 1 and bring the view
        // back to the top, not continue from the rows on screen.
        bar->setValue(bar->maximum());
        QTest::keyClick(w.grid, Qt::Key_Down);
        verifyCursorOn(w.grid, w.table.get(), 1);
        QCOMPARE(bar->value(), 0);
    }

    void largeTableTakesAndLosesRows()
    {
        GridWindow w(largeRows);
        QVERIFY(w.active);
        QTRY_VERIFY(w.table->isCountExact());
        QTest::keyClick(w.grid, Qt::Key_End, Qt::ControlModifier);
        // Ctrl+End leaves the cursor on the last column; Home brings it to the name, which the
        // typing below is meant to fill.
        QTest::keyClick(w.grid, Qt::Key_Home);
        QTest::keyClick(w.grid, Qt::Key_Down); // appends
        QCOMPARE(w.table->state(), Table::State::Insert);
        // The old last row is at largeRows - 1, so the appended one takes position largeRows.
        QCOMPARE(w.table->currentPosition(), largeRows);
        QCOMPARE(indicatorAt(w.grid, w.grid->currentIndex().row()), QStringLiteral("*"));
        typeInto(w.grid, QStringLiteral("Wang"));
        // Up in the editor takes the text into the row, posts the row and moves to the one before.
        QTest::keyClick(cellEditor(w.grid), Qt::Key_Up);
        verifyCursorOn(w.grid, w.table.get(), largeRows - 1);
        QCOMPARE(w.stored(name, largeRows).toString(), QStringLiteral("Wang"));

        // Deleting a row far from the start: the next one takes its place.
        w.table->moveTo(largeRows / 2);
        {
            // Set up before the key press, because the confirmation opens while that key is being
            // handled.
            ModalBox box;
            QTest::keyClick(w.grid, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(box.seen(), ModalBox::deleteConfirmation());
        }
        // The position stays and the row under it changes: position p showed number p + 1 and now
        // shows p + 2.
        QCOMPARE(w.table->currentPosition(), largeRows / 2);
        QCOMPARE(w.grid->currentIndex().siblingAtColumn(0).data().toString(),
                 QStringLiteral("学生%1").arg(largeRows / 2 + 2));
        // One row appended and one deleted bring the count back to largeRows.
        QCOMPARE(w.db.rowCount(), largeRows);

        // Insert before a row far from the start, abandoned by Escape.
        QTest::keyClick(w.grid, Qt::Key_Insert);
        QCOMPARE(w.table->state(), Table::State::Insert);
        // The blank row takes the current position and pushes the old row down; after Escape the
        // old row is back in that place.
        QCOMPARE(positionAt(w.grid, w.grid->currentIndex().row()), largeRows / 2);
        QCOMPARE(w.grid->currentIndex().siblingAtColumn(0).data().toString(), QString());
        QTest::keyClick(w.grid, Qt::Key_Escape);
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.grid->currentIndex().siblingAtColumn(0).data().toString(),
                 QStringLiteral("学生%1").arg(largeRows / 2 + 2));
        // Maximum plus page step is the number of rows the bar covers. It is retried because the
        // bar is laid out on a later pass of the event loop.
        QTRY_COMPARE(w.grid->verticalScrollBar()->maximum() + w.grid->verticalScrollBar()->pageStep(),
                     int(largeRows));
    }

    // Scrolling the window away from an open editor writes its text into the row first;
    // text the row refuses keeps the editor, and the view stays with it.
    void scrollingAwayFromAnEditor_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // An empty refusal means that the text is accepted and no box may appear.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("taken") << major << "Math" << "";
        QTest::newRow("refused") << classStart << "25:00" << "'25:00' is not a valid time.";
    }
    void scrollingAwayFromAnEditor()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        GridWindow w(largeRows);
        QVERIFY(w.active);
        QTRY_VERIFY(w.table->isCountExact());
        // Fixed, so that reading the typed time and the refusal do not depend on the machine's
        // locale.
        w.grid->gridModel()->setLocale(QLocale::c());
        clickCell(w.grid, 0, w.table->fieldIndex(field));
        typeInto(w.grid, typed);

        ModalBox box;
        // Far outside the first window, so row 0 with its editor would have to leave it. The value
        // comes back unchanged below only if the bar's maximum allows it, that is, if a page is at
        // most ten rows; a taller view would clamp it.
        w.grid->verticalScrollBar()->setValue(int(largeRows) - 10);
        QCOMPARE(box.seen(), refusal.isEmpty() ? QString() : ModalBox::errorBox(refusal));
        // Edit in both cases: accepted text is in the pending row but not yet posted, and refused
        // text leaves the row pending.
        QCOMPARE(w.table->state(), Table::State::Edit);
        if (refusal.isEmpty()) {
            QCOMPARE(w.table->fieldValue(field).toString(), typed);
            QVERIFY(!cellEditor(w.grid) || !w.grid->gridModel()->holds(0, 0));
            QCOMPARE(w.grid->verticalScrollBar()->value(), int(largeRows) - 10);
        } else {
            // The refused text never reached the row, so nothing counts as modified although the
            // state is Edit.
            QVERIFY(!w.table->isModified());
            QCOMPARE(cellEditor(w.grid)->text(), typed);
            QCOMPARE(w.grid->verticalScrollBar()->value(), 0);
        }
    }

    void lockedGridPassesNoChange_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        // The string is read as two key presses, A and then B.
        QTest::newRow("typing") << QKeySequence(QStringLiteral("A, B"));
        QTest::newRow("F2") << QKeySequence(Qt::Key_F2);
        QTest::newRow("Insert") << QKeySequence(Qt::Key_Insert);
        QTest::newRow("Ctrl+Delete") << QKeySequence(Qt::CTRL | Qt::Key_Delete);
        QTest::newRow("Down past the last row") << QKeySequence(Qt::Key_Down);
    }
    void lockedGridPassesNoChange()
    {
        QFETCH(QKeySequence, keys);
        GridWindow w(3);
        w.grid->setReadOnly(true);
        // On the last row, so that Down is the key that would append in an unlocked grid.
        w.table->last();

        // Waits for a dialog that must not come: an empty seen() below shows that Ctrl+Delete did
        // not even ask.
        ModalBox box;
        for (int i = 0; i < keys.count(); ++i)
            QTest::keySequence(w.grid, QKeySequence(keys[i]));
        QCOMPARE(box.seen(), QString());
        QVERIFY(!cellEditor(w.grid));
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.table->rowCount(), 3);
        QCOMPARE(w.db.rowCount(), 3);
        QCOMPARE(w.grid->currentIndex().row(), 2);
    }

    void escapeAbandonsThePendingRow_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("inserting");
        QTest::newRow("locked, editing") << true << false;
        QTest::newRow("locked, inserting") << true << true;
        QTest::newRow("unlocked, editing") << false << false;
        QTest::newRow("unlocked, inserting") << false << true;
    }
    void escapeAbandonsThePendingRow()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, inserting);
        GridWindow w(2);
        w.grid->setReadOnly(readOnly);
        // The change is started on the table and not by key, so a row can be pending under a
        // locked grid too. Escape has to abandon it there as well.
        if (inserting)
            w.table->insert();
        else
            w.table->edit();
        w.table->setFieldValue(name, QStringLiteral("改过"));
        QCOMPARE(indicatorAt(w.grid, 0), inserting ? QStringLiteral("*") : QStringLiteral("I"));

        QTest::keyClick(w.grid, Qt::Key_Escape);
        QCOMPARE(w.table->state(), Table::State::Browse);
        // An inserted row disappears and an edited one gets its old name back, so both cases end
        // with the same two rows.
        QCOMPARE(w.table->rowCount(), 2);
        QCOMPARE(w.grid->model()->data(w.grid->model()->index(0, 0)).toString(), QStringLiteral("学生1"));
        QCOMPARE(indicatorAt(w.grid, 0), QStringLiteral("\u25B6"));
    }

    void editPostsWhenTheCursorLeavesTheRow()
    {
        GridWindow w(3);
        typeInto(w.grid, QStringLiteral("Li"));
        QCOMPARE(w.table->state(), Table::State::Edit);
        QCOMPARE(indicatorAt(w.grid, 0), QStringLiteral("I"));

        QTest::keyClick(cellEditor(w.grid), Qt::Key_Tab); // to the next cell, still editing
        QCOMPARE(w.grid->currentIndex(), w.grid->model()->index(0, 1));
        QCOMPARE(w.table->state(), Table::State::Edit);
        // Tab has taken "Li" into the pending row only; the database keeps the old name until the
        // cursor leaves the row.
        QCOMPARE(w.stored(name, 0).toString(), QStringLiteral("学生1"));
        QVERIFY(cellEditor(w.grid));
        QTest::keyClicks(cellEditor(w.grid), QStringLiteral("Math"));

        // Leaving the row posts both fields together, and row 1 must not pick up any of the typed
        // text.
        QTest::keyClick(cellEditor(w.grid), Qt::Key_Down);
        QCOMPARE(w.table->currentPosition(), 1);
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.stored(name, 0).toString(), QStringLiteral("Li"));
        QCOMPARE(w.stored(major, 0).toString(), QStringLiteral("Math"));
        QCOMPARE(w.stored(name, 1).toString(), QStringLiteral("学生2"));
    }

    void unreadableTextKeepsTheEditor_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("leaveBy"); // 0: Tab, 1: click on another row, 2: focus elsewhere
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<QVariant>("value");
        // Each case has text that cannot be read, the message for it, a way of leaving the cell,
        // and a correction with the value it must give.
        QTest::newRow("time, Tab") << classStart << "25:00" << "'25:00' is not a valid time." << 0
                                   << "8:30" << QVariant(QTime(8, 30));
        QTest::newRow("time, click") << classEnd << "12:61" << "'12:61' is not a valid time." << 1
                                     << "12:01:02" << QVariant(QTime(12, 1, 2));
        QTest::newRow("date, focus elsewhere") << date << "2024-13-01" << "'2024-13-01' is not a valid date." << 2
                                               << "2024-12-01" << QVariant(QDate(2024, 12, 1));
    }
    void unreadableTextKeepsTheEditor()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, leaveBy);
        QFETCH(QString, corrected);
        QFETCH(QVariant, value);
        GridWindow w(3);
        QVERIFY(w.active);
        w.grid->gridModel()->setLocale(QLocale::c());
        const int column = w.table->fieldIndex(field);
        clickCell(w.grid, 1, column);
        typeInto(w.grid, typed);

        {
            ModalBox box(QMessageBox::Ok, 5000, 2); // one box per refused edit, not two
            switch (leaveBy) {
            case 0: QTest::keyClick(cellEditor(w.grid), Qt::Key_Tab); break;
            case 1: clickCell(w.grid, 2, 0); break;
            default: w.elsewhere->setFocus(); break;
            }
            QCOMPARE(box.seen(), ModalBox::errorBox(message));
        }
        // Whichever way the cell was left, the focus, the cursor and the typed text must be back
        // where they were, so that the text can be corrected.
        QCOMPARE(w.window.focusWidget(), cellEditor(w.grid));
        QCOMPARE(cellEditor(w.grid)->text(), typed);
        QCOMPARE(w.grid->currentIndex(), w.grid->model()->index(1, column));
        QCOMPARE(w.table->currentPosition(), 1);
        QVERIFY(!w.table->isModified());

        // The refused text is still in the editor; selecting it lets the correction replace it
        // instead of being added to it.
        cellEditor(w.grid)->selectAll();
        QTest::keyClicks(cellEditor(w.grid), corrected);
        // This time the text is accepted, so Up posts row 1 and moves to row 0.
        QTest::keyClick(cellEditor(w.grid), Qt::Key_Up);
        QCOMPARE(w.table->currentPosition(), 0);
        QCOMPARE(w.table->value(1, column), value);
        QCOMPARE(w.stored(field, 1).isNull(), false);
    }

    void newRowsByKey_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        // Insert on row 1 puts the new row at 1 and pushes the old one down; Down on row 2, the
        // last of three, adds the new one at 3.
        QTest::addColumn<int>("at");
        QTest::newRow("Insert before the current row") << 1 << int(Qt::Key_Insert) << 1;
        QTest::newRow("Down past the last row appends") << 2 << int(Qt::Key_Down) << 3;
    }
    void newRowsByKey()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, at);
        GridWindow w(3);
        QVERIFY(w.active);
        w.table->moveTo(from);

        QTest::keyClick(w.grid, Qt::Key(key));
        QCOMPARE(w.table->state(), Table::State::Insert);
        QCOMPARE(w.grid->model()->rowCount(), 4);
        QCOMPARE(w.grid->currentIndex().row(), at);
        QCOMPARE(indicatorAt(w.grid, at), QStringLiteral("*"));
        // Only the appended row is the last one, so only there could Down ask for another.
        if (at == 3) {
            QTest::keyClick(w.grid, Qt::Key_Down); // an untouched new last row is not appended to
            QCOMPARE(w.grid->model()->rowCount(), 4);
        }

        // Untouched, the row is abandoned when the focus goes elsewhere in the window.
        w.elsewhere->setFocus();
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.grid->model()->rowCount(), 3);
        QCOMPARE(w.db.rowCount(), 3);

        // Typed into, it stays and is written when the cursor leaves it.
        w.grid->setFocus();
        w.table->moveTo(from);
        QTest::keyClick(w.grid, Qt::Key(key));
        typeInto(w.grid, QStringLiteral("Wang"));
        w.elsewhere->setFocus();
        // Losing the focus does not post: the typed row stays pending, and the Up below writes it.
        QCOMPARE(w.table->state(), Table::State::Insert);
        w.grid->setFocus();
        QTest::keyClick(w.grid, Qt::Key_Up);
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.db.rowCount(), 4);
        QVERIFY(w.db.column(name).contains(QStringLiteral("Wang")));
    }

    void emptyTableTakesRowsByDown()
    {
        GridWindow w(0);
        // There is no row to move from, so Down appends the first one straight away, at row 0.
        QTest::keyClick(w.grid, Qt::Key_Down);
        QCOMPARE(w.table->state(), Table::State::Insert);
        QCOMPARE(w.grid->currentIndex(), w.grid->model()->index(0, 0));
        typeInto(w.grid, QStringLiteral("Zhou"));
        QTest::keyClick(cellEditor(w.grid), Qt::Key_Down); // posts the new row, then appends again
        // Exactly one row is stored: the second is still pending and not yet in the database.
        QCOMPARE(w.db.column(name), QVariantList{QStringLiteral("Zhou")});
        QCOMPARE(w.table->state(), Table::State::Insert);
        QCOMPARE(w.grid->currentIndex().row(), 1);
    }

    void tabOnTheLastCellAppends_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("editing");
        QTest::newRow("locked") << true << false;
        QTest::newRow("unlocked") << false << false;
        QTest::newRow("unlocked, from the cell editor") << false << true;
    }
    void tabOnTheLastCellAppends()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, editing);
        GridWindow w(2);
        w.grid->setReadOnly(readOnly);
        // Row 1 and column 8 are the last row and the last of the nine columns, where Tab has no
        // next cell to go to.
        clickCell(w.grid, 1, 8);
        if (editing)
            typeInto(w.grid, QStringLiteral("9:15"));
        // With an editor open the key has to go to the editor, not to the grid.
        QTest::keyClick(editing ? static_cast<QWidget *>(cellEditor(w.grid)) : w.grid, Qt::Key_Tab);

        QCOMPARE(w.grid->model()->rowCount(), readOnly ? 2 : 3);
        QCOMPARE(w.grid->currentIndex(), readOnly ? w.grid->model()->index(1, 8) : w.grid->model()->index(2, 0));
        QCOMPARE(w.table->state(), readOnly ? Table::State::Browse : Table::State::Insert);
        // Tab leaves the old row and so posts it: the status is stored only if something was typed
        // into it.
        QCOMPARE(w.stored(status, 1).isNull(), !editing);
        // Tab must not pass the focus on to the next widget, and the new row must not open an
        // editor, which would hold the focus itself.
        QCOMPARE(w.grid->hasFocus(), true);
    }

    void ctrlDeleteAsksFirst_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("OK") << int(QMessageBox::Ok) << QStringList{"学生1", "学生3"};
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringList{"学生1", "学生2", "学生3"};
    }
    void ctrlDeleteAsksFirst()
    {
        QFETCH(int, press);
        QFETCH(QStringList, left);
        GridWindow w(3);
        w.table->moveTo(1);

        // Braces are needed: with round brackets this line would declare a function with a
        // parameter called press.
        ModalBox box{QMessageBox::StandardButton(press)};
        QTest::keyClick(w.grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(box.seen(), ModalBox::deleteConfirmation());
        QStringList names;
        for (const QVariant &value : w.db.column(name))
            names << value.toString();
        QCOMPARE(names, left);
        QCOMPARE(w.grid->model()->rowCount(), left.size());
        // After the answer, deleted or not, the grid and the table must still agree on the current
        // row.
        QCOMPARE(w.grid->currentIndex().row(), w.table->currentPosition());
    }
};

QTEST_MAIN(DbGridTest)
#include "tst_dbgrid.moc"
