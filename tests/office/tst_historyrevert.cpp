/*
 * Walks one edit through the history dialog: select its line, decline the question, accept it,
 * then try a second time. The dialog does no database work for the undo itself but calls the
 * function given to setReverter, and the tests follow the result through its reverted signal, the
 * box it shows, the stored teacher and a fresh reading of the history. The steps build on each
 * other, so their order matters.
 */
#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "HistoryDialog.h"
#include "HistoryRevert.h"
#include "ChangeRows.h"
#include "ModalBox.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

// Opens a store for each call, so lines read after a revert include the entry it wrote.
QList<HistoryRow> linesOf(const QString &name)
{
    AttendanceStore store;
    return ChangeRows::read(store.connection(), name);
}

} // namespace

// 撤销此修改 in the history dialog: enabled with a line selected, asks first, then undoes
// the line's entry as kaoqin-admin revert does, whose line names the entry it undid; a
// refusal shows in a box with its reason.
class HistoryRevertTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void revertsTheSelectedEntryAfterAsking()
    {
        TestDatabase db;
        QCOMPARE(admin({"upgrade"}).exitCode, 0);
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        table->edit();
        table->setFieldValue(AttendanceTable::teacher, QString("李老师"));
        table->post(); // entry 2, the newest line

        HistoryDialog dialog("张三", linesOf("张三"));
        dialog.setReverter([](qint64 entry) {
            AttendanceStore store;
            return HistoryRevert(store.connection(), AttendanceTable::sqlTableName(), AttendanceTable::fields())
                .revert(entry)
                .done;
        });
        QSignalSpy reverted(&dialog, &HistoryDialog::reverted);
        dialog.show();
        QPushButton *button = dialog.revertButton();
        QCOMPARE(button->text(), "Revert this change");
        QVERIFY(!button->isEnabled());
        auto *view = dialog.findChild<QTableView *>();
        view->selectRow(0);
        QVERIFY(button->isEnabled());

        {
            // Set up before the click, because the click does not return until the modal question
            // has been answered.
            ModalBox no(QMessageBox::No);
            button->click();
            QVERIFY(no.seen().contains("Undo entry #2 (edit of record"));
        }
        QCOMPARE(reverted.count(), 0);
        QCOMPARE(db.column(AttendanceTable::teacher).first().toString(), "李老师");

        {
            // Two boxes follow a Yes, the question and then the outcome.
            ModalBox yes(QMessageBox::Yes, 5000, 2);
            button->click();
            QVERIFY2(yes.seen().contains("Reverted entry #2 (edit): record"), qPrintable(yes.seen()));
        }
        QCOMPARE(reverted.count(), 1);
        QCOMPARE(db.column(AttendanceTable::teacher).first().toString(), "王老师");
        // The undo's line names the entry it undid.
        QCOMPARE(linesOf("张三").first().kind, "reverts #2");

        {
            ModalBox again(QMessageBox::Yes, 5000, 2);
            button->click();
            QVERIFY2(again.seen().contains("Entry #2 was already reverted by entry #3"), qPrintable(again.seen()));
        }
        // Still 1: a refused revert does not emit the signal.
        QCOMPARE(reverted.count(), 1);
    }
};

QTEST_MAIN(HistoryRevertTest)
#include "tst_historyrevert.moc"
