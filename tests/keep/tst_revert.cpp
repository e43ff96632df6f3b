#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>

#include <stdexcept>

namespace {

qint64 lastEntry(const TestDatabase &db)
{
    return db.scalar("SELECT max(id) FROM kq_history").toLongLong();
}

// The record's fields as stored, in the table's order of fields.
QStringList recordOf(const TestDatabase &db, qint64 key)
{
    const QVariantList keys = db.column(db.keyColumn());
    qsizetype at = -1;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i).toLongLong() == key)
            at = i;
    }
    if (at < 0)
        return {"(gone)"};
    QStringList values;
    for (const FieldDef &field : AttendanceTable::fields())
        values << db.column(field.name).at(at).toString();
    return values;
}

} // namespace

// revert ENTRY: each kind of change undone as a change of its own (kind revert, desks see
// it, the chain holds), and the refusals with their reasons, nothing written.
class RevertTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachKindIsUndone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("register") << "register";
        QTest::newRow("insert") << "insert";
        QTest::newRow("edit") << "edit";
        QTest::newRow("stamp") << "stamp";
        QTest::newRow("total") << "total";
        QTest::newRow("delete") << "delete";
    }
    void eachKindIsUndone()
    {
        QFETCH(QString, change);
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        table->followOthers();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), QLocale::c());
        AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(9, 30, 0, 250), QLocale::c());
        table->edit();
        table->setFieldValue(AttendanceTable::accumulated, QTime(1, 0));
        table->post();
        const qint64 key = db.column(db.keyColumn()).first().toLongLong();
        QStringList before = recordOf(db, key);
        if (change == "register") {
            AttendanceCommands::registerEntry(*table, "李四", "文秘", "赵老师");
        } else if (change == "insert") {
            table->insert();
            table->setFieldValue(AttendanceTable::name, QString("王五"));
            table->post();
        } else if (change == "edit") {
            table->edit();
            table->setFieldValue(AttendanceTable::teacher, QString("李老师"));
            table->post();
        } else if (change == "stamp") {
            AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(10, 0), QLocale::c());
        } else if (change == "total") {
            AttendanceCommands::totalTime(*table);
        } else {
            table->remove();
        }
        const qint64 entry = lastEntry(db);
        const qint64 rowsAfterChange = db.rowCount();

        const AdminRun run = admin({"revert", QString::number(entry)});
        QVERIFY2(run.exitCode == 0 && run.out.contains(QString("Reverted entry #%1").arg(entry)), qPrintable(run.out + run.err));
        QCOMPARE(db.scalar("SELECT action FROM kq_history WHERE id = ?", {entry + 1}).toString(), "revert");
        if (change == "register" || change == "insert") {
            QCOMPARE(db.rowCount(), rowsAfterChange - 1);
        } else {
            QCOMPARE(db.rowCount(), rowsAfterChange + (change == "delete" ? 1 : 0));
            QCOMPARE(recordOf(db, key), before); // the same key, the values before
        }
        // The desk that made the change sees the undo.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), db.rowCount(), 2000);
        const AdminRun history = admin({"history"});
        QVERIFY(history.out.contains(QString("%1  ").arg(entry + 1)));
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains("the chain intact"), qPrintable(check.out + check.err));

        // Once only.
        const AdminRun again = admin({"revert", QString::number(entry)});
        QCOMPARE(again.exitCode, 2);
        QVERIFY2(again.err.contains(QString("Entry #%1 was already reverted by entry #%2").arg(entry).arg(entry + 1)),
                 qPrintable(again.err));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown number") << "unknown" << 2 << "The history of kq has no entry #99";
        QTest::newRow("not a number") << "text" << 2 << "'abc' is not the number of an entry";
        QTest::newRow("changed since") << "changed" << 2
                                       << "Entry #2 cannot be reverted: the field '该次上课时间' of record 1 was changed "
                                          "since (it holds 11:00:00.000, the entry left 08:00:00.000)";
        QTest::newRow("record gone") << "gone" << 2 << "record 1 is no longer in the table";
        QTest::newRow("key taken again") << "taken" << 2 << "record 1 is in the table again";
        QTest::newRow("already reverted") << "already" << 2 << "Entry #3 was already reverted by entry #4";
        QTest::newRow("a restore") << "restore" << 2 << "records a restore";
    }
    void refusals()
    {
        QFETCH(QString, situation);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师"); // entry 1
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), QLocale::c()); // entry 2
        QString entry = situation == "unknown" ? "99" : situation == "text" ? "abc" : "2";
        if (situation == "changed") {
            AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(11, 0), QLocale::c());
        } else if (situation == "gone") {
            table->remove();
        } else if (situation == "taken") {
            table->remove(); // entry 3
            // Another program puts a record under the same key.
            if (TestDatabase::isPostgres())
                db.exec("INSERT INTO kq (id, \"姓名\") OVERRIDING SYSTEM VALUE VALUES (1, '赵六')");
            else
                db.exec("INSERT INTO kq (rowid, \"姓名\") VALUES (1, '赵六')");
            entry = "3";
        } else if (situation == "already") {
            table->remove(); // entry 3
            const AdminRun back = admin({"revert", "3"});
            QVERIFY2(back.exitCode == 0, qPrintable(back.err));
            entry = "3";
        } else if (situation == "restore") {
            table.reset();
            QTemporaryDir backups;
            QVERIFY(admin({"backup", "--to", backups.path()}).exitCode == 0);
            QDir dir(backups.path());
            const QString file = dir.filePath(dir.entryList({"kq-*.sqlite"}).first());
            QVERIFY(admin({"restore", file, "--replace"}).exitCode == 0);
            entry = QString::number(lastEntry(db));
        }
        const qint64 entries = lastEntry(db);
        const qint64 rows = db.rowCount();
        const AdminRun run = admin({"revert", entry});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(lastEntry(db), entries); // nothing written
        QCOMPARE(db.rowCount(), rows);
    }
};

QTEST_GUILESS_MAIN(RevertTest)
#include "tst_revert.moc"
