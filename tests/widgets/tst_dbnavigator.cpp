/*
 * Clicks the buttons of a DbNavigator inside a GridWindow and compares what then holds in the
 * table, the grid and the database. Test cases build a new GridWindow, so an edit or deletion in
 * one does not reach the next. The usual path is to bring the table into a state, click, and
 * compare position, row count and state. Where a message box can open, a ModalBox is created
 * before the click, because it answers the box and its seen() then tells what was shown.
 */
#include "DbNavigator.h"
#include "GridWindow.h"
#include "ModalBox.h"

#include <QAccessible>
#include <QTest>
#include <QToolButton>

using namespace AttendanceTable;

namespace {

// Which of the ten buttons are enabled, "1" or "0" each, in their order.
QString enabledButtons(const DbNavigator *navigator)
{
    // The position in the mask is the Button value, so the enumerators must run from 0 to
    // buttonCount - 1 in the order the expected masks use.
    QString mask;
    for (int i = 0; i < DbNavigator::buttonCount; ++i)
        mask += navigator->button(DbNavigator::Button(i))->isEnabled() ? u'1' : u'0';
    return mask;
}

void click(DbNavigator *navigator, DbNavigator::Button which)
{
    QTest::mouseClick(navigator->button(which), Qt::LeftButton);
}

} // namespace

// The navigator's ten buttons: their names and places, when each is enabled, what each
// does to the table, and the delete question.
class DbNavigatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("kaoqin")); }

    void enabledAsTheTableAllows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("enabled"); // first prior next last insert delete edit post cancel refresh
        // Positions count from 0, so "0000101001" means that insert (4), edit (6) and refresh (9)
        // are enabled. Delete (5) needs a row and stays off here, while edit does not.
        QTest::newRow("empty") << 0 << "" << "0000101001";
        QTest::newRow("one row") << 1 << "" << "0000111001";
        QTest::newRow("first of three") << 3 << "" << "0011111001";
        QTest::newRow("middle") << 3 << "next" << "1111111001";
        QTest::newRow("last") << 3 << "last" << "1100111001";
        // An open edit turns edit (6) off and post (7) and cancel (8) on. The moves still follow
        // the position: the first row keeps next and last, as it does in browse state.
        QTest::newRow("editing") << 3 << "edit" << "0011110111";
        QTest::newRow("inserting") << 3 << "insert" << "0011110111";
        // Unlike insert, which here keeps the place of the first row, append goes to the end, so
        // first and prior are enabled and next and last are not.
        QTest::newRow("appending") << 3 << "append" << "1100110111";
        QTest::newRow("closed") << 3 << "close" << "0000000000";
    }
    void enabledAsTheTableAllows()
    {
        QFETCH(int, rows);
        QFETCH(QString, action);
        QFETCH(QString, enabled);
        GridWindow w(rows);
        // A name missing here would give a null member pointer below, so an action used in the
        // data needs an entry. An empty action leaves the table as it was opened.
        const QHash<QString, void (Table::*)()> actions{
            {"next", &Table::next},     {"last", &Table::last},     {"edit", &Table::edit},
            {"insert", &Table::insert}, {"append", &Table::append}, {"close", &Table::close},
        };
        if (!action.isEmpty())
            (w.table.get()->*actions.value(action))();
        QCOMPARE(enabledButtons(w.navigator), enabled);
    }

    // Each of the ten buttons, found by the name a screen reader gives it, sits in its place
    // from the left, shows that name as its tooltip, takes no focus, and does what it says.
    void buttonsByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("before"); // on a table of three rows, the second current
        QTest::addColumn<QString>("after");  // current row (from 0), rows, state

        QTest::newRow("first") << "First record" << 0 << "" << "0 of 3, browse";
        QTest::newRow("prior") << "Prior record" << 1 << "" << "0 of 3, browse";
        QTest::newRow("next") << "Next record" << 2 << "" << "2 of 3, browse";
        // Starts from the first row so that the result differs from that of Next, which would stop
        // at 1.
        QTest::newRow("last") << "Last record" << 3 << "first" << "2 of 3, browse";
        // The new row takes position 1 and counts at once, before it is posted, hence 4 rows.
        QTest::newRow("insert") << "Insert record" << 4 << "" << "1 of 4, insert";
        // The row after the deleted one moves up into position 1.
        QTest::newRow("delete") << "Delete record" << 5 << "" << "1 of 2, browse";
        QTest::newRow("edit") << "Edit record" << 6 << "" << "1 of 3, edit";
        QTest::newRow("post") << "Post edit" << 7 << "edit" << "1 of 3, browse, Zhao stored";
        QTest::newRow("cancel") << "Cancel edit" << 8 << "insert" << "1 of 3, browse";
        // The extra row is written straight to the database, so the count reaches 4 only if the
        // click reads the data again. The current row stays at 1.
        QTest::newRow("refresh") << "Refresh data" << 9 << "stored elsewhere" << "1 of 4, browse";
    }
    void buttonsByName()
    {
        // This local hides AttendanceTable::name, which is why the field is written with its
        // namespace in this function.
        QFETCH(QString, name);
        QFETCH(int, place);
        QFETCH(QString, before);
        QFETCH(QString, after);

        GridWindow w(3);
        w.table->next();
        if (before == u"first") {
            w.table->first();
        } else if (before == u"edit") {
            w.table->edit();
            w.table->setFieldValue(AttendanceTable::name, QStringLiteral("Zhao"));
        } else if (before == u"insert") {
            w.table->insert();
        } else if (before == u"stored elsewhere") {
            w.db.exec(QStringLiteral("INSERT INTO kq (\"姓名\") VALUES ('Qian')"));
        }

        QList<QToolButton *> buttons = w.navigator->findChildren<QToolButton *>();
        // findChildren does not promise the order on screen, so the buttons are sorted by their
        // left edge before place is used as an index.
        std::sort(buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
        QCOMPARE(buttons.size(), DbNavigator::buttonCount);
        QToolButton *button = buttons.at(place);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(button->toolTip(), name);
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);

        // The default answer accepts the delete question, as the expected "1 of 2" shows.
        ModalBox box;
        QTest::mouseClick(button, Qt::LeftButton);
        if (name == u"Delete record")
            QCOMPARE(box.seen(), ModalBox::deleteConfirmation());
        static const QHash<Table::State, QString> states{
            {Table::State::Browse, "browse"}, {Table::State::Edit, "edit"}, {Table::State::Insert, "insert"}};
        QString shown = QStringLiteral("%1 of %2, %3")
                            .arg(w.table->currentPosition())
                            .arg(w.grid->model()->rowCount())
                            .arg(states.value(w.table->state(), QStringLiteral("closed")));
        // Read from the database rather than from the table, so the suffix proves that Post wrote
        // the value. It appears in the Post case alone, where "Zhao" was set on row 1 beforehand.
        if (w.stored(AttendanceTable::name, 1) == QVariant(QStringLiteral("Zhao")))
            shown += QStringLiteral(", Zhao stored");
        QCOMPARE(shown, after);
        // The grid's selection has to follow the table's position, whichever of them the button
        // moved.
        QCOMPARE(w.grid->currentIndex().row(), int(w.table->currentPosition()));
    }

    void postTakesTheTextOfAnOpenCellEditor()
    {
        GridWindow w(2);
        // The first key opens the cell editor and is also its first character; "un" then completes
        // "Sun".
        QTest::keyClicks(w.grid, QStringLiteral("S"));
        auto *editor = qobject_cast<QLineEdit *>(w.grid->indexWidget(w.grid->currentIndex()));
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("un"));
        // The text is still only in the editor at this point. The buttons take no focus, so the
        // click does not close the editor by a focus change and Post has to collect the text
        // itself.
        click(w.navigator, DbNavigator::Button::Post);
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.stored(name, 0).toString(), QStringLiteral("Sun"));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<qint64>("left");
        // The value types must match the columns exactly, hence the casts to int and qint64. Of
        // two rows, OK leaves one and Cancel both.
        QTest::newRow("OK") << int(QMessageBox::Ok) << qint64(1);
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << qint64(2);
    }
    void deleteAsksFirst()
    {
        QFETCH(int, press);
        QFETCH(qint64, left);
        GridWindow w(2);
        ModalBox box{QMessageBox::StandardButton(press)};
        click(w.navigator, DbNavigator::Button::Delete);
        QCOMPARE(box.seen(), ModalBox::deleteConfirmation());
        // Database and grid are counted separately, so a row removed from only one of them fails
        // the test.
        QCOMPARE(w.db.rowCount(), left);
        QCOMPARE(w.grid->model()->rowCount(), int(left));
    }

    void failuresAreReported()
    {
        GridWindow w(2);
        w.table->edit();
        w.table->setFieldValue(0, QStringLiteral("x"));
        // Removes the edited row behind the table's back, so the post finds no record to update.
        w.db.exec(QStringLiteral("DELETE FROM kq WHERE rowid = 1"));
        ModalBox box;
        click(w.navigator, DbNavigator::Button::Post);
        QCOMPARE(box.seen(), ModalBox::errorBox("Table1: The record was changed or deleted by another user since it "
                                                "was read; cancel and edit it again."));
        // A failed post leaves the edit open, which lets the user cancel it as the message says.
        QCOMPARE(w.table->state(), Table::State::Edit);
    }
};

QTEST_MAIN(DbNavigatorTest)
#include "tst_dbnavigator.moc"
