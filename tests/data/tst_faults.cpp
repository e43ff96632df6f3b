#include "AttendanceTable.h"
#include "ErrorOf.h"
#include "SmallDisk.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace AttendanceTable;

// The data set when the store fails under it: a full disk, a failed read after a write.
class FaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each register on a full disk fails with the store's words and adds nothing; the
    // first one after space is freed is stored, and the data set shows what is stored.
    void fullDiskRefusesRegisters()
    {
        SmallDisk disk(512 * 1024);
        if (!disk.available())
            QSKIP("needs root to mount a small tmpfs");
        TestDatabase db;
        const QString path = disk.path() + "/kq.sqlite";
        QVERIFY(QFile::copy(db.databasePath(), path));
        db.writeAlias("[kq]\ndriver=sqlite\ndatabase=" + path + "\n");
        auto table = openAttendanceTable();
        table->insertWithValues({{name, "before"}});

        disk.fill();
        for (int i = 0; i < 2; ++i) {
            const QString message = errorOf([&] { table->insertWithValues({{name, "full"}}); });
            QVERIFY2(message.startsWith("Table1: ") && message.contains("full"), qPrintable(message));
            QCOMPARE(table->state(), Table::State::Browse);
            QCOMPARE(table->rowCount(), 1);
            QCOMPARE(table->fieldValue(name).toString(), "before");
        }
        disk.release();
        table->insertWithValues({{name, "after"}});
        QCOMPARE(table->rowCount(), 2);
        auto reopened = openAttendanceTable();
        QCOMPARE(reopened->rowCount(), 2);
        QCOMPARE(reopened->value(0, 0), QVariant("before"));
        QCOMPARE(reopened->value(1, 0), QVariant("after"));
    }
};

QTEST_GUILESS_MAIN(FaultsTest)
#include "tst_faults.moc"
