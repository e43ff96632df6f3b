#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "BackupFile.h"
#include "BackupFolder.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "FieldCodec.h"
#include "HistoryChain.h"
#include "HistoryDialect.h"
#include "HistorySchema.h"
#include "ScopedEnvironment.h"
#include "SmallDisk.h"
#include "Engine.h"
#include "PostgresEntryText.h"
#include "Table.h"
#include "TestDatabase.h"
#include "UnwritableFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// Rows of every kind of value: Chinese text, empty fields, dates, times with milliseconds.
void fillVaried(const TestDatabase &db, int n)
{
    // The places are %1 date, %2 start, %3 end, %4 length (used twice) and %5 the source of i. Row
    // 1 gets 2024-01-02, 08:00:01.125 and 09:31:00 on either store; row 3 has no total, row 5 no
    // major, row 7 no date. The status is NULL throughout.
    const QString sql = QStringLiteral(
        "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", \"该次上课时间\", \"该次下课时间\", "
        "\"本次上课共用时间\", \"累计时间\", \"状态\") "
        "SELECT '生' || i, CASE WHEN i % 5 = 0 THEN NULL ELSE '计算机应用' END, '王老师', "
        "CASE WHEN i % 7 = 0 THEN NULL ELSE %1 END, %2, %3, %4, CASE WHEN i % 3 = 0 THEN NULL ELSE %4 END, NULL FROM %5");
    // Each store has its own date arithmetic and its own way to count to n. On SQLite the first
    // row is made unconditionally, so n must be at least 1.
    if (TestDatabase::isPostgres())
        db.exec(sql.arg("DATE '2024-01-01' + i % 400", "TIME '08:00:00.125' + i * INTERVAL '1 second'",
                        "TIME '09:30:00' + (i % 50) * INTERVAL '1 minute'", "TIME '01:30:00.001'",
                        "generate_series(1, ?::bigint) AS i"),
                {n});
    else
        db.exec(("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?) "
                 + sql.arg("date('2024-01-01', '+' || (i % 400) || ' days')",
                           "strftime('%H:%M:%f', '08:00:00.125', '+' || i || ' seconds')",
                           "strftime('%H:%M:%S', '09:30:00', '+' || (i % 50) || ' minutes')", "'01:30:00.001'", "s")),
                {n});
}

// Every row of kq as typed values with its key, in key order, read as kaoqin reads them.
QList<QVariantList> rows()
{
    // Opens whatever database the environment names now, so with several TestDatabase objects
    // alive it reads the one activated last.
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    QStringList columns;
    for (const FieldDef &field : AttendanceTable::fields())
        columns << Engine::quoteIdentifier(field.name);
    QSqlQuery query(connection->database());
    query.setForwardOnly(true);
    const QString key = connection->engine().keyColumn();
    // Ordered by the key, so that two lists can be compared position by position.
    if (!query.exec(QStringLiteral("SELECT %1, %2 FROM kq ORDER BY %1").arg(key, columns.join(", "))))
        throw std::runtime_error(qPrintable(query.lastError().text()));
    QList<QVariantList> all;
    while (query.next()) {
        QVariantList row{query.value(0).toLongLong()};
        // Column 0 is the key, so field i is at i + 1. A value the engine cannot convert shows as
        // "?" and so differs from a proper one.
        for (int i = 0; i < AttendanceTable::fields().size(); ++i)
            row << connection->engine().fromStorage(AttendanceTable::fields().at(i).kind, query.value(i + 1)).value_or("?");
        all << row;
    }
    return all;
}

// The history as comparable values: number, time to the millisecond, desk, kind, record,
// the fields before and after as typed values, and the entry a revert undid.
QList<QVariantList> entries()
{
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    QSqlQuery query(connection->database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT %1 FROM kq_history ORDER BY id").arg(HistoryChain(*connection, "kq").selectList())))
        throw std::runtime_error(qPrintable(query.lastError().text()));
    // The stores write the same JSON with different spacing and key order, so the fields are
    // compared as a map of typed values. A field missing from the object stays out of the map,
    // while a null one is in it as an invalid QVariant.
    const auto typed = [](const QString &json) {
        QVariantMap values;
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        for (const FieldDef &field : AttendanceTable::fields()) {
            if (object.contains(field.name))
                values.insert(field.name, object.value(field.name).isNull()
                                              ? QVariant()
                                              : FieldCodec::of(field.kind).fromText(object.value(field.name).toString()).value_or("?"));
        }
        return values;
    };
    QList<QVariantList> all;
    while (query.next()) {
        const HistoryEntry entry = HistoryChain::entryOf(query);
        // Tests pick values by position: 0 is the number, 4 the action, 8 the entry reverted. The
        // first 23 characters of the time, as in "2026-12-16 09:05:07.426", end at the
        // milliseconds, so finer digits do not count.
        all << QVariantList{entry.id,     entry.at.left(23), entry.host,          entry.osUser,
                            entry.action, entry.rowKey,      typed(entry.before), typed(entry.after), entry.reverts};
    }
    return all;
}

QString newestBackup(const QString &folder)
{
    // backups() lists the newest first, which the tests of --keep rely on as well.
    const QStringList all = BackupFolder(folder).backups();
    return all.isEmpty() ? QString() : all.first();
}

QString backupInto(const QString &folder)
{
    // Throws instead of using QVERIFY, which would only leave this helper and let the test run on
    // without a file.
    const AdminRun run = admin({"backup", "--to", folder});
    if (run.exitCode != 0)
        throw std::runtime_error(qPrintable(run.out + run.err));
    return newestBackup(folder);
}

// What the sqlite3 shell prints.
QString sqlite3(const QString &file, const QString &sql)
{
    QProcess shell;
    shell.start("sqlite3", {file, sql});
    // A shell that is not installed fails here too, since waitForFinished() returns false for a
    // process that never started.
    if (!shell.waitForFinished() || shell.exitCode() != 0)
        throw std::runtime_error(qPrintable(QString::fromUtf8(shell.readAllStandardError())));
    return QString::fromUtf8(shell.readAllStandardOutput());
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are included, so that a part file or journal left behind shows up whatever its
    // name.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// Texts of entries, as a restore reads them from a backup, and whether it makes the
// server's forms of them itself.
void entryTextRows()
{
    // The values follow the columns that entryTextsAreTheServers_data() adds: kind, text, and
    // whether the form is known. The columns must exist before this runs.
    const auto json = [](const char *name, const char *text, bool known) {
        QTest::newRow(name) << QByteArray("jsonb") << QByteArray(text) << known;
    };
    json("SQLite's fields", "{\"姓名\":\"王五\",\"专业\":null,\"日期\":\"2024-01-01\",\"累计时间\":\"01:00:00.000\"}", true);
    json("the server's own text", "{\"日期\": \"2024-01-01\", \"姓名\": \"王五\", \"累计时间\": null}", true);
    json("empty", "{}", true);
    json("a key written twice, once escaped", "{\"bb\":\"1\",\"a\":\"2\",\"ab\":\"3\",\"\\u00e9\":\"4\",\"z\":\"5\",\"é\":\"6x\"}", false);
    // jsonb sorts keys by their length in bytes and then by the bytes: a, z, ab, bb, é. The last
    // has two bytes in UTF-8, C3 A9, so it comes after bb.
    json("keys by length and bytes", "{\"bb\":\"1\",\"a\":\"2\",\"ab\":\"3\",\"\\u00e9\":\"4\",\"z\":\"5\"}", true);
    // Short and long escapes next to raw letters: the server stores the characters themselves and
    // writes its own choice of escapes, so copying the text through would not match.
    json("escapes", "{\"k\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\\u007f\\u2028 ä 中\"}", true);
    // D83D and DE00 combine to 10000 + (3D shifted by ten bits) + 200 = 1F600 in hexadecimal, the
    // same character as the raw one behind it.
    json("a pair of surrogates", "{\"k\":\"\\ud83d\\ude00 😀\"}", true);
    json("whole numbers", "{\"entry\":1000000,\"n\":-12,\"z\":0}", true);
    json("the restore's note", "{\"entry\":3,\"file\":\"/tmp/kq-20261216-120000.sqlite\",\"hash\":\"ab12\"}", true);
    json("space around everything", " {\n\t\"a\" : \"x\" ,\r\"b\":null } ", true);
    json("a fraction", "{\"n\":1.50}", false);
    // The server prints this number as 1000 and not as it was written, so the form is left to it.
    json("an exponent", "{\"n\":1e3}", false);
    json("minus zero", "{\"n\":-0}", false);
    json("a leading zero", "{\"n\":01}", false);
    json("true", "{\"n\":true}", false);
    json("nested", "{\"n\":{\"a\":\"b\"}}", false);
    json("an array", "{\"n\":[\"a\"]}", false);
    // jsonb keeps only the last of two equal keys.
    json("a duplicate key", "{\"a\":\"1\",\"a\":\"2\"}", false);
    // jsonb cannot hold the character zero, so the server itself refuses this text.
    json("a NUL", "{\"a\":\"\\u0000\"}", false);
    json("a lone surrogate", "{\"a\":\"\\ud83d\"}", false);
    json("a raw control character", "{\"a\":\"x\ty\"}", false);
    json("not UTF-8", "{\"a\":\"\xff\"}", false);
    json("not an object", "\"text\"", false);
    json("cut short", "{\"a\":\"x\"", false);
    json("after the object", "{\"a\":\"x\"} {}", false);
    const auto time = [](const char *name, const char *text, bool known) {
        QTest::newRow(name) << QByteArray("time") << QByteArray(text) << known;
    };
    time("SQLite's milliseconds", "2026-12-16 09:05:07.426", true);
    time("microseconds", "2026-12-16 09:05:07.000001", true);
    time("whole seconds", "2026-12-16 09:05:07", true);
    time("one digit", "2026-02-28 23:59:59.5", true);
    // One digit more than the server's microseconds, so it would have to round.
    time("seven digits", "2026-12-16 09:05:07.1234567", false);
    // PostgreSQL reads this as midnight of the next day, so its text would show another date.
    time("24:00", "2026-12-16 24:00:00.000", false);
    // PostgreSQL accepts second 60 and carries it over into the next minute, here into the next
    // year.
    time("a leap second", "2016-12-31 23:59:60.000", false);
    time("February 30", "2026-02-30 10:00:00.000", false);
    time("a dot without digits", "2026-12-16 09:05:07.", false);
    time("a T", "2026-12-16T09:05:07.000", false);
    time("letters", "2026-12-16 09:05:0x.000", false);
}

} // namespace

// Backups, restores and the move between the stores, through the real kaoqin-admin: on
// SQLite, and with KAOQIN_TEST_DRIVER=postgresql on the throwaway server.
class KeepTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A desk registers all through the backup: the backup is one moment (as many entries
    // as rows, a count between those before and after), and the table's history continues it.
    void backupWhileADeskWrites()
    {
        TestDatabase db;
        upgrade();
        db.fillRows(20'000);
        auto table = openAttendanceTable();
        // The first commit after the fill moves the fill's log into the file, which takes a
        // while: done before the backup, so that the registers below fall within its copy.
        AttendanceCommands::registerEntry(*table, "写入", "会计", "王老师");
        QTemporaryDir backups;
        QProcess backup;
        backup.start(adminProgram(), {"backup", "--to", backups.path()});
        QVERIFY(backup.waitForStarted());
        const qint64 before = db.rowCount();
        // At least five registers, however soon the backup is done.
        int registered = 0;
        while (backup.state() != QProcess::NotRunning || registered < 5) {
            AttendanceCommands::registerEntry(*table, "写入", "会计", "王老师");
            ++registered;
            backup.waitForFinished(1);
        }
        const qint64 after = db.rowCount();
        QVERIFY2(backup.exitCode() == 0, backup.readAllStandardError().constData());
        const QString out = QString::fromUtf8(backup.readAllStandardOutput());
        const QString path = newestBackup(backups.path());
        QVERIFY(out.contains(path));
        QCOMPARE(filesIn(backups.path()), QStringList{QFileInfo(path).fileName()});

        const BackupSummary summary = BackupFile(path, "kq", AttendanceTable::fields()).inspect(BackupFile::Checks::Complete);
        QVERIFY2(before <= summary.rows && summary.rows <= after,
                 qPrintable(QString("%1 <= %2 <= %3").arg(before).arg(summary.rows).arg(after)));
        QCOMPARE(summary.entries, summary.rows); // each row and its entry, committed together
        QVERIFY(out.contains(QString("entry #%1, hash %2").arg(summary.headEntry).arg(summary.headHash)));

        const AdminRun against = admin({"check", "--against", path});
        QVERIFY2(against.exitCode == 0 && against.out.contains("continues the backup"), qPrintable(against.out + against.err));
        QVERIFY2(against.out.contains("The newest backup") || against.out.contains("No backup"), qPrintable(against.out));

        // check on the backup itself, as a database of its own.
        TestDatabase copy(TestDatabase::Create::NothingButConfig);
        copy.writeAlias(QString("[kq]\ndriver=sqlite\ndatabase=%1\n").arg(path));
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains(QString("%1 entries, the chain intact").arg(summary.entries)),
                 qPrintable(check.out + check.err));
    }

    // --keep N removes the older backups only once the new one is complete.
    void keepRemovesOlderBackups()
    {
        TestDatabase db;
        upgrade();
        QTemporaryDir backups;
        QStringList made;
        // Three backups and then a fourth with --keep 2: the new one and the third remain, the
        // first two go.
        for (int i = 0; i < 3; ++i)
            made << backupInto(backups.path());
        const AdminRun run = admin({"backup", "--to", backups.path(), "--keep", "2"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList left = BackupFolder(backups.path()).backups();
        QCOMPARE(left.size(), 2);
        // Newest first, so position 1 is the last backup made before this run.
        QCOMPARE(left.at(1), made.last());
        QVERIFY(run.out.contains(made.first()));
        // Keeping none would delete the backup just made, so 0 is refused as a usage error, code 2
        // and not 1.
        QCOMPARE(admin({"backup", "--keep", "0"}).exitCode, 2);
    }

    // SQLite -> PostgreSQL -> SQLite: 10,000 rows and their history, every value compared,
    // check passing on each.
    void moveToTheServerAndBack()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("the move needs the server (keep/tst_keep-postgresql)");
        QTemporaryDir backups;
        QList<QVariantList> originalRows;
        QList<QVariantList> originalEntries;
        QString fromSqlite;
        // Held by pointer because the driver changes twice in this test: SQLite for the source,
        // the server in the middle, SQLite again for the way back.
        std::unique_ptr<ScopedEnvironment> sqliteDriver = std::make_unique<ScopedEnvironment>("KAOQIN_TEST_DRIVER", "sqlite");
        // Stays alive to the end, since the last check goes back to this database.
        auto source = std::make_unique<TestDatabase>();
        upgrade();
        fillVaried(*source, 10'000);
        {
            // The inserts are entries 1 to 10,000. Removing the last row is entry 10,001, the
            // stamp on the first row 10,002 and its new name 10,003.
            auto table = openAttendanceTable();
            table->last();
            table->remove();
            table->first();
            AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(10, 0, 0, 500), QLocale::c());
            table->edit();
            table->setFieldValue(AttendanceTable::name, QString("张三"));
            table->post();
        }
        // The revert adds entry 10,004 and removes nothing. It aims at the stamp although the same
        // row was edited after it, so the new name has to survive.
        QCOMPARE(admin({"revert", "10002"}).exitCode, 0); // the stamp undone
        originalRows = rows();
        originalEntries = entries();
        // 10,000 rows less the one removed.
        QCOMPARE(originalRows.size(), 9'999);
        QCOMPARE(originalEntries.size(), 10'004);
        QCOMPARE(originalEntries.last().at(8).toLongLong(), 10'002);
        fromSqlite = backupInto(backups.path());
        // Brings back "postgresql", so the next TestDatabase is made on the server while the
        // source lives on.
        sqliteDriver.reset();

        TestDatabase server;
        upgrade();
        AdminRun run = admin({"restore", fromSqlite});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        run = admin({"check"});
        // The 10,004 entries of the source and the one the restore writes about itself.
        QVERIFY2(run.exitCode == 0 && run.out.contains("10005 entries, the chain intact"), qPrintable(run.out + run.err));
        QCOMPARE(rows(), originalRows);
        QList<QVariantList> onServer = entries();
        QCOMPARE(onServer.size(), originalEntries.size() + 1);
        QCOMPARE(onServer.last().at(4).toString(), "restore");
        // The restore's own entry has no counterpart in the source, so only the part before it is
        // compared.
        QCOMPARE(onServer.mid(0, originalEntries.size()), originalEntries);
        run = admin({"check", "--against", fromSqlite});
        QVERIFY2(run.exitCode == 0 && run.out.contains("restored from it"), qPrintable(run.out + run.err));
        // A desk on the server goes on where the keys left off.
        {
            auto table = openAttendanceTable();
            AttendanceCommands::registerEntry(*table, "新生", "会计", "王老师");
        }
        const QString fromServer = backupInto(backups.path());
        const QList<QVariantList> serverRows = rows();
        // Not the key of the record deleted at the end, which the history names.
        QCOMPARE(serverRows.last().at(0).toLongLong(), 10'001);
        onServer = entries();

        // The first guard has already ended, so this one remembers "postgresql" and restores that
        // when the test is over.
        sqliteDriver = std::make_unique<ScopedEnvironment>("KAOQIN_TEST_DRIVER", "sqlite");
        TestDatabase back;
        upgrade();
        run = admin({"restore", fromServer});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        run = admin({"check"});
        // The server's backup holds 10,006 entries: 10,004 from SQLite, the first restore and the
        // new student. This restore adds one more.
        QVERIFY2(run.exitCode == 0 && run.out.contains("10007 entries, the chain intact"), qPrintable(run.out + run.err));
        QCOMPARE(rows(), serverRows);
        const QList<QVariantList> backHome = entries();
        QCOMPARE(backHome.mid(0, onServer.size()), onServer);
        QCOMPARE(backHome.last().at(4).toString(), "restore");
        run = admin({"check", "--against", fromServer});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // The original desk keeps its own history's witness, unchanged by the move.
        source->activate();
        QCOMPARE(admin({"check", "--against", fromSqlite}).exitCode, 0);
    }

    // Rows and entries go in COPY's binary form only into the column types kaoqin makes;
    // into others in its text form. Either way every value arrives as it was.
    void restoreIntoOtherColumnTypes_data()
    {
        QTest::addColumn<QString>("alter");
        QTest::addColumn<QString>("rowsForm");
        QTest::addColumn<QString>("entriesForm");
        // An empty statement leaves the tables as they were made, the case in which both go in
        // binary.
        QTest::newRow("kaoqin's types") << QString() << "binary" << "binary";
        // The form is chosen for each table by itself: a changed key in kq turns the rows to text
        // while the entries stay binary.
        QTest::newRow("an integer key") << "ALTER TABLE kq ALTER COLUMN id TYPE integer" << "text" << "binary";
        // A time without a set precision has the same binary form as one with it, so the rows stay
        // binary.
        QTest::newRow("a time of any precision")
            << "ALTER TABLE kq ALTER COLUMN \"累计时间\" TYPE time" << "binary" << "binary";
        QTest::newRow("hosts as varchar") << "ALTER TABLE kq_history ALTER COLUMN host TYPE varchar(64)" << "binary" << "text";
        QTest::newRow("reverted numbers as integer")
            << "ALTER TABLE kq_history ALTER COLUMN reverts TYPE integer" << "binary" << "text";
    }

    void restoreIntoOtherColumnTypes()
    {
        QFETCH(QString, alter);
        QFETCH(QString, rowsForm);
        QFETCH(QString, entriesForm);
        if (!TestDatabase::isPostgres())
            QSKIP("the restore into the server (keep/tst_keep-postgresql)");
        QTemporaryDir backups;
        QString file;
        QList<QVariantList> originalRows;
        QList<QVariantList> originalEntries;
        {
            // Made before the source and so destroyed after it; at the end of the block the driver
            // is the server's again.
            const ScopedEnvironment sqliteDriver("KAOQIN_TEST_DRIVER", "sqlite");
            TestDatabase source;
            upgrade();
            fillVaried(source, 300);
            // Entry 301, after the 300 inserts. The revert that follows brings the row back as
            // entry 302, so the history holds a delete and an entry with a reverted number.
            source.exec("DELETE FROM kq WHERE rowid = 7");
            QCOMPARE(admin({"revert", "301"}).exitCode, 0);
            originalRows = rows();
            originalEntries = entries();
            file = backupInto(backups.path());
        }
        TestDatabase server;
        upgrade();
        // Altered after upgrade(), because the history table must exist before its columns can be
        // changed.
        if (!alter.isEmpty())
            server.exec(alter);
        // The form used shows only in the log of this category, which arrives on the error output.
        const AdminRun run = adminLogging({"restore", file}, "kaoqin.keep");
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains("rows in COPY's " + rowsForm) && run.err.contains("entries in COPY's " + entriesForm),
                 qPrintable(run.err));
        QCOMPARE(rows(), originalRows);
        QCOMPARE(entries().mid(0, originalEntries.size()), originalEntries);
        if (alter.contains("kq_history"))
            return; // check asks for the history's own column types
        const AdminRun check = admin({"check"});
        // 302 entries from the source and the restore's own.
        QVERIFY2(check.exitCode == 0 && check.out.contains("303 entries, the chain intact"), qPrintable(check.out + check.err));
    }

    // A row the server refuses late in a restore of many rows (sent while the next are
    // made) undoes all of it, with the server's reason: no row, no entry, the history's
    // trigger on again.
    void aRefusedRowUndoesTheWholeRestore()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("the restore into the server (keep/tst_keep-postgresql)");
        QTemporaryDir backups;
        QString file;
        {
            const ScopedEnvironment sqliteDriver("KAOQIN_TEST_DRIVER", "sqlite");
            TestDatabase source;
            upgrade();
            // Row 39,000 of 40,000 lies far into the transfer, so thousands of rows are already on
            // their way when the server refuses it.
            fillVaried(source, 40'000);
            source.exec("UPDATE kq SET \"姓名\" = '拒绝' WHERE rowid = 39000");
            file = backupInto(backups.path());
        }
        TestDatabase server;
        upgrade();
        // The constraint is added only on the server; the backup itself is sound, so the refusal
        // comes from the server and not from the checks made before.
        server.exec("ALTER TABLE kq ADD CONSTRAINT no_refused_name CHECK (\"姓名\" <> '拒绝')");
        const AdminRun run = admin({"restore", file});
        QCOMPARE(run.exitCode, 1);
        // The constraint's name shows that the server's reason got through; "lost" would mean that
        // it was taken for a broken connection.
        QVERIFY2(run.err.contains("no_refused_name") && !run.err.contains("lost"), qPrintable(run.err));
        QCOMPARE(server.rowCount(), 0);
        QCOMPARE(entries().size(), 0);
        // A row written now must make an entry again, which shows that the history's trigger works
        // after the undone restore.
        server.exec("INSERT INTO kq (\"姓名\") VALUES ('学生')");
        QCOMPARE(entries().size(), 1);
    }

    // A table that holds rows is replaced only with --replace, which backs it up first;
    // open desks see the restored table within a second.
    void replaceBacksUpFirstAndDesksFollow()
    {
        TestDatabase db;
        upgrade();
        db.fillRows(3);
        QTemporaryDir backups;
        const QString three = backupInto(backups.path());
        db.fillRows(4);
        auto desk = openAttendanceTable();
        // Without this the desk would keep showing the rows it has read.
        desk->followOthers();
        QCOMPARE(desk->rowCount(), 7);

        AdminRun run = admin({"restore", three});
        // Code 2 marks a refusal before any work, unlike code 1 for a restore that failed.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("holds 7 rows and 7 history entries") && run.err.contains("--replace"), qPrintable(run.err));
        QCOMPARE(db.rowCount(), 7);

        run = admin({"restore", three, "--replace"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // No folder was named for the backup --replace makes, so it is in the data directory,
        // which here belongs to the test.
        const QString safety = newestBackup(DatabaseConfig::dataDirectory() + "/backups");
        QVERIFY(!safety.isEmpty());
        // The seven rows the restore replaced, not the three it brought.
        QCOMPARE(BackupFile(safety, "kq", AttendanceTable::fields()).inspect().rows, 7);
        QCOMPARE(db.rowCount(), 3);
        // Runs the event loop while it waits, which the desk needs to learn of the change.
        QTRY_COMPARE_WITH_TIMEOUT(desk->rowCount(), 3, 1000);
        QCOMPARE(admin({"check"}).exitCode, 0);
        // The entries after the restore are chained on from it.
        AttendanceCommands::registerEntry(*desk, "李四", "会计", "王老师");
        run = admin({"check"});
        // Three entries from the backup, the restore's own, and the new student. The four later
        // inserts are gone from the history with their rows.
        QVERIFY2(run.exitCode == 0 && run.out.contains("5 entries, the chain intact"), qPrintable(run.out + run.err));
    }

    // check --against: the history must continue the backup's. Entries removed from the
    // end, or a history rebuilt, fail it, though the chain itself holds.
    void checkAgainstTheWitness_data()
    {
        QTest::addColumn<QString>("tampering");
        QTest::newRow("entries removed from the end") << "tail";
        QTest::newRow("history rebuilt") << "rebuilt";
    }
    void checkAgainstTheWitness()
    {
        QFETCH(QString, tampering);
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        for (const QString name : {"甲", "乙", "丙"})
            AttendanceCommands::registerEntry(*table, name, "会计", "王老师");
        QTemporaryDir backups;
        const QString backup = backupInto(backups.path());
        AttendanceCommands::registerEntry(*table, "丁", "会计", "王老师");
        // One entry more than the backup holds is a plain continuation, so the check passes until
        // the history is tampered with.
        QCOMPARE(admin({"check", "--against", backup}).exitCode, 0);
        table.reset();

        QString expected;
        if (tampering == "tail") {
            // What the owner of the file or the server can do and the chain cannot show.
            if (TestDatabase::isPostgres()) {
                // Removes entry 3, which the backup holds, and entry 4, which it does not. What is
                // left is a shorter but unbroken chain, so only the backup can tell.
                db.exec("DELETE FROM kq_history WHERE id >= 3");
            } else {
                // The trigger goes first so that the DELETE can pass, and the counter is set back
                // so that the next entry would be number 3 again, leaving no gap.
                sqlite3(db.databasePath(), "DROP TRIGGER kq_history_kept; DELETE FROM kq_history WHERE id >= 3; "
                                           "UPDATE sqlite_sequence SET seq = 2 WHERE name = 'kq_history';");
            }
            expected = "entry #3 is gone";
        } else {
            if (TestDatabase::isPostgres())
                QSKIP("rebuilding the chain on the server is the owner's own business; tried on SQLite");
            // All hashes are cleared and entry 1 is altered, so the next write seals the false
            // content into a chain that is consistent in itself but not the backup's.
            sqlite3(db.databasePath(), "DROP TRIGGER kq_history_unchanged; UPDATE kq_history SET hash = NULL; "
                                       "UPDATE kq_history SET after = json_set(after, '$.姓名', '戊') WHERE id = 1;");
            auto desk = openAttendanceTable(); // seals the rebuilt chain with its next write
            AttendanceCommands::registerEntry(*desk, "己", "会计", "王老师");
            expected = "the history was rebuilt since";
        }
        // Code 1 and the reason: the check compares with the backup's hashes as well as following
        // the chain.
        const AdminRun run = admin({"check", "--against", backup});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(expected), qPrintable(run.out + run.err));
    }

    // A backup made before the history kept the number a revert undid has no such column:
    // it is restored all the same, and the chain holds.
    void anOlderBackupIsRestored()
    {
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        for (const QString name : {"甲", "乙"})
            AttendanceCommands::registerEntry(*table, name, "会计", "王老师");
        table.reset();
        QTemporaryDir backups;
        const QString file = backupInto(backups.path());
        // The triggers name the column, and SQLite refuses to drop a column that a trigger still
        // uses, so they go first. Both the history and its desk table lose it.
        sqlite3(file, "DROP TRIGGER kq_history_insert; DROP TRIGGER kq_history_update; DROP TRIGGER kq_history_delete; "
                      "DROP TRIGGER kq_history_unchanged; ALTER TABLE kq_history DROP COLUMN reverts; "
                      "ALTER TABLE kq_history_desk DROP COLUMN reverts;");
        // Read from the live database, which still has the column; neither entry is a revert, so
        // its loss in the file changes no value.
        const QList<QVariantList> before = entries();
        AdminRun run = admin({"restore", file, "--replace"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        run = admin({"check", "--against", file});
        // Two registers and the restore's own entry.
        QVERIFY2(run.exitCode == 0 && run.out.contains("3 entries, the chain intact"), qPrintable(run.out + run.err));
        QCOMPARE(entries().mid(0, 2), before);
    }

    // Files restore refuses, each with its reason; the table stays as it was.
    void restoreRefusesBadFiles_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("truncated") << "truncate" << "it is cut short";
        QTest::newRow("not a database") << "text" << "it is not a SQLite database";
        QTest::newRow("a damaged page") << "page" << "it is damaged (SQLite's integrity check)";
        QTest::newRow("without kq") << "other" << "it holds no table kq";
        QTest::newRow("without history") << "nohistory" << "it holds no history of kq";
        QTest::newRow("a field missing") << "nofield" << "has no field '状态'";
        QTest::newRow("chain edited") << "chain" << "its history was changed afterwards: entry #2 was changed afterwards";
        QTest::newRow("missing") << "missing" << "Cannot read";
        // Refused by the server in the midst of the rows: its own words, not a lost connection.
        QTest::newRow("a name the server's column cannot hold") << "toolong" << "value too long for type character varying(8)";
    }
    void restoreRefusesBadFiles()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        if (damage == "toolong" && !TestDatabase::isPostgres())
            QSKIP("SQLite keeps texts of any length");
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        for (const QString name : {"甲", "乙", "丙"})
            AttendanceCommands::registerEntry(*table, name, "会计", "王老师");
        table.reset();
        QTemporaryDir backups;
        const QString file = backupInto(backups.path());
        // Deleting the rows writes history entries of its own, so the history has to be emptied
        // after this and not before.
        db.exec("DELETE FROM kq"); // the empty table a restore would fill
        if (TestDatabase::isPostgres())
            db.exec("TRUNCATE kq_history");
        else
            sqlite3(db.databasePath(), "DROP TRIGGER kq_history_kept; DELETE FROM kq_history;");

        QFile target(file);
        if (damage == "truncate") {
            // SQLite's header still names the full number of pages, so half a file is recognised
            // as cut short.
            QVERIFY(target.resize(target.size() / 2));
        } else if (damage == "text") {
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write("姓名,专业\n张三,会计\n");
            target.close();
        } else if (damage == "page") {
            // The header of kq's first page overwritten: the file keeps its size.
            const qint64 page = sqlite3(file, "SELECT (rootpage - 1) * (SELECT page_size FROM pragma_page_size) "
                                              "FROM sqlite_master WHERE name = 'kq'")
                                    .trimmed()
                                    .toLongLong();
            // 0 would be the file's first page with the database header, or an answer that was no
            // number; overwriting either would test something else.
            QVERIFY(page > 0);
            QVERIFY(target.open(QIODevice::ReadWrite));
            // In a b-tree page header, bytes 3 to 7 hold the number of cells, the start of their
            // content and the count of loose bytes. The page's type in byte 0 stays valid, so only
            // a check of the content finds the damage.
            QVERIFY(target.seek(page + 3));
            target.write("\xff\xff\xff\xff\xff");
            target.close();
        } else if (damage == "other") {
            // The shell would open the existing file and add a table to it; removed first, it
            // starts an empty one.
            QFile::remove(file);
            sqlite3(file, "CREATE TABLE students (name TEXT)");
        } else if (damage == "nohistory") {
            sqlite3(file, "DROP TABLE kq_history");
        } else if (damage == "nofield") {
            // These triggers copy the fields of kq and so name the column; it cannot be dropped
            // while they exist.
            sqlite3(file, "DROP TRIGGER kq_history_insert; DROP TRIGGER kq_history_update; DROP TRIGGER kq_history_delete; "
                          "ALTER TABLE kq DROP COLUMN \"状态\"");
        } else if (damage == "chain") {
            // The entry keeps its old hash, so its content no longer fits; the message has to name
            // entry 2.
            sqlite3(file, "DROP TRIGGER kq_history_unchanged; "
                          "UPDATE kq_history SET after = json_set(after, '$.姓名', '戊') WHERE id = 2;");
        } else if (damage == "missing") {
            QFile::remove(file);
        } else if (damage == "toolong") {
            // Ten characters, two more than varchar(8) takes. SQLite does not enforce the length,
            // so the file can hold them.
            sqlite3(file, "UPDATE kq SET \"姓名\" = '一二三四五六七八九十' WHERE rowid = 2");
        }
        const AdminRun run = admin({"restore", file});
        QCOMPARE(run.exitCode, 1);
        // Every reason must be the file's or the server's own; "was lost" would blame the
        // connection.
        QVERIFY2(run.err.contains(message) && !run.err.contains("was lost"), qPrintable(run.err));
        QCOMPARE(db.rowCount(), 0);
        // The history is counted too: a failed restore must not leave even its own entry.
        QCOMPARE(db.scalar("SELECT count(*) FROM kq_history").toLongLong(), 0);
    }

    // A backup that cannot be written leaves no file and the older backups as they were.
    void failedBackupsLeaveNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder not writable") << "immutable" << "Cannot write in the backup folder";
        QTest::newRow("folder cannot be made") << "gone" << "Cannot make the backup folder";
        QTest::newRow("disk full") << "full" << "full";
        QTest::newRow("killed") << "kill" << "";
        QTest::newRow("history of an earlier version") << "old-history" << "kaoqin-admin upgrade puts it right";
    }
    void failedBackupsLeaveNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        TestDatabase db;
        upgrade();
        // The kill has to strike while the file is being written, so that case has a thousand
        // times the rows.
        db.fillRows(fault == "kill" ? 100'000 : 100);
        // Mounted in every case but used only for the full disk; 8 MiB holds the first backup with
        // its 100 rows, not the one after 60,000 more.
        SmallDisk disk(8 * 1024 * 1024);
        QTemporaryDir local;
        const QString folder = fault == "full" ? disk.path() : local.path();
        if (fault == "full" && !disk.available())
            QSKIP("a small disk of its own needs root");
        // Made before anything is broken. The --keep 1 of the later runs would remove it if the
        // new backup counted as complete.
        const QString older = backupInto(folder);
        const QStringList before = filesIn(folder);
        const QByteArray olderBytes = [&] {
            QFile file(older);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        AdminRun run;
        if (fault == "immutable") {
            // The guard ends with this branch, so the folder is writable again when the temporary
            // directory is cleaned up.
            UnwritableFile guard(folder);
            if (!guard.isUnwritable())
                QSKIP("root writes in any folder that chattr cannot make immutable here");
            run = admin({"backup", "--to", folder, "--keep", "1"});
        } else if (fault == "old-history") {
            // With one of the history's triggers gone the schema is no longer the expected one,
            // and the backup must refuse it instead of copying an incomplete history.
            db.exec(TestDatabase::isPostgres() ? "DROP TRIGGER kq_history_delete ON kq" : "DROP TRIGGER kq_history_delete");
            run = admin({"backup", "--to", folder, "--keep", "1"});
        } else if (fault == "gone") {
            // Nobody can make a folder under /proc, not even root, so this works whoever runs the
            // tests.
            run = admin({"backup", "--to", "/proc/kaoqin-usb-stick/backups"});
        } else if (fault == "full") {
            db.fillRows(60'000); // more than the disk has left
            run = admin({"backup", "--to", folder, "--keep", "1"});
        } else {
            QProcess backup;
            backup.start(adminProgram(), {"backup", "--to", folder, "--keep", "1"});
            QVERIFY(backup.waitForStarted());
            // filesIn() also lists hidden files, so the part file is seen as soon as it exists.
            QTRY_VERIFY_WITH_TIMEOUT(filesIn(folder).size() > before.size(), 20'000); // the part being written
            backup.kill();
            backup.waitForFinished();
            // Proves that the process was still running when killed; a backup that had ended first
            // would show a normal exit.
            QVERIFY(backup.exitStatus() == QProcess::CrashExit);
            // The part file is on the disk but must not be listed as a backup.
            QCOMPARE(BackupFolder(folder).backups(), QStringList{older});
        }
        if (fault != "kill") {
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
            // Names only; the content of the older backup is compared below, for the killed run
            // too.
            QCOMPARE(filesIn(folder), before);
        }
        QFile file(older);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), olderBytes);
        // The next backup takes away what a stopped one left.
        if (fault == "kill") {
            const QString next = backupInto(folder);
            // The older backup and the new one: the part file of the killed run is gone.
            QCOMPARE(filesIn(folder).size(), before.size() + 1);
            QVERIFY(filesIn(folder).contains(QFileInfo(next).fileName()));
        }
    }
    // The texts a restore hashes for the server are the server's own texts of the same
    // time and fields; any form it does not know exactly is left to the server.
    void entryTextsAreTheServers_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("known");
        entryTextRows();
    }

    void entryTextsAreTheServers()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, text);
        QFETCH(bool, known);
        // An empty result means that the form is not known and the server has to make the text.
        const std::optional<QByteArray> made = kind == "jsonb" ? PostgresEntryText::jsonb(text) : PostgresEntryText::time(text);
        QCOMPARE(made.has_value(), known);
        // A form left to the server may be one it refuses or rewrites, so there is nothing to
        // compare; on SQLite only the choice itself is tested.
        if (!known || !TestDatabase::isPostgres())
            return;
        TestDatabase db;
        // The inner cast marks the parameter as text, so the server parses it as JSON itself and
        // writes it out in its own form. For a time, "+00" is added and the result shown in UTC,
        // so the server's time zone has no part in it.
        const QString sql = kind == "jsonb" ? QStringLiteral("SELECT CAST(CAST(? AS text) AS jsonb)::text")
                                            : QStringLiteral("SELECT to_char(CAST(CAST(? AS text) || '+00' AS timestamptz) "
                                                             "AT TIME ZONE 'UTC', %1)")
                                                  .arg(Engine::quoteName(PostgresHistoryDialect::timeFormat));
        QCOMPARE(*made, db.scalar(sql, {QString::fromUtf8(text)}).toString().toUtf8());
    }

    // A backup whose entries have forms only the server knows (a time finer than its
    // microseconds, a fraction in the fields) is restored through the server, chained
    // on its texts.
    void restoreLeavesUnknownFormsToTheServer()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("the restore into the server (keep/tst_keep-postgresql)");
        QTemporaryDir backups;
        QString file;
        {
            ScopedEnvironment sqliteDriver("KAOQIN_TEST_DRIVER", "sqlite");
            TestDatabase source;
            upgrade();
            fillVaried(source, 20);
            // Written past the program, so the entry has no hash yet. The seventh digit of its
            // time and the number 1.50 are both forms that entryTextRows() lists as unknown.
            source.exec("INSERT INTO kq_history (at, action, row_key, before, after) VALUES "
                        "('2026-12-16 09:05:07.1234567', 'edit', 3, '{\"姓名\":\"生3\",\"n\":1.50}', '{\"姓名\":\"张三\"}')");
            {
                auto table = openAttendanceTable(); // seals the entry with its next write
                AttendanceCommands::registerEntry(*table, "新生", "会计", "王老师");
            }
            // The source must be intact before the backup, or the restore would refuse the file
            // for another reason.
            QCOMPARE(admin({"check"}).exitCode, 0);
            file = backupInto(backups.path());
        }
        TestDatabase server;
        upgrade();
        AdminRun run = admin({"restore", file});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        run = admin({"check"});
        // 20 inserts, the entry added by hand, the new student and the restore's own.
        QVERIFY2(run.exitCode == 0 && run.out.contains("23 entries, the chain intact"), qPrintable(run.out + run.err));
        // The space after the colon is the server's way of writing jsonb, while the entry was
        // stored without one.
        QCOMPARE(server.scalar("SELECT after::text FROM kq_history WHERE row_key = 3 AND action = 'edit'").toString(),
                 "{\"姓名\": \"张三\"}");
        // jsonb keeps the trailing zero of a fraction, so it must come back as 1.50 and not 1.5.
        QCOMPARE(server.scalar("SELECT before->>'n' FROM kq_history WHERE row_key = 3 AND action = 'edit'").toString(), "1.50");
    }
};

// Runs with a QCoreApplication and no display; the event loop and QProcess need no more.
QTEST_GUILESS_MAIN(KeepTest)
#include "tst_keep.moc"
