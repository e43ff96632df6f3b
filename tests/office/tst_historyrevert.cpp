#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "HistoryDialog.h"
#include "HistoryLines.h"
#include "HistoryQuery.h"
#include "HistoryRevert.h"
#include "ModalBox.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

QList<HistoryLine> linesOf(const QString &name)
{
    AttendanceStore store;
    QStringList fields;
    for (const FieldDef &field : AttendanceTable::fields())
        fields << field.name;
    HistoryFilter filter;
    filter.name = name;
    QList<HistoryLine> lines;
    HistoryQuery(store.connection(), AttendanceTable::sqlTableName(), AttendanceTable::name)
        .forEach(filter, [&](const HistoryEntry &entry) { lines.append(HistoryLines::of(entry, fields)); });
    return lines;
}

} // namespace

// 撤销此修改 in the history dialog: enabled with a line selected, asks first, then undoes
// the line's entry as kaoqin-admin revert does; a refusal shows in a box with its reason.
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
            ModalBox no(QMessageBox::No);
            button->click();
            QVERIFY(no.seen().contains("Undo entry #2 (edit of record"));
        }
        QCOMPARE(reverted.count(), 0);
        QCOMPARE(db.column(AttendanceTable::teacher).first().toString(), "李老师");

        {
            ModalBox yes(QMessageBox::Yes, 5000, 2);
            button->click();
            QVERIFY2(yes.seen().contains("Reverted entry #2 (edit): record"), qPrintable(yes.seen()));
        }
        QCOMPARE(reverted.count(), 1);
        QCOMPARE(db.column(AttendanceTable::teacher).first().toString(), "王老师");

        {
            ModalBox again(QMessageBox::Yes, 5000, 2);
            button->click();
            QVERIFY2(again.seen().contains("Entry #2 was already reverted by entry #3"), qPrintable(again.seen()));
        }
        QCOMPARE(reverted.count(), 1);
    }
};

QTEST_MAIN(HistoryRevertTest)
#include "tst_historyrevert.moc"
