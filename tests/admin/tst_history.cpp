#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "DeskIdentity.h"
#include "ErrorOf.h"
#include "HistorySchema.h"
#include "ParadoxFixture.h"
#include "SqliteEngine.h"
#include "SqliteStableKey.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// Handed to every stampTime call, so that the outcome does not depend on the locale of the machine
// running the tests.
const QLocale chinese(QLocale::Chinese, QLocale::China);

// The history table's entries, oldest first: action, host, row key, before, after.
struct Entry
{
    QString action;
    QString host;
    QString user;
    QString role;
    // The key of the changed row in kq: its rowid on SQLite, its id column on PostgreSQL.
    qint64 key = 0;
    // Empty when the column is NULL, as before is for a new row and after is for a removed one.
    // For an edit it holds only the changed fields.
    QJsonObject before;
    QJsonObject after;
};

// Reads the history one number at a time, in rising order, with one query for each column. Numbers
// may have gaps, so the count says when to stop, not the last number: with 3 entries the loop
// tries at most 1 to 102 and ends as soon as it has found three. Entries behind a wider gap would
// be left out of the list.
QList<Entry> entries(const TestDatabase &db)
{
    // PostgreSQL keeps before and after as jsonb, which is cast so that both servers hand back
    // JSON text.
    const QString text = TestDatabase::isPostgres() ? QStringLiteral("::text") : QString();
    const qint64 count = db.scalar("SELECT count(*) FROM kq_history").toLongLong();
    QList<Entry> list;
    for (qint64 id = 1, found = 0; found < count && id < count + 100; ++id) {
        const QString where = QStringLiteral(" FROM kq_history WHERE id = %1").arg(id);
        // A missing number is passed over without counting it as found, so the loop goes on to the
        // entries after the gap.
        if (db.scalar("SELECT count(*)" + where).toLongLong() == 0)
            continue;
        ++found;
        Entry entry;
        entry.action = db.scalar("SELECT action" + where).toString();
        entry.host = db.scalar("SELECT host" + where).toString();
        entry.user = db.scalar("SELECT os_user" + where).toString();
        entry.role = db.scalar("SELECT db_role" + where).toString();
        entry.key = db.scalar("SELECT row_key" + where).toLongLong();
        // NULL arrives as an empty text, which is no JSON document, so object() gives an empty
        // object. Tests can therefore ask isEmpty() without telling NULL apart.
        entry.before = QJsonDocument::fromJson(db.scalar("SELECT before" + text + where).toString().toUtf8()).object();
        entry.after = QJsonDocument::fromJson(db.scalar("SELECT after" + text + where).toString().toUtf8()).object();
        list.append(entry);
    }
    return list;
}

// The store refuses one name, as a full disk or a lost connection would refuse a write.
// A Paradox table of the nine fields in the test's folder, one record per name.
QString paradoxTable(const TestDatabase &db, const QString &file, const QStringList &names)
{
    const QString path = db.folder() + "/" + file;
    ParadoxFixture table(path, ParadoxFixture::attendanceFields());
    // The records differ in the name only. Their start of class has half a second, 08:00:00.500,
    // which is why tests compare the recorded time with startsWith("08:00:00").
    for (const QString &name : names)
        table.append({name, QStringLiteral("会计"), QStringLiteral("王老师"), QDate(2024, 3, 4), QTime(8, 0, 0, 500)});
    return path;
}

// Makes the database itself fail a write of this name, so that the error comes in the middle of
// kaoqin's transaction. The name is pasted into the SQL and must not hold a single quote. The
// triggers have fixed names, so a database can take this call once only.
void refuseName(const TestDatabase &db, const QString &name)
{
    // One PostgreSQL trigger covers both events; it fires before the row is written, so
    // AttendanceTable's change never reaches the history's trigger for that row.
    if (TestDatabase::isPostgres()) {
        db.exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'refused'; END$$");
        db.exec(QString("CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON kq FOR EACH ROW "
                        "WHEN (NEW.\"姓名\" = '%1') EXECUTE FUNCTION refuse()").arg(name));
    } else {
        // A SQLite trigger is for one event only, so each event gets its own, with the event in
        // its name. ABORT undoes the statement and leaves the surrounding transaction to the
        // caller.
        for (const QString event : {"INSERT", "UPDATE"})
            db.exec(QString("CREATE TRIGGER refuse_%1 BEFORE %1 ON kq WHEN new.\"姓名\" = '%2' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(event, name));
    }
}

} // namespace

// The history of kq: what each kind of change records, that a change and its entry are
// committed together, other programs' writes, and what check finds in a history that was
// tampered with. Runs on SQLite and, with KAOQIN_TEST_DRIVER=postgresql, on PostgreSQL.
class HistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Makes seven changes, each by another route or of another kind, and expects seven entries in
    // the same order. The indexes used below follow from it: 0 register, 1 edit, 2 and 3 the
    // stamps, 4 total, 5 insert, 6 delete.
    void everyKindOfChangeIsRecordedWithDeskAndValues()
    {
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        table->edit(); // the unlocked grid
        // Both fields are set before one post(), so they make a single edit entry, not one for
        // each field.
        table->setFieldValue(AttendanceTable::teacher, "李老师");
        table->setFieldValue(AttendanceTable::accumulated, QTime(0, 0));
        table->post();
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), chinese);
        AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(9, 30), chinese);
        AttendanceCommands::totalTime(*table);
        table->insert();
        table->setFieldValue(AttendanceTable::name, "李四");
        table->post();
        // Removes the record just posted, 李四, which is still the current one. Entries 5 and 6 must
        // therefore carry the same row key.
        table->remove();

        const QList<Entry> list = entries(db);
        QStringList actions;
        for (const Entry &entry : list)
            actions << entry.action;
        QCOMPARE(actions, (QStringList{"register", "edit", "stamp", "stamp", "total", "insert", "delete"}));
        // The changes were made in this process, so its own identity is what each entry must name.
        const DeskIdentity &desk = DeskIdentity::ofThisProcess();
        for (const Entry &entry : list) {
            QCOMPARE(entry.host, desk.host);
            QCOMPARE(entry.user, desk.osUser);
            // SQLite has no roles, so the column reads as an empty text there; on PostgreSQL the
            // tests connect as postgres.
            QCOMPARE(entry.role, TestDatabase::isPostgres() ? QString("postgres") : QString());
        }
        QCOMPARE(list.at(0).after.value(AttendanceTable::name).toString(), "张三");
        QVERIFY(list.at(0).before.isEmpty());
        // Only what changed, before and after.
        QCOMPARE(list.at(2).before.keys(), QStringList{AttendanceTable::classStart});
        // The field was empty before the stamp. It is still named in before, with a JSON null, so
        // that the entry shows what was overwritten.
        QVERIFY(list.at(2).before.value(AttendanceTable::classStart).isNull());
        QVERIFY(list.at(2).after.value(AttendanceTable::classStart).toString().startsWith("08:00:00"));
        // totalTime changes two fields in one entry. One is the length of the class: from 08:00 to
        // 09:30 is 01:30:00.
        QCOMPARE(list.at(4).after.keys().size(), 2);
        QVERIFY(list.at(4).after.value(AttendanceTable::classLength).toString().startsWith("01:30:00"));
        QCOMPARE(list.at(1).before.value(AttendanceTable::teacher).toString(), "王老师");
        QCOMPARE(list.at(1).after.value(AttendanceTable::teacher).toString(), "李老师");
        // A removed row keeps every field in its entry.
        QCOMPARE(list.at(6).before.value(AttendanceTable::name).toString(), "李四");
        // Fields that were never filled in are counted too: they stand in the entry as nulls, so
        // the removed row can be read from it completely.
        QCOMPARE(list.at(6).before.size(), AttendanceTable::fields().size());
        QCOMPARE(list.at(6).key, list.at(5).key);
        QVERIFY(list.at(6).after.isEmpty());

        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains("7 entries, the chain intact"), qPrintable(check.out + check.err));
        // kaoqin's own writes must leave no entry waiting for its hash.
        QVERIFY2(!check.out.contains("not sealed"), qPrintable(check.out));
    }

    // Fails an insert and then an update by the database's refusal. Only the one good registration
    // may remain, both in kq and in its history.
    void aFailedChangeLeavesNoEntry()
    {
        TestDatabase db;
        upgrade();
        refuseName(db, "拒绝");
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        QVERIFY(!errorOf([&] { AttendanceCommands::registerEntry(*table, "拒绝", "会计", "王老师"); }).isEmpty());
        // The refused record is still being edited after the error. It has to be given up before
        // first() can move to the stored record, which is then edited for the second refusal.
        table->cancel();
        table->first();
        table->edit();
        table->setFieldValue(AttendanceTable::name, "拒绝");
        QVERIFY(!errorOf([&] { table->post(); }).isEmpty());
        table->cancel();

        // One row and one entry, both from 张三. A second entry here would mean that an entry was
        // committed without its change.
        QCOMPARE(db.rowCount(), 1);
        QCOMPARE(entries(db).size(), 1);
        // A failed write must take its row in kq_history_desk with it. The table is looked at on
        // SQLite only.
        if (!TestDatabase::isPostgres())
            QCOMPARE(db.scalar("SELECT count(*) FROM kq_history_desk").toInt(), 0);
        // The next change goes on as before, and its desk is its own.
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), chinese);
        QCOMPARE(entries(db).last().action, "stamp");
        QCOMPARE(admin({"check"}).exitCode, 0);
    }

    // Runs good and failing imports in turn, into an empty table and into rows, and counts the
    // entries after each. A failing file has a good record before the refused one, so a half-kept
    // import would show as an extra entry.
    void anImportIsRecordedWholeOrNotAtAll()
    {
        TestDatabase db;
        upgrade();
        refuseName(db, "拒绝");
        const auto paradox = [&](const QString &file, const QStringList &names) { return paradoxTable(db, file, names); };
        // Into the empty table (on PostgreSQL with its entries hashed on the desk), a failed
        // import leaves no entry and the trigger as it was.
        QCOMPARE(admin({"import-paradox", paradox("bad-first.db", {"学生0", "拒绝"})}).exitCode, 1);
        QCOMPARE(entries(db).size(), 0);
        QCOMPARE(admin({"import-paradox", paradox("good.db", {"学生1", "学生2"})}).exitCode, 0);
        // 学生3 is written before 拒绝 is refused, and is undone with it: the list below still has the
        // two entries of good.db, and the chain goes on from the second.
        const AdminRun failed = admin({"import-paradox", paradox("bad.db", {"学生3", "拒绝"}), "--append"});
        QCOMPARE(failed.exitCode, 1);

        const QList<Entry> list = entries(db);
        QCOMPARE(list.size(), 2);
        for (const Entry &entry : list) {
            QCOMPARE(entry.action, "import");
            QCOMPARE(entry.host, DeskIdentity::ofThisProcess().host);
        }
        QCOMPARE(list.at(1).after.value(AttendanceTable::name).toString(), "学生2");
        QVERIFY(list.at(1).after.value(AttendanceTable::classStart).toString().startsWith("08:00:00"));
        QCOMPARE(admin({"check"}).exitCode, 0);
        // Each row is recorded again as it is written, after an import and after a failed one.
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('学生4')");
        // Two imported entries and this one. Had the import left the insert trigger off, the row
        // would be in kq without an entry.
        QCOMPARE(entries(db).size(), 3);
        QCOMPARE(entries(db).last().action, "insert");
        // An import after another program's entry, not sealed yet, chains on from it.
        QCOMPARE(admin({"import-paradox", paradox("more.db", {"学生5", "学生6"}), "--append"}).exitCode, 0);
        // Three entries before, two more from this file. On SQLite the entry of 学生4 had no hash
        // yet, so the import has to seal it first for its own entries to follow on.
        QCOMPARE(entries(db).size(), 5);
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains("5 entries, the chain intact") && !check.out.contains("not sealed"),
                 qPrintable(check.out + check.err));
    }

    // An import writes each row's entry as it writes the row; the entry is the one the
    // insert trigger writes for the same row, whatever the values hold. On PostgreSQL the
    // owner's import into an empty table hashes its entries on the desk: their texts must
    // be the server's to the byte, or check finds the chain broken.
    void anImportRecordsWhatTheTriggerRecords()
    {
        TestDatabase db;
        upgrade();
        // Each name tries another rule of JSON text: a quote and a backslash, a newline and a tab,
        // control characters with and without a short escape, an empty text, digits that must stay
        // a string, and letters outside ASCII. The count of six is built into the numbers below: 7
        // and 14 entries, a.id <= 6 and a.id + 7.
        const QStringList names{"王\"五\\", "行\n二\t三", QStringLiteral("\u0001\u001f\b\f\r"), "", "123", "ü拼音"};
        const QString path = db.folder() + "/tricky.db";
        {
            ParadoxFixture table(path, ParadoxFixture::attendanceFields());
            for (qsizetype i = 0; i < names.size(); ++i) {
                // Whole seconds, and fractions the server prints without their trailing zeros.
                const QTime start(8, 0, 5, int(i * 250 % 1000));
                // Each record lies 400 years before the last: 2024, 1624, 1224, 824, 424 and 24.
                // Years with fewer than four digits are thus covered, beside missing values and
                // the last millisecond of a day.
                table.append({names.at(i), QStringLiteral("会计"), QVariant(), QDate(2024, 3, 4).addYears(int(-i * 400)), start,
                              QVariant(), QVariant(), QTime(23, 59, 59, 999), QTime(0, 0)});
            }
        }
        // The log of this category goes to the error output, where the words "hashed here" tell
        // which way the entries were written. Without it the test could pass with the faster way
        // never taken.
        const AdminRun imported = adminLogging({"import-paradox", path}, "kaoqin.transfer");
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        QCOMPARE(imported.err.contains("hashed here"), TestDatabase::isPostgres());
        db.exec("INSERT INTO kq (\"姓名\", \"专业\") VALUES ('学生', '会计')"); // through the trigger

        // Builds one name and value pair for each field, in the order of fields(). The order
        // matters, since the result is compared as text and not as a parsed object.
        QStringList pairs;
        for (const FieldDef &field : AttendanceTable::fields())
            pairs << QStringLiteral("'%1', k.\"%1\"").arg(field.name);
        const QString same = QStringLiteral("h.after IS json_object(%1)").arg(pairs.join(", "));
        if (!TestDatabase::isPostgres()) {
            // Rebuilds each entry's text from the row as it is stored now and counts the equal
            // ones: six imported rows and the one the trigger recorded.
            QCOMPARE(db.scalar("SELECT count(*) FROM kq_history h JOIN kq k ON k.rowid = h.row_key WHERE " + same).toInt(),
                     names.size() + 1);
        }
        const QList<Entry> list = entries(db);
        QCOMPARE(list.size(), names.size() + 1);
        for (qsizetype i = 0; i < names.size(); ++i) {
            QCOMPARE(list.at(i).action, "import");
            // toString() gives an empty text for a JSON null and for "", so this accepts either
            // for the empty name.
            QCOMPARE(list.at(i).after.value(AttendanceTable::name).toString(), names.at(i).isEmpty() ? QString() : names.at(i));
        }
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains("7 entries, the chain intact"), qPrintable(check.out + check.err));
        if (!TestDatabase::isPostgres())
            return;

        // Into rows, the same file goes through the trigger, which writes the same texts.
        const AdminRun appended = adminLogging({"import-paradox", path, "--append"}, "kaoqin.transfer");
        QVERIFY2(appended.exitCode == 0 && !appended.err.contains("hashed here"), qPrintable(appended.err));
        // Pairs each entry of the first import with the one for the same record in the second: 1
        // with 8, up to 6 with 13; entry 7 is the plain insert between them. IS NOT DISTINCT FROM
        // counts two NULLs as equal, where = would drop the pair.
        QCOMPARE(db.scalar("SELECT count(*) FROM kq_history a JOIN kq_history b ON b.id = a.id + 7 "
                           "WHERE a.id <= 6 AND a.action = 'import' AND b.action = 'import' AND a.after::text = b.after::text "
                           "AND a.host IS NOT DISTINCT FROM b.host AND a.os_user IS NOT DISTINCT FROM b.os_user "
                           "AND a.db_role = b.db_role AND a.before IS NULL AND b.before IS NULL AND a.reverts IS NULL")
                     .toInt(),
                 names.size());
        // Each row as stored, whichever way it went in, is what its entry says.
        QCOMPARE(db.scalar("SELECT count(*) FROM kq_history h JOIN kq k ON k.id = h.row_key WHERE h.after = to_jsonb(k) - 'id'")
                     .toInt(),
                 2 * names.size() + 1);
        // The trigger records again after the import, and new records take keys after its last.
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('学生5')");
        // Fourteen rows with keys that follow without a gap differ by 13 from first to last. A key
        // skipped or used twice around an import would change that.
        QCOMPARE(db.scalar("SELECT max(id) - min(id) FROM kq").toInt(), 2 * int(names.size()) + 1);
        const AdminRun after = admin({"check"});
        QVERIFY2(after.exitCode == 0 && after.out.contains("14 entries, the chain intact"), qPrintable(after.out + after.err));
    }

    // The owner's import into an empty PostgreSQL table writes its entries itself only where
    // the rows are stored as sent: a trigger before each row (here one that changes the
    // name) leaves the entries to the server. A failed import leaves no entry, the head as
    // it was and the trigger on.
    void importHashedOnTheDeskOnlyWhereItMay()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("the history's entries are written on the desk on SQLite anyway");
        TestDatabase db;
        upgrade();
        const auto paradox = [&](const QString &file, const QStringList &names) { return paradoxTable(db, file, names); };
        // Always logs kaoqin.transfer, since each case below is told apart by whether "hashed
        // here" appears.
        const auto importAndLog = [&](const QStringList &arguments) {
            return adminLogging(QStringList{"import-paradox"} + arguments, "kaoqin.transfer");
        };
        // A constraint refuses the name here, not refuseName(): its trigger before each row would
        // itself keep the import from hashing on the desk, and the failure of that way would go
        // untested.
        db.exec("ALTER TABLE kq ADD CONSTRAINT no_bad_name CHECK (\"姓名\" <> '拒绝')");
        const AdminRun failed = importAndLog({paradox("bad.db", {"学生1", "拒绝"})});
        QVERIFY2(failed.exitCode == 1 && failed.err.contains("hashed here") && failed.err.contains("no_bad_name"),
                 qPrintable(failed.err));
        // The entries and the head are moved on together, so a failed import must leave the head
        // at 0. Otherwise the next entry would not start the chain.
        QCOMPARE(db.scalar("SELECT count(*) FROM kq_history").toInt(), 0);
        QCOMPARE(db.scalar("SELECT id FROM kq_history_head").toInt(), 0);
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('学生2')");
        QCOMPARE(entries(db).size(), 1);
        // Emptied again, since only an import into an empty table may take the desk's way. The
        // removal is itself recorded, as entry 2.
        db.exec("DELETE FROM kq");

        // A desk in the middle of a write to the table is not waited for long: the import
        // goes in beside it, through the trigger.
        {
            // A second connection takes the lock that an ordinary insert or update takes and holds
            // it until commit(), while the import runs in its own process. Two such locks do not
            // exclude each other, so the import can still write its row beside it.
            const auto desk = DatabaseConfig::open(QStringLiteral("kq"));
            QSqlQuery writing(desk->database());
            QVERIFY(desk->database().transaction());
            QVERIFY(writing.exec(QStringLiteral("LOCK TABLE kq IN ROW EXCLUSIVE MODE")));
            const AdminRun beside = importAndLog({paradox("beside.db", {"学生3"})});
            // Two things must show in the log: that the desk's way was not taken, and why. The
            // table was empty, so the lock is the only reason left.
            QVERIFY2(beside.exitCode == 0 && !beside.err.contains("hashed here") && beside.err.contains("a desk is writing the table"),
                     qPrintable(beside.err));
            QVERIFY(desk->database().commit());
        }
        db.exec("DELETE FROM kq");

        // Changes the row between what the import sends and what is stored. An entry hashed from
        // the sent values would say "def" while the row says "DEF".
        db.exec("CREATE FUNCTION shout() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN NEW.\"姓名\" := upper(NEW.\"姓名\"); "
                "RETURN NEW; END$$");
        db.exec("CREATE TRIGGER shout BEFORE INSERT ON kq FOR EACH ROW EXECUTE FUNCTION shout()");
        const AdminRun imported = importAndLog({paradox("quiet.db", {"abc", "def"})});
        QVERIFY2(imported.exitCode == 0 && !imported.err.contains("hashed here"), qPrintable(imported.err));
        QCOMPARE(entries(db).last().after.value(AttendanceTable::name).toString(), "DEF");
        const AdminRun check = admin({"check"});
        // One insert, one removal, the import beside the desk, another removal, and the two rows
        // of quiet.db make six.
        QVERIFY2(check.exitCode == 0 && check.out.contains("6 entries, the chain intact"), qPrintable(check.out + check.err));
    }

    // Changes kq without kaoqin's commands. The triggers belong to the table, so the changes are
    // recorded all the same, but nothing tells them which desk it was.
    void otherProgramsAreRecordedAsUnknownDesk()
    {
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        table.reset();
        // The test's own connection is another program, as sqlite3 or psql would be.
        db.exec("UPDATE kq SET \"专业\" = '文秘'");
        // The real sqlite3 shell is used where it is installed, to show that recording needs
        // nothing from the test's own connection. Elsewhere that connection removes the row
        // instead.
        const QString shell = QStandardPaths::findExecutable("sqlite3");
        if (!TestDatabase::isPostgres() && !shell.isEmpty()) {
            QProcess sqlite3;
            sqlite3.start(shell, {db.databasePath(), "DELETE FROM kq;"});
            QVERIFY(sqlite3.waitForFinished());
            QCOMPARE(sqlite3.exitCode(), 0);
        } else {
            db.exec("DELETE FROM kq");
        }
        const QList<Entry> list = entries(db);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1).action, "edit");
        QCOMPARE(list.at(2).action, "delete");
        QVERIFY(list.at(1).host.isEmpty() && list.at(2).host.isEmpty());
        // The removal records the row as the other program's update had left it, not as it was
        // registered.
        QCOMPARE(list.at(2).before.value(AttendanceTable::major).toString(), "文秘");

        const AdminRun history = admin({"history"});
        QCOMPARE(history.exitCode, 0);
        QVERIFY2(history.out.count("unknown desk") == 2, qPrintable(history.out)); // once per entry
        const AdminRun check = admin({"check"});
        QCOMPARE(check.exitCode, 0);
        // On SQLite a trigger writes the entry but not its hash, so check reports the two as open
        // without calling it an error: the exit code stays 0. On PostgreSQL the server hashes them
        // at once.
        if (!TestDatabase::isPostgres())
            QVERIFY2(check.out.contains("the last 2 entries were written by another program"), qPrintable(check.out));

        // kaoqin's next write seals them.
        table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "李四", "会计", "王老师");
        const AdminRun after = admin({"check"});
        // The two open entries must be sealed before the new one, whose hash builds on theirs:
        // register, edit, delete and register make four.
        QVERIFY2(after.exitCode == 0 && after.out.contains("4 entries, the chain intact") && !after.out.contains("not sealed"),
                 qPrintable(after.out + after.err));
    }

    // Leaves a long run of entries for one registration to seal. A mistake where one batch ends
    // and the next begins would break the chain in the middle.
    void moreEntriesThanOneBatchAreSealedInOrder()
    {
        TestDatabase db;
        upgrade();
        db.fillRows(9000); // another program: more entries than kaoqin seals at a time
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains("9001 entries, the chain intact")
                     && !check.out.contains("not sealed"),
                 qPrintable(check.out + check.err));
    }

    // check hashes the stored bytes, whatever a value holds: escapes, quotes, a direction
    // override, characters outside the BMP, an empty text; an entry without a desk.
    void checkHashesEveryTextAsStored()
    {
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        table.reset();
        db.exec("UPDATE kq SET \"专业\" = ?, \"姓名\" = ?, \"授课老师\" = ?",
                {QStringLiteral("a\nb\tc\\d\"e'"), QStringLiteral("f\r\u202E\U0001F600\\u41"), QString("")});
        table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "李四", "会计", "王老师");
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains("3 entries, the chain intact"), qPrintable(check.out + check.err));

        // Only the first record has an empty teacher, so this makes exactly one entry, number 4,
        // with a newline in its JSON text.
        db.exec("UPDATE kq SET \"专业\" = ? WHERE \"授课老师\" = ''", {QStringLiteral("a\nb")});
        table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "王五", "会计", "王老师"); // seals entry #4
        table.reset();
        // SQLite's guard refuses a changed entry. It has to go before the test can tamper;
        // PostgreSQL lets the owner do it.
        if (!TestDatabase::isPostgres())
            db.exec("DROP TRIGGER kq_history_unchanged");
        // One byte of the stored value changed, the same text otherwise.
        db.exec(TestDatabase::isPostgres() ? "UPDATE kq_history SET after = jsonb_set(after, '{专业}', '\"a\\rb\"') WHERE id = 4"
                                           : "UPDATE kq_history SET after = replace(after, '\\n', '\\r') WHERE id = 4");
        const AdminRun tampered = admin({"check"});
        QVERIFY2(tampered.exitCode == 1 && tampered.err.contains("entry #4"), qPrintable(tampered.out + tampered.err));
    }

    // check writes an entry's time out itself as the server's to_char does, and leaves
    // times outside years 1000 to 9999 to the server: a chain the server made over such
    // times stays intact, and a time moved by a microsecond is found.
    void checkReadsEveryTimeAsTheServerWritesIt()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("SQLite stores the time's text itself");
        TestDatabase db;
        upgrade();
        // Chosen at the edges: 1000 and 9999 are the last years check writes itself, 0999, 10000
        // and 44 BC lie outside. 1999-12-31 23:59:59.999999 is one microsecond before PostgreSQL's
        // own zero of time, so its stored number is negative. The last one is given at +08 and
        // falls on 28 February in UTC, in a year that is no leap year.
        const QStringList times{"2000-01-01 00:00:00+00",       "1999-12-31 23:59:59.999999+00", "1970-01-01 00:00:00.000001+00",
                                "1000-01-01 00:00:00+00",       "0999-12-31 23:59:59.5+00",      "9999-12-31 23:59:59.999999+00",
                                "10000-01-01 00:00:00+00",      "0044-03-15 12:00:00+00 BC",     "2024-02-29 12:34:56.07+00",
                                "2100-03-01 00:00:00+08"};
        // One row for each time, which gives entries 1 to 10; the CASE below relies on these
        // numbers.
        db.fillRows(times.size());
        QString cases;
        for (qsizetype i = 0; i < times.size(); ++i)
            cases += QString(" WHEN %1 THEN timestamptz '%2'").arg(i + 1).arg(times.at(i));
        // As the owner: the times changed, the chain made again by the trigger's rule.
        db.exec("UPDATE kq_history SET at = CASE id" + cases + " END");
        // Walks the entries by number and hashes the previous hash with the entry's own values,
        // one to a line. concat_ws leaves out NULLs, so coalesce turns them into empty lines;
        // without it the later values would move up and the hash would differ. The head gets the
        // last hash, or check would find the end of the chain wrong.
        db.exec("DO $$DECLARE previous text := ''; e record; BEGIN\n"
                "  FOR e IN SELECT * FROM kq_history ORDER BY id LOOP\n"
                "    previous := encode(sha256(convert_to(concat_ws(E'\\n', previous,\n"
                "      to_char(e.at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US'), coalesce(e.host, ''),\n"
                "      coalesce(e.os_user, ''), e.db_role, e.action, e.row_key::text, coalesce(e.before::text, ''),\n"
                "      coalesce(e.after::text, '')), 'UTF8')), 'hex');\n"
                "    UPDATE kq_history SET hash = previous WHERE id = e.id;\n"
                "  END LOOP;\n"
                "  UPDATE kq_history_head SET hash = previous;\n"
                "END$$");
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains(QString("%1 entries, the chain intact").arg(times.size())),
                 qPrintable(check.out + check.err));

        // Entry 2 goes from 23:59:59.999999 to midnight of 1 January 2000, so the smallest step
        // there is changes every part of its time.
        db.exec("UPDATE kq_history SET at = at + interval '1 microsecond' WHERE id = 2");
        const AdminRun moved = admin({"check"});
        QVERIFY2(moved.exitCode == 1 && moved.err.contains("entry #2"), qPrintable(moved.out + moved.err));
    }

    // Makes four entries on two records and reads them with the history command: as CSV, by name,
    // by date, and with input it must not take as SQL or as a date.
    void historyListsNewestFirstWithFilters()
    {
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        AttendanceCommands::registerEntry(*table, "李四", "文秘", "王老师");
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), chinese);
        table->edit();
        table->setFieldValue(AttendanceTable::name, "王五");
        table->post();

        const AdminRun all = admin({"history", "--format", "csv"});
        QCOMPARE(all.exitCode, 0);
        QStringList lines = all.out.split("\r\n", Qt::SkipEmptyParts);
        // One header, then one line for each changed field: one for the edit, one for the stamp,
        // and three for each registration.
        QVERIFY2(lines.size() == 1 + 1 + 1 + 3 + 3, qPrintable(all.out));
        QVERIFY2(lines.at(0).endsWith("entry,when,desk,what,record,field,before,after,reverts"), qPrintable(lines.at(0)));
        // Entry 4 is the newest and comes first. The line ends in a comma because the last column,
        // reverts, is empty.
        QVERIFY2(lines.at(1).startsWith("4,") && lines.at(1).endsWith(",edit,2,姓名,李四,王五,"), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).startsWith("3,") && lines.at(2).contains(",stamp,2,该次上课时间,,08:00:00"), qPrintable(lines.at(2)));

        // By the name it had then or has now.
        for (const QString name : {"李四", "王五"}) {
            const AdminRun one = admin({"history", "--name", name, "--format", "csv"});
            QCOMPARE(one.out.count(",register,2,"), 3);
            QCOMPARE(one.out.count(",1,"), 0);
        }
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        // Both ends of the range are included, so a range from today to today holds the whole day.
        QCOMPARE(admin({"history", "--from", today, "--to", today}).out, admin({"history"}).out);
        QVERIFY(!admin({"history", "--from", tomorrow}).out.contains("张三"));

        // The name is only a value to compare with: nothing matches, the command succeeds, and kq
        // still has its two rows.
        const AdminRun text = admin({"history", "--name", "'; DROP TABLE kq; --"});
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.out.split('\n', Qt::SkipEmptyParts).size(), 2); // the header only
        QCOMPARE(db.rowCount(), 2);
        // Written as asked for, but February has no 30th day. Wrong arguments give exit code 2,
        // apart from the 1 of a failed check.
        const AdminRun wrong = admin({"history", "--from", "2024-02-30"});
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY2(wrong.err.contains("--from takes a date as YYYY-MM-DD"), qPrintable(wrong.err));
    }

    // Takes a table without a history through check and upgrade, then breaks one trigger. A
    // history not set up yet is only mentioned, with exit code 0; one that has lost a part is an
    // error, with exit code 1.
    void upgradeAddsHistoryOnceAndCheckSaysWhenItIsMissing()
    {
        TestDatabase db; // a table from before the history
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('张三')");
        const AdminRun old = admin({"check"});
        QCOMPARE(old.exitCode, 0);
        QVERIFY2(old.out.contains("Not set up yet (kaoqin-admin upgrade adds it): history"), qPrintable(old.out));

        const AdminRun first = admin({"upgrade"});
        QVERIFY2(first.exitCode == 0 && first.out.contains("history: added"), qPrintable(first.out + first.err));
        // A second upgrade must find everything in place and say so, since upgrade may be run at
        // any time.
        const AdminRun again = admin({"upgrade"});
        QVERIFY2(again.exitCode == 0 && again.out.contains("history: up to date"), qPrintable(again.out + again.err));
        QCOMPARE(db.column(AttendanceTable::name), QVariantList{"张三"});
        // 张三 was there before the history, and upgrade makes no entry for rows it finds.
        QVERIFY2(admin({"check"}).out.contains("0 entries, the chain intact"), qPrintable(admin({"check"}).out));

        // Two ways to stop the recording of edits: on PostgreSQL the trigger still exists but is
        // switched off, so check has to look at its state and not only for its name.
        if (TestDatabase::isPostgres())
            db.exec("ALTER TABLE kq DISABLE TRIGGER kq_history_update");
        else
            db.exec("DROP TRIGGER kq_history_update");
        const AdminRun missing = admin({"check"});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains("The history of kq is not complete: the trigger kq_history_") &&
                     missing.err.contains("kaoqin-admin upgrade puts it right"),
                 qPrintable(missing.err));
        upgrade();
        QCOMPARE(admin({"check"}).exitCode, 0);
    }

    // Upgrades a kq whose rows are known by SQLite's implicit rowid only. The history names rows
    // by that number, so the rebuilt table must keep each one, and later changes must not give one
    // to another record.
    void upgradeGivesKqAKeyThatVacuumKeeps()
    {
        if (TestDatabase::isPostgres())
            QSKIP("PostgreSQL's kq has its identity column id");
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        // kq as kaoqin made it before, with its history and gaps in its row ids.
        db.exec(SqliteEngine(db.databasePath())
                    .createTableSql("kq", AttendanceTable::fields())
                    .remove(SqliteStableKey::definition + ", "));
        db.exec("CREATE INDEX kq_by_name ON kq (\"姓名\")");
        const auto old = DatabaseConfig::open(AttendanceTable::databaseName);
        QVERIFY(!old->engine().hasStableKey(*old, "kq"));
        // The history is installed directly, because upgrade would add the stable key in the same
        // run.
        HistorySchema(*old, "kq", AttendanceTable::fields()).install();
        db.fillRows(6);
        auto table = openAttendanceTable();
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), chinese);
        table.reset();
        // Leaves 1, 4 and 5. With gaps, a rebuild that numbers the rows afresh would give 1, 2 and
        // 3 and be noticed.
        db.exec("DELETE FROM kq WHERE rowid IN (2, 3, 6)");
        const QVariantList keys{1, 4, 5};
        QCOMPARE(db.column("rowid"), keys);

        const AdminRun first = admin({"upgrade"});
        QVERIFY2(first.exitCode == 0 && first.out.contains("stable key: added"), qPrintable(first.out + first.err));
        QVERIFY2(admin({"upgrade"}).out.contains("stable key: up to date"), qPrintable(admin({"upgrade"}).out));
        QCOMPARE(db.column("id"), keys);
        QCOMPARE(db.column(AttendanceTable::name), (QVariantList{"学生1", "学生4", "学生5"}));
        // An index made by hand must still be there after the table was rebuilt.
        QCOMPARE(db.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'kq_by_name'").toInt(), 1);
        AdminRun check = admin({"check"});
        // Six rows filled in, one stamp and three removals make ten. The rebuild itself copies the
        // rows without adding entries.
        QVERIFY2(check.exitCode == 0 && check.out.contains("10 entries, the chain intact"), qPrintable(check.out + check.err));

        // VACUUM by another program keeps every record's key.
        db.exec("DELETE FROM kq WHERE id = 1");
        QProcess sqlite3;
        // VACUUM may renumber the rows of a table that has no INTEGER PRIMARY KEY. This step needs
        // the shell: if it cannot be started, the test fails here.
        sqlite3.start(QStandardPaths::findExecutable("sqlite3"), {db.databasePath(), "VACUUM;"});
        QVERIFY(sqlite3.waitForFinished() && sqlite3.exitCode() == 0);
        QCOMPARE(db.column("rowid"), (QVariantList{4, 5}));
        // The grid shows the nine fields; a new record never takes a key the history has named.
        table = openAttendanceTable();
        // The key column is in the table but must not turn up as a tenth field in the grid.
        QCOMPARE(table->fields().size(), AttendanceTable::fields().size());
        table->last();
        QCOMPARE(table->fieldValue(AttendanceTable::name).toString(), "学生5");
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        // The highest key left is 5, but 6 belonged to a removed row that the history still names.
        // The new record must get 7, not 6.
        QCOMPARE(entries(db).last().key, 7);
        QCOMPARE(db.column("id"), (QVariantList{4, 5, 7}));
        check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains("12 entries, the chain intact"), qPrintable(check.out + check.err));
    }

    // Each case is a list of SQL statements and a part of the message check must give. The two
    // servers need different statements and report in different words, so each has its own list.
    void checkFindsTamperedHistory_data()
    {
        QTest::addColumn<QStringList>("tampering");
        QTest::addColumn<QString>("finding");
        if (TestDatabase::isPostgres()) {
            // As the administrator who owns the history; desks cannot (tst_history's desk role case).
            QTest::newRow("changed") << QStringList{"UPDATE kq_history SET after = '{\"姓名\": \"赵六\"}' WHERE id = 2"}
                                     << "entry #2, or one just before it, was changed or removed afterwards";
            // Each hash builds on the one before, so removing entry 2 shows at entry 3, the first
            // whose hash no longer fits.
            QTest::newRow("removed") << QStringList{"DELETE FROM kq_history WHERE id = 2"}
                                     << "entry #3, or one just before it, was changed or removed afterwards";
            // Entry 3 is moved to 4 first, since the number must be free for the made-up one. Its
            // time is copied from entry 2, so only the hash can give it away.
            QTest::newRow("put in") << QStringList{"UPDATE kq_history SET id = 4 WHERE id = 3",
                                                   "INSERT INTO kq_history (id, at, db_role, action, row_key, hash) "
                                                   "SELECT 3, at, db_role, 'edit', 1, md5('made up') FROM kq_history WHERE id = 2"}
                                    << "entry #3 was put in afterwards";
            QTest::newRow("function replaced")
                << QStringList{"CREATE OR REPLACE FUNCTION kq_history_record() RETURNS trigger LANGUAGE plpgsql "
                               "SECURITY DEFINER AS $$BEGIN RETURN NULL; END$$"}
                << "the function kq_history_record is not the one kaoqin made";
        } else {
            // Changing and removing are guarded by separate triggers; each case drops the one that
            // stands in its way.
            const QString unguard = "DROP TRIGGER kq_history_unchanged";
            const QString unkeep = "DROP TRIGGER kq_history_kept";
            QTest::newRow("changed") << QStringList{unguard, "UPDATE kq_history SET after = '{\"姓名\":\"赵六\"}' WHERE id = 2"}
                                     << "entry #2 was changed afterwards";
            QTest::newRow("removed") << QStringList{unkeep, "DELETE FROM kq_history WHERE id = 2"}
                                     << "entry #2 was removed";
            // The entries left form a whole chain, with no later hash that fails to fit. The loss
            // shows only because the end of the chain is known as well.
            QTest::newRow("last removed") << QStringList{unkeep, "DELETE FROM kq_history WHERE id = 3"}
                                          << "entry #3 was removed from the end";
            QTest::newRow("put in")
                << QStringList{unguard, "UPDATE kq_history SET id = 4 WHERE id = 3",
                               "INSERT INTO kq_history (id, at, action, row_key, hash) "
                               "SELECT 3, at, 'edit', 1, 'made up' FROM kq_history WHERE id = 2"}
                << "entry #3 was put in afterwards";
            // An entry without a hash is ordinary at the end of the history, where another program
            // wrote it. Before sealed entries it cannot be, since sealing goes in order.
            QTest::newRow("seal removed") << QStringList{unguard, "UPDATE kq_history SET hash = NULL WHERE id = 2"}
                                          << "entry #2 has no hash, but later entries have";
            // The new trigger has the old name and event but records nothing, so check must
            // compare what the trigger does, not just whether it is there.
            QTest::newRow("trigger replaced")
                << QStringList{"DROP TRIGGER kq_history_insert",
                               "CREATE TRIGGER kq_history_insert AFTER INSERT ON kq BEGIN SELECT 1; END"}
                << "the trigger kq_history_insert is not the one kaoqin made";
        }
    }
    // Makes three entries, finds them intact, and only then tampers, so that the finding can come
    // from nothing else.
    void checkFindsTamperedHistory()
    {
        QFETCH(QStringList, tampering);
        QFETCH(QString, finding);
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), chinese);
        AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(9, 0), chinese);
        table.reset();
        QCOMPARE(admin({"check"}).exitCode, 0);

        for (const QString &statement : std::as_const(tampering))
            db.exec(statement);
        const AdminRun check = admin({"check"});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.err.contains(finding), qPrintable(check.err));
        qInfo("check: %s", qPrintable(check.err.trimmed()));
    }

    // A long SQLite history is read a batch ahead of its hashing: what is tampered with
    // in the first, a middle and the last batch, and on the edges between them, is found
    // in order, as one walk finds it.
    void checkFindsTamperingInEveryBatch()
    {
        if (TestDatabase::isPostgres())
            QSKIP("SQLite's history is read ahead");
        TestDatabase db;
        upgrade();
        db.fillRows(20'000);
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师"); // seals all 20,001
        table.reset();
        QCOMPARE(admin({"check"}).exitCode, 0);
        db.exec("DROP TRIGGER kq_history_unchanged");
        db.exec("DROP TRIGGER kq_history_kept");
        for (const int id : {1, 2048, 2049, 12'000})
            db.exec("UPDATE kq_history SET after = '{}' WHERE id = ?", {id});
        db.exec("DELETE FROM kq_history WHERE id IN (4096, 4097, 20001)");
        db.exec("UPDATE kq_history SET hash = NULL WHERE id = 19000");
        const AdminRun check = admin({"check"});
        QCOMPARE(check.exitCode, 1);
        const QStringList expected{"entry #1 was changed afterwards", "entry #2048 was changed afterwards",
                                   "entry #2049 was changed afterwards", "entries #4096 to #4097 were removed",
                                   "entry #12000 was changed afterwards", "entry #19000 has no hash, but later entries have",
                                   "entry #20001 was removed from the end"};
        qsizetype at = 0;
        for (const QString &finding : expected) {
            const qsizetype found = check.err.indexOf(finding, at);
            QVERIFY2(found >= 0, qPrintable(finding + " in order in: " + check.err));
            at = found + finding.size();
        }
    }

    // A PostgreSQL history is read as the server stores it, without its index; where that
    // is not the order of the numbers (a row moved by an update, a write that took the room
    // a rolled-back one left), it is read again by number. Either way check must find
    // exactly what the chain says, and an ordinary history must be read only once.
    void checkReadsAsStoredOrAgainByNumber_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("finding"); // empty: the chain is intact
        QTest::addColumn<bool>("readAgain");
        // A write is rolled back; VACUUM frees the room its entries took, and the entry of
        // 钱七 is stored there, before the entry of 赵六 written in between.
        const QStringList roomReused{"DO $$BEGIN INSERT INTO kq (\"姓名\") VALUES ('回滚'), ('回滚'); RAISE EXCEPTION 'undone'; "
                                     "EXCEPTION WHEN raise_exception THEN NULL; END$$",
                                     "INSERT INTO kq (\"姓名\") VALUES ('赵六')",
                                     "VACUUM (INDEX_CLEANUP ON) kq_history",
                                     "INSERT INTO kq (\"姓名\") VALUES ('钱七')"};
        QTest::newRow("in order") << QStringList{} << QString() << false;
        // After 4 comes 6, a gap but still rising, so one reading is enough to find it.
        QTest::newRow("in order, #5 removed") << QStringList{"DELETE FROM kq_history WHERE id = 5"}
                                              << "entry #6, or one just before it, was changed or removed afterwards" << false;
        QTest::newRow("room of a rolled-back write reused") << roomReused << QString() << true;
        QTest::newRow("room reused, then 赵六's entry changed")
            << roomReused + QStringList{"UPDATE kq_history SET after = '{\"姓名\": \"孙八\"}' WHERE after->>'姓名' = '赵六'"}
            << "entry #10, or one just before it, was changed or removed afterwards" << true;
        // An update stores a new version of each row even when no value changes. Entries 1 to 3
        // move behind 9, which is a change of place and not of content.
        QTest::newRow("first entries moved, unchanged") << QStringList{"UPDATE kq_history SET id = id WHERE id <= 3"}
                                                         << QString() << true;
        QTest::newRow("#2 moved and changed") << QStringList{"UPDATE kq_history SET after = '{\"姓名\": \"赵六\"}' WHERE id = 2"}
                                               << "entry #2, or one just before it, was changed or removed afterwards" << true;
        // Moves 5 to 9 up by ten, so that no new number meets one still in use. The made-up 5 is
        // then stored after 19, out of order.
        QTest::newRow("#5 put in") << QStringList{"UPDATE kq_history SET id = id + 10 WHERE id >= 5",
                                                  "INSERT INTO kq_history (id, at, db_role, action, row_key, hash) "
                                                  "SELECT 5, at, db_role, 'edit', 1, md5('made up') FROM kq_history WHERE id = 4"}
                                   << "entry #5 was put in afterwards" << true;
    }
    // Runs check with its data log on. The log must say whether the history was read a second
    // time, and the result must be the same whichever way it was read.
    void checkReadsAsStoredOrAgainByNumber()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("SQLite stores the history in the order of its numbers");
        QFETCH(QStringList, statements);
        QFETCH(QString, finding);
        QFETCH(bool, readAgain);
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        // Three records with three changes each give entries 1 to 9, the numbers the cases are
        // written for; the comparison after the loop confirms it.
        for (const QString name : {"张三", "李四", "王五"}) {
            AttendanceCommands::registerEntry(*table, name, "会计", "王老师");
            AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), chinese);
            AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(9, 0), chinese);
        }
        table.reset();
        QCOMPARE(db.scalar("SELECT max(id) FROM kq_history").toInt(), 9);
        for (const QString &statement : std::as_const(statements))
            db.exec(statement);

        const AdminRun check = adminLogging({"check"}, "kaoqin.data");
        QCOMPARE(check.exitCode, finding.isEmpty() ? 0 : 1);
        // An empty finding is contained in any text, so for an intact chain the output is compared
        // as well, further down.
        QVERIFY2(check.err.contains(finding), qPrintable(check.err));
        QVERIFY2(check.err.contains("read again in that order") == readAgain, qPrintable(check.err));
        if (finding.isEmpty()) {
            // Counted afterwards, because some cases add entries: 9 or 11.
            const qint64 entries = db.scalar("SELECT count(*) FROM kq_history").toLongLong();
            QVERIFY2(check.out.contains(QString("History of kq: %1 entries, the chain intact").arg(entries)), qPrintable(check.out));
        }
    }

    // The server starts a scan of a large table where the last scan of it stood, to share
    // the reading (synchronize_seqscans), and wraps around at the end. check must read the
    // history from its start all the same, and only once.
    void checkReadsFromTheStartWhereAnotherScanStopped()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("PostgreSQL's scans");
        TestDatabase db;
        upgrade();
        db.exec("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") "
                "SELECT '学生' || i, '会计', '王老师' FROM generate_series(1, 100000) AS i");
        // Large enough for the server to share its scans: a quarter of its buffers.
        QVERIFY(db.scalar("SELECT pg_relation_size('kq_history') / current_setting('block_size')::bigint "
                          "> (SELECT setting::bigint FROM pg_settings WHERE name = 'shared_buffers') / 4")
                    .toBool());
        // A scan that stops halfway, as a report's or a cancelled query's would.
        db.exec("DO $$DECLARE n int := 0; r record; BEGIN FOR r IN SELECT host FROM kq_history LOOP n := n + 1; "
                "EXIT WHEN n = 60000; END LOOP; END$$");
        // Confirms that the server really shares its scans here. If a plain scan began at entry 1,
        // the check below would pass without proving anything.
        QVERIFY2(db.scalar("SELECT id FROM kq_history LIMIT 1").toLongLong() > 1, "a new scan starts where that one stopped");

        const AdminRun check = adminLogging({"check"}, "kaoqin.data");
        QCOMPARE(check.exitCode, 0);
        // Starting in the middle would make the numbers fall once, at the wrap, and cause a second
        // reading of all 100000 entries.
        QVERIFY2(!check.err.contains("read again"), qPrintable(check.err));
        QVERIFY2(check.out.contains("History of kq: 100000 entries, the chain intact"), qPrintable(check.out));
    }

    // Tries to change a value, to remove an entry and to replace a hash that is already set. Each
    // must be refused by the database itself, even for a program that opens the file directly.
    void sqliteRefusesToChangeOrRemoveEntries()
    {
        if (TestDatabase::isPostgres())
            QSKIP("SQLite's guards; PostgreSQL refuses by privileges (deskRoleCannotRewriteHistory)");
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        for (const QString statement : {"UPDATE kq_history SET action = 'edit'", "DELETE FROM kq_history",
                                        "UPDATE kq_history SET hash = 'x'"}) {
            const QString error = errorOf([&] {
                // db.exec reports a failure as std::runtime_error. It is thrown on as a
                // KaoqinError with the same text, so that errorOf can hand the message back.
                try {
                    db.exec(statement);
                } catch (const std::runtime_error &error) {
                    throw KaoqinError(QString::fromUtf8(error.what()));
                }
            });
            QVERIFY2(error.contains("history entries are never"), qPrintable(statement + ": " + error));
        }
        QCOMPARE(admin({"check"}).exitCode, 0);
    }

    // Gives a role the rights a desk has and tries to rewrite the history with them. The desk may
    // change kq and read kq_history, but it writes entries only through the trigger, which works
    // with its owner's rights.
    void deskRoleCannotRewriteHistory()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("PostgreSQL's roles");
        TestDatabase db;
        upgrade();
        // As docs/postgresql.md sets a desk up.
        db.exec("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'kaoqin_desk1') THEN "
                "CREATE ROLE kaoqin_desk1 LOGIN; END IF; END$$");
        db.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON kq TO kaoqin_desk1");
        db.exec("GRANT SELECT ON kq_history TO kaoqin_desk1");
        QString group = db.aliasGroup();
        // replace() changes group itself, so from here on it names the desk's role. The way back
        // at the end must therefore look for kaoqin_desk1.
        db.writeAlias(group.replace("user=postgres", "user=kaoqin_desk1"));

        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), chinese);
        table.reset();
        QCOMPARE(entries(db).last().role, "kaoqin_desk1");

        // The desk's own connection, as psql would have it.
        const std::shared_ptr<Connection> desk = DatabaseConfig::open(AttendanceTable::databaseName);
        // Gives an empty text on success and the server's message on failure, so one helper serves
        // both the refused statements and the permitted ones.
        const auto run = [&](const QString &sql) {
            QSqlQuery query(desk->database());
            return desk->execute(query, sql) ? QString() : query.lastError().text();
        };
        // These go at the entries, at the triggers and function that write them, and at the table
        // as a whole. Some need a privilege and others need ownership, hence the two messages
        // accepted below.
        for (const QString statement :
             {"UPDATE kq_history SET after = NULL", "DELETE FROM kq_history", "TRUNCATE kq_history",
              "INSERT INTO kq_history (at, db_role, action, row_key, hash) VALUES (now(), 'x', 'edit', 1, 'x')",
              "ALTER TABLE kq DISABLE TRIGGER kq_history_insert", "DROP TRIGGER kq_history_insert ON kq",
              "CREATE OR REPLACE FUNCTION kq_history_record() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$",
              "ALTER TABLE kq_history DISABLE TRIGGER ALL", "DROP TABLE kq_history"}) {
            const QString error = run(statement);
            QVERIFY2(error.contains("permission denied") || error.contains("must be owner"),
                     qPrintable(statement + ": " + error));
        }
        // A desk that claims another kind or desk still writes under its own role.
        QVERIFY(run("SELECT set_config('kaoqin.desk', 'import\tserver\troot', false)").isEmpty());
        QVERIFY(run("UPDATE kq SET \"专业\" = '文秘'").isEmpty());
        QCOMPARE(entries(db).last().role, "kaoqin_desk1");
        QVERIFY2(run("SELECT count(*) FROM kq_history").isEmpty(), "a desk reads the history");
        const AdminRun history = admin({"history"});
        QVERIFY2(history.exitCode == 0 && history.out.contains("(kaoqin_desk1)"), qPrintable(history.out + history.err));
        // Back to the owner, under whom check reads the history and the functions and triggers
        // that belong to it.
        db.writeAlias(group.replace("user=kaoqin_desk1", "user=postgres"));
        QCOMPARE(admin({"check"}).exitCode, 0);
    }
};

// The tests drive the table without a window, so an application without a GUI is enough. The moc
// file is included after it because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
