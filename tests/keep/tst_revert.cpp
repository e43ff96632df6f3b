/*
 * Runs the revert command of the admin program as its own process against a new test database for
 * each case, and judges it by exit code, printed text and what the database then holds. A case
 * makes its changes through the attendance table or with plain SQL, takes the newest number in
 * kq_history as the entry to undo, and passes that number to admin(). A successful revert has to
 * show up as the next entry, naming the one it undid; a refusal has to leave the history and the
 * row count as they were. The last two tests turn to the history itself: a number altered
 * afterwards, and a history in the older form that upgrade converts.
 */
#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "HistoryChain.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QDir>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

namespace {

// Gives 0 while the history is empty, since max() is then null and a null converts to 0. Read it
// straight after the change of interest: a revert adds an entry of its own and moves the maximum
// on.
qint64 lastEntry(const TestDatabase &db)
{
    return db.scalar("SELECT max(id) FROM kq_history").toLongLong();
}

// The record's fields as stored, in the table's order of fields.
QStringList recordOf(const TestDatabase &db, qint64 key)
{
    // The key's position in its own column is used as the index into every other column, so this
    // relies on db.column() giving all columns in the same order of rows.
    const QVariantList keys = db.column(db.keyColumn());
    qsizetype at = -1;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i).toLongLong() == key)
            at = i;
    }
    // A missing record gives a one-element list instead of an error, so a comparison with the
    // earlier values fails and shows "(gone)".
    if (at < 0)
        return {"(gone)"};
    QStringList values;
    for (const FieldDef &field : AttendanceTable::fields())
        values << db.column(field.name).at(at).toString();
    return values;
}

// Statements one after the other on one connection of kaoqin's own.
void run(Connection &connection, const QStringList &statements)
{
    // One query on the given connection runs the whole list, so BEGIN, SET LOCAL and COMMIT passed
    // as separate statements act on the same transaction. The first failure throws and leaves the
    // rest of the list unrun.
    QSqlQuery query(connection.database());
    for (const QString &statement : statements) {
        if (!query.exec(statement))
            throw std::runtime_error(qPrintable(statement + ": " + query.lastError().text()));
    }
}

// The history as an earlier version made it, which kept no number of a reverted entry:
// its column gone, and (PostgreSQL) the function without it. Entries without a number hash
// alike in both, so the chain written here is the earlier version's.
void makeOldForm(Connection &connection)
{
    if (TestDatabase::isPostgres()) {
        // The function's present text is read from pg_proc, three snippets that mention the number
        // are cut out with nested replace() calls, and the function is created again from the
        // result. replace() changes nothing when a snippet isn't found, so these strings must
        // follow the wording of the function exactly.
        run(connection, {"ALTER TABLE kq_history DROP COLUMN reverts",
                         "DO $$DECLARE body text := (SELECT prosrc FROM pg_proc WHERE oid = 'kq_history_record()'::regprocedure); "
                         "BEGIN EXECUTE format('CREATE OR REPLACE FUNCTION kq_history_record() RETURNS trigger LANGUAGE plpgsql "
                         "SECURITY DEFINER SET search_path = public, pg_temp AS %L', replace(replace(replace(body, "
                         "', reverted::text', ''), ', hash, reverts)', ', hash)'), ', e.h, reverted', ', e.h')); END$$"});
        return;
    }
    // The triggers go first because SQLite refuses to drop a column that a trigger still uses.
    // They are not created again here.
    run(connection, {"DROP TRIGGER kq_history_insert", "DROP TRIGGER kq_history_update", "DROP TRIGGER kq_history_delete",
                     "DROP TRIGGER kq_history_unchanged", "ALTER TABLE kq_history DROP COLUMN reverts",
                     "ALTER TABLE kq_history_desk DROP COLUMN reverts"});
}

} // namespace

// revert ENTRY: each kind of change undone as a change of its own (kind revert, desks see
// it, the chain holds), and the refusals with their reasons, nothing written.
class RevertTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The value picks the branch in the test below. "delete" has no test of its own there but is
    // the final else, so a new kind added here without a branch would run as a delete.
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
        // Lets this open table notice changes made elsewhere. The revert happens in another
        // process, and the wait for the row count further down depends on it.
        table->followOthers();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), QLocale::c());
        // The 250 milliseconds make the comparison with the earlier values notice an undo that
        // loses the fraction of a second.
        AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(9, 30, 0, 250), QLocale::c());
        table->edit();
        // Starts the total at one hour, so undoing "total" has to bring back a real value and not
        // just an empty field.
        table->setFieldValue(AttendanceTable::accumulated, QTime(1, 0));
        table->post();
        // There is only one record at this point, so the first key is the one the later changes
        // act on, except for register and insert, which add a second record.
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
        // Must be read before the revert runs, as the checks below expect the revert to be exactly
        // entry + 1.
        const qint64 entry = lastEntry(db);
        const qint64 rowsAfterChange = db.rowCount();

        const AdminRun run = admin({"revert", QString::number(entry)});
        QVERIFY2(run.exitCode == 0 && run.out.contains(QString("Reverted entry #%1").arg(entry)), qPrintable(run.out + run.err));
        QCOMPARE(db.scalar("SELECT action FROM kq_history WHERE id = ?", {entry + 1}).toString(), "revert");
        QCOMPARE(db.scalar("SELECT reverts FROM kq_history WHERE id = ?", {entry + 1}).toLongLong(), entry);
        // Register and insert leave two rows and their undo leaves one. Delete leaves none and its
        // undo brings back one, while edit, stamp and total stay at one row throughout.
        if (change == "register" || change == "insert") {
            QCOMPARE(db.rowCount(), rowsAfterChange - 1);
        } else {
            QCOMPARE(db.rowCount(), rowsAfterChange + (change == "delete" ? 1 : 0));
            QCOMPARE(recordOf(db, key), before); // the same key, the values before
        }
        // The desk that made the change sees the undo.
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), db.rowCount(), 2000);
        const AdminRun history = admin({"history"});
        // The leading newline ties the first number to the start of a line, and the space after
        // the second keeps #1 from matching #12.
        QVERIFY2(history.out.contains(QRegularExpression(QString("\\n%1 .* reverts #%2 ").arg(entry + 1).arg(entry))),
                 qPrintable(history.out));
        // The reverted number is the last field of a CSV line, hence the comma before it and the
        // CRLF right after.
        QVERIFY2(admin({"history", "--format", "csv"}).out.contains(QString(",%1\r\n").arg(entry)), qPrintable(history.out));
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
        // Entry 2 stored 08:00 and a later stamp stored 11:00. Undoing entry 2 would wipe out the
        // later value, so the present value is compared with the one the entry left, and the
        // message names both.
        QTest::newRow("changed since") << "changed" << 2
                                       << "Entry #2 cannot be reverted: the field '该次上课时间' of record 1 was changed "
                                          "since (it holds 11:00:00.000, the entry left 08:00:00.000)";
        QTest::newRow("record gone") << "gone" << 2 << "record 1 is no longer in the table";
        // Undoing a delete means putting the record back under its old key, which is impossible
        // once another record holds that key.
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
        // Entry 2, the stamp of the start time, is the default target. The cases "unknown" and
        // "text" need no further preparation, as 99 lies beyond the few entries made here and
        // "abc" is no number.
        QString entry = situation == "unknown" ? "99" : situation == "text" ? "abc" : "2";
        if (situation == "changed") {
            AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(11, 0), QLocale::c());
        } else if (situation == "gone") {
            table->remove();
        } else if (situation == "taken") {
            // Frees key 1 for the insert below. PostgreSQL needs OVERRIDING SYSTEM VALUE to take a
            // given number for an identity column, while SQLite accepts the rowid directly.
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
            // The first revert has to succeed, or the second would not be refused for the reason
            // under test.
            QVERIFY2(back.exitCode == 0, qPrintable(back.err));
            entry = "3";
        } else if (situation == "restore") {
            table.reset();
            // The folder is deleted at the end of this branch, by which time the restore has
            // finished reading from it.
            QTemporaryDir backups;
            QVERIFY(admin({"backup", "--to", backups.path()}).exitCode == 0);
            QDir dir(backups.path());
            // The folder is new and the backup has just succeeded, so the first match is the file
            // wanted; first() must not be called on an empty list.
            const QString file = dir.filePath(dir.entryList({"kq-*.sqlite"}).first());
            QVERIFY(admin({"restore", file, "--replace"}).exitCode == 0);
            entry = QString::number(lastEntry(db));
        }
        // Taken after the preparation, so only what the refused revert itself might write would
        // show as a difference.
        const qint64 entries = lastEntry(db);
        const qint64 rows = db.rowCount();
        const AdminRun run = admin({"revert", entry});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(lastEntry(db), entries); // nothing written
        QCOMPARE(db.rowCount(), rows);
    }

    // Another program (the sqlite3 shell, a school's script) may store a time as kaoqin
    // reads it but does not write it; the record still holds what the entry left.
    void otherProgramsFormsAreUndone_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("stored");
        // kaoqin's own form is 08:00:00.000. Each row here is the same kind of time written
        // shorter, for example 08:00:00.5 for 08:00:00.500, so comparing it as plain text with
        // kaoqin's form would wrongly report a change since.
        QTest::newRow("edit, minutes only") << "edit" << "08:00";
        QTest::newRow("edit, no fraction") << "edit" << "08:00:00";
        QTest::newRow("edit, one digit of fraction") << "edit" << "08:00:00.5";
        QTest::newRow("insert, no fraction") << "insert" << "08:00:00";
    }
    void otherProgramsFormsAreUndone()
    {
        QFETCH(QString, change);
        QFETCH(QString, stored);
        TestDatabase db;
        upgrade();
        if (change == "insert") {
            db.exec("INSERT INTO kq (\"姓名\", \"该次上课时间\") VALUES ('张三', ?)", {stored});
        } else {
            // Two statements, so that the newest entry is the update alone. Its old value is null,
            // which is why the undo must leave the field null and the record in place.
            db.exec("INSERT INTO kq (\"姓名\") VALUES ('张三')");
            db.exec("UPDATE kq SET \"该次上课时间\" = ?", {stored});
        }
        const qint64 entry = lastEntry(db);
        const AdminRun run = admin({"revert", QString::number(entry)});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        if (change == "insert")
            QCOMPARE(db.rowCount(), 0);
        else
            QVERIFY(db.scalar("SELECT \"该次上课时间\" FROM kq").isNull());
        QCOMPARE(db.scalar("SELECT reverts FROM kq_history WHERE id = ?", {entry + 1}).toLongLong(), entry);
    }

    // The number a revert entry keeps is covered by its hash: changed afterwards, check finds it.
    void aChangedNumberIsFound()
    {
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师"); // entry 1
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), QLocale::c()); // entry 2
        table.reset();
        QVERIFY(admin({"revert", "2"}).exitCode == 0); // entry 3
        // Shows the chain is intact before the number is touched, so the failure below can only
        // come from the UPDATE.
        QCOMPARE(admin({"check"}).exitCode, 0);
        if (!TestDatabase::isPostgres())
            db.exec("DROP TRIGGER kq_history_unchanged"); // the owner of the file can
        // Entry 1 exists, so the new number looks plausible in itself and differs only from what
        // was hashed.
        db.exec("UPDATE kq_history SET reverts = 1 WHERE id = 3");
        const AdminRun check = admin({"check"});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.err.contains("entry #3"), qPrintable(check.err));
    }

    // A history from before the number was kept: check says what is missing and that
    // upgrade mends it, revert waits for the upgrade; upgrade keeps every row and entry,
    // the old chain verifies, and its revert entry still counts through its values.
    void upgradeKeepsAnOldHistory()
    {
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师"); // entry 1
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), QLocale::c()); // entry 2
        AttendanceCommands::registerEntry(*table, "李四", "文秘", "赵老师"); // entry 3
        table.reset();
        {
            // The inner block closes this connection before the admin program is run.
            const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
            // An earlier version's revert of entry 2: the kind, no number.
            if (TestDatabase::isPostgres())
                run(*connection, {"BEGIN", "SET LOCAL kaoqin.desk = E'revert\\tdesk-0\\twang'",
                                  "UPDATE kq SET \"该次上课时间\" = NULL WHERE id = 1", "COMMIT"});
            else
                run(*connection, {"BEGIN", "INSERT INTO kq_history_desk VALUES ('desk-0', 'wang', 'revert', NULL)",
                                  "UPDATE kq SET \"该次上课时间\" = NULL WHERE id = 1", "DELETE FROM kq_history_desk"});
            // On SQLite this still runs inside the open transaction, so the change, its entry and
            // the sealing are committed together. On PostgreSQL the list above has already
            // committed.
            HistoryChain(*connection, "kq").seal();
            if (!TestDatabase::isPostgres())
                run(*connection, {"COMMIT"});
            // Has to come last: the INSERT into kq_history_desk above gives four values, which
            // would no longer fit once the column is dropped.
            makeOldForm(*connection);
        }
        const QVariantList rows = db.column(AttendanceTable::name);
        AdminRun run = admin({"check"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("the table kq_history has no column reverts") && run.err.contains("kaoqin-admin upgrade puts it right"),
                 qPrintable(run.err));
        // Entry 3 has not been reverted and its record is unchanged, so the old form of the
        // history is the only ground for refusing. The same command succeeds after the upgrade.
        run = admin({"revert", "3"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("kaoqin-admin upgrade adds that"), qPrintable(run.err));
        QCOMPARE(lastEntry(db), 4);

        run = admin({"upgrade"});
        QVERIFY2(run.exitCode == 0 && run.out.contains("history: added"), qPrintable(run.out + run.err));
        // A second upgrade finds nothing to do, so running it again is harmless to the history.
        QVERIFY2(admin({"upgrade"}).out.contains("history: up to date"), qPrintable(admin({"upgrade"}).out));
        run = admin({"check"});
        QVERIFY2(run.exitCode == 0 && run.out.contains("4 entries, the chain intact"), qPrintable(run.out + run.err));
        QCOMPARE(db.column(AttendanceTable::name), rows);
        // The upgrade adds the column but does not fill in a number for the old revert entry,
        // whose hash was made without one.
        QVERIFY(db.scalar("SELECT reverts FROM kq_history WHERE id = 4").isNull());

        // Entry 4 carries no number, yet it is recognised: entry 2 took the start time from null
        // to 08:00, and entry 4 took it from 08:00 back to null.
        run = admin({"revert", "2"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("Entry #2 was already reverted by entry #4"), qPrintable(run.err));
        // The new entry 5 does carry its number, and the check after it covers a chain made of old
        // entries without a number and a new one with it.
        run = admin({"revert", "3"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QCOMPARE(db.scalar("SELECT reverts FROM kq_history WHERE id = 5").toLongLong(), 3);
        run = admin({"check"});
        QVERIFY2(run.exitCode == 0 && run.out.contains("5 entries, the chain intact"), qPrintable(run.out + run.err));
    }
};

// Runs without a GUI application, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RevertTest)
#include "tst_revert.moc"
