#include "DbNavigator.h"
#include "GridWindow.h"
#include "ModalBox.h"

#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>

using namespace AttendanceTable;

namespace {

// Which of the ten buttons are enabled, "1" or "0" each, in their order.
QString enabledButtons(const DbNavigator *navigator)
{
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

// The navigator's ten buttons: their order and look, when each is enabled, what each
// does to the table, and the delete question.
class DbNavigatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("kaoqin")); }

    void tenButtonsInOrder()
    {
        DbNavigator navigator;
        const QStringList expected{
            "firstButton First record",   "priorButton Prior record", "nextButton Next record",
            "lastButton Last record",     "insertButton Insert record", "deleteButton Delete record",
            "editButton Edit record",     "postButton Post edit",     "cancelButton Cancel edit",
            "refreshButton Refresh data",
        };
        QStringList shown;
        for (int i = 0; i < navigator.layout()->count(); ++i) {
            auto *button = qobject_cast<QToolButton *>(navigator.layout()->itemAt(i)->widget());
            QVERIFY(button);
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            shown << button->objectName() + u' ' + button->toolTip();
        }
        QCOMPARE(shown, expected);
        QCOMPARE(enabledButtons(&navigator), QStringLiteral("0000000000"));
    }

    void enabledAsTheTableAllows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("enabled"); // first prior next last insert delete edit post cancel refresh
        QTest::newRow("empty") << 0 << "" << "0000101001";
        QTest::newRow("one row") << 1 << "" << "0000111001";
        QTest::newRow("first of three") << 3 << "" << "0011111001";
        QTest::newRow("middle") << 3 << "next" << "1111111001";
        QTest::newRow("last") << 3 << "last" << "1100111001";
        QTest::newRow("editing") << 3 << "edit" << "0011110111";
        QTest::newRow("inserting") << 3 << "insert" << "0011110111";
        QTest::newRow("appending") << 3 << "append" << "1100110111";
        QTest::newRow("closed") << 3 << "close" << "0000000000";
    }
    void enabledAsTheTableAllows()
    {
        QFETCH(int, rows);
        QFETCH(QString, action);
        QFETCH(QString, enabled);
        GridWindow w(rows);
        const QHash<QString, void (Table::*)()> actions{
            {"next", &Table::next},     {"last", &Table::last},     {"edit", &Table::edit},
            {"insert", &Table::insert}, {"append", &Table::append}, {"close", &Table::close},
        };
        if (!action.isEmpty())
            (w.table.get()->*actions.value(action))();
        QCOMPARE(enabledButtons(w.navigator), enabled);
    }

    void buttonsActOnTheTable()
    {
        GridWindow w(3);
        click(w.navigator, DbNavigator::Button::Last);
        QCOMPARE(w.table->currentPosition(), 2);
        QCOMPARE(w.grid->currentIndex().row(), 2);
        click(w.navigator, DbNavigator::Button::Prior);
        QCOMPARE(w.table->currentPosition(), 1);
        click(w.navigator, DbNavigator::Button::First);
        QCOMPARE(w.table->currentPosition(), 0);
        click(w.navigator, DbNavigator::Button::Next);
        QCOMPARE(w.table->currentPosition(), 1);

        click(w.navigator, DbNavigator::Button::Insert);
        QCOMPARE(w.table->state(), Table::State::Insert);
        click(w.navigator, DbNavigator::Button::Cancel);
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.table->rowCount(), 3);

        click(w.navigator, DbNavigator::Button::Edit);
        QCOMPARE(w.table->state(), Table::State::Edit);
        w.table->setFieldValue(name, QStringLiteral("Zhao"));
        click(w.navigator, DbNavigator::Button::Post);
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.stored(name, 1).toString(), QStringLiteral("Zhao"));

        w.db.exec(QStringLiteral("INSERT INTO kq (\"姓名\") VALUES ('Qian')"));
        click(w.navigator, DbNavigator::Button::Refresh);
        QCOMPARE(w.table->rowCount(), 4);
        QCOMPARE(w.grid->model()->rowCount(), 4);
        QCOMPARE(w.table->currentPosition(), 1);
    }

    void postTakesTheTextOfAnOpenCellEditor()
    {
        GridWindow w(2);
        QTest::keyClicks(w.grid, QStringLiteral("S"));
        auto *editor = qobject_cast<QLineEdit *>(w.grid->indexWidget(w.grid->currentIndex()));
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("un"));
        click(w.navigator, DbNavigator::Button::Post);
        QCOMPARE(w.table->state(), Table::State::Browse);
        QCOMPARE(w.stored(name, 0).toString(), QStringLiteral("Sun"));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<qint64>("left");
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
        QCOMPARE(w.db.rowCount(), left);
        QCOMPARE(w.grid->model()->rowCount(), int(left));
    }

    void failuresAreReported()
    {
        GridWindow w(2);
        w.table->edit();
        w.table->setFieldValue(0, QStringLiteral("x"));
        w.db.exec(QStringLiteral("DELETE FROM kq WHERE rowid = 1"));
        ModalBox box;
        click(w.navigator, DbNavigator::Button::Post);
        QCOMPARE(box.seen(), ModalBox::errorBox("Table1: The record was changed or deleted by another user since it "
                                                "was read; cancel and edit it again."));
        QCOMPARE(w.table->state(), Table::State::Edit);
    }
};

QTEST_MAIN(DbNavigatorTest)
#include "tst_dbnavigator.moc"
