/*
 * Tests the checker first, then relies on it. Hand-made tables with known damage show which
 * faults, lost commands and pending writes CrashCheck reports. A real worker is then killed to
 * show that its write-ahead log is recovered, and CrashLoop runs whole series of kills on both
 * databases. The plan ties these together: the same seed gives the same commands, so the expected
 * rows can be worked out without asking the worker.
 */
#include "AcknowledgementLog.h"
#include "CrashCheck.h"
#include "CrashLoop.h"
#include "CrashPlan.h"
#include "PageDamage.h"
#include "TestDatabase.h"
#include "TimeOfDay.h"
#include "UnwritableFile.h"
#include "WorkerProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <optional>

namespace {

// The worker gets this seed on its command line and the checks build their plan from it; with two
// different seeds the stored rows would not match the expected ones.
constexpr quint64 seed = 20240315;

// The stored form of a value of CrashPlan::rowAfter.
QVariant stored(const QVariant &value)
{
    if (value.typeId() == QMetaType::QTime)
        return TimeOfDay::toStorage(value.toTime());
    return value;
}

void insertRow(const TestDatabase &db, const QVariantList &values)
{
    QVariantList bound;
    for (const QVariant &value : values)
        bound << stored(value);
    // The NULL lets SQLite number the row itself. In a fresh table filled without gaps, plan row 0
    // gets rowid 1, row 1 gets rowid 2, and so on.
    db.exec(QStringLiteral("INSERT INTO kq VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), bound);
}

} // namespace

// The crash loop's check over hand-made tables, then short crash loops on SQLite (the
// client killed) and PostgreSQL (the server killed).
class CrashLoopTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkFindsWhatIsWrong_data()
    {
        QTest::addColumn<qint64>("applied");
        QTest::addColumn<QList<int>>("steps"); // commands written per row, 0 for none
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("pendingWritten");
        QTest::addColumn<qint64>("lost");
        QTest::addColumn<QString>("fault"); // in the faults, or "" for none

        // 21 commands: rows 0 and 1 whole, row 2 through its first total; the next
        // command stamps row 2's second class start.
        QTest::newRow("as written") << 21LL << QList<int>{8, 8, 5} << "" << false << 0LL << "";
        // The table holds 8 + 8 + 6 = 22 commands while 21 are acknowledged. The extra one may
        // have been committed just before its acknowledgement was cut off, so it is reported as
        // pendingWritten and not as a fault.
        QTest::newRow("pending command written") << 21LL << QList<int>{8, 8, 6} << "" << true << 0LL << "";
        // With 24 = 3 * 8 commands applied, the next one registers a new row. Its absence here and
        // its presence in the following case are both allowed.
        QTest::newRow("pending register not written") << 24LL << QList<int>{8, 8, 8} << "" << false << 0LL << "";
        QTest::newRow("pending register written") << 24LL << QList<int>{8, 8, 8, 1} << "" << true << 0LL << "";
        // Here 8 + 8 + 4 = 20 commands are stored of the 21 acknowledged, so one is lost. Row 2
        // should hold 21 - 16 = 5 of them, the number in the message.
        QTest::newRow("acknowledged stamp lost")
            << 21LL << QList<int>{8, 8, 4} << "" << false << 1LL << "c0000002: 1 of its 5 written commands are missing";
        QTest::newRow("acknowledged register lost")
            << 21LL << QList<int>{8, 8} << "" << false << 5LL << "c0000002: 5 of its 5 written commands are missing";
        // The missing row costs all 8 of its commands. Positions count from 0, so row 2 moves up
        // to position 1.
        QTest::newRow("row in the middle lost")
            << 21LL << QList<int>{8, 0, 5} << "" << false << 8LL << "position 1 holds c0000002 where c0000001 belongs";
        // Nothing counts as lost here: the row mixes the values of two steps, so no number of
        // commands can be assigned to it.
        QTest::newRow("total half written")
            << 21LL << QList<int>{8, 8, 5} << "old accumulated" << false << 0LL << "which no prefix of its commands leaves";
        QTest::newRow("row written twice")
            << 21LL << QList<int>{8, 8, 5} << "twice" << false << 0LL << "c0000002 is stored twice, at 2 and 3";
        // Command 21 is the pending one, but registering row 3 would be command 24, so this row
        // cannot be explained as a pending write.
        QTest::newRow("row no command registered")
            << 21LL << QList<int>{8, 8, 5, 1} << "" << false << 0LL << "c0000003 is stored, but no command registered it";
        QTest::newRow("table cannot be opened")
            << 21LL << QList<int>{8, 8, 5} << "drop field" << false << 0LL
            << "the table does not open and read again: Table1: Field '状态' not found";
        // Only the start of the message is compared, since what follows depends on the damaged
        // page.
        QTest::newRow("damaged page")
            << 21LL << QList<int>{8, 8, 5} << "garbage page" << false << 0LL << "integrity_check: ";
    }
    void checkFindsWhatIsWrong()
    {
        QFETCH(qint64, applied);
        QFETCH(QList<int>, steps);
        QFETCH(QString, damage);
        QFETCH(bool, pendingWritten);
        QFETCH(qint64, lost);
        QFETCH(QString, fault);

        TestDatabase db;
        const CrashPlan plan(seed);
        qint64 last = -1;
        for (qint64 row = 0; row < steps.size(); ++row) {
            // A row with 0 steps is left out, and last ends as the plan index of the last row
            // inserted, which the damage below is applied to.
            if (steps[row] > 0)
                insertRow(db, plan.rowAfter(last = row, steps[row]));
        }
        if (damage == u"old accumulated") {
            // The class length of the total written, the accumulated time of the step before.
            const QVariant before = plan.rowAfter(last, steps.last() - 1).at(7);
            // For steps 8, 8, 5 the last row is 2: its accumulated time goes back to the value
            // after 4 commands, in the row with rowid 3, while its other columns keep the state
            // after 5.
            db.exec(QStringLiteral("UPDATE kq SET \"累计时间\" = ? WHERE rowid = ?"), {stored(before), last + 1});
        } else if (damage == u"twice") {
            insertRow(db, plan.rowAfter(last, steps.last()));
        } else if (damage == u"drop field") {
            db.exec(QStringLiteral("ALTER TABLE kq DROP COLUMN \"状态\""));
        } else if (damage == u"garbage page") {
            PageDamage::inMiddle(db.databasePath());
        }

        const CrashCheck::Result result = CrashCheck::check(plan, applied);
        if (fault.isEmpty())
            QVERIFY2(result.ok(), qPrintable(result.faults.join(u'\n')));
        else
            QVERIFY2(result.faults.join(u'\n').contains(fault), qPrintable(result.faults.join(u'\n')));
        QCOMPARE(result.pendingWritten, pendingWritten);
        QCOMPARE(result.lostCommands, lost);
    }

    // A write-ahead log left by a killed writer is recovered, not discarded: the rows in
    // it show when the data layer opens the file, also when the file itself is read-only.
    void walLeftByAKilledWriterIsRecovered_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable file") << false;
        QTest::newRow("read-only file") << true;
    }
    void walLeftByAKilledWriterIsRecovered()
    {
        QFETCH(bool, readOnly);
        TestDatabase db;
        const QString logPath = db.folder() + QStringLiteral("/acknowledged.log");
        AcknowledgementLog log(logPath);
        {
            WorkerProcess worker(logPath, seed);
            QVERIFY(worker.start(0));
            QCOMPARE(worker.nextLine(30'000), QStringLiteral("ready"));
            // An empty log gives no value, which counts as -1 and keeps the wait going.
            QTRY_VERIFY_WITH_TIMEOUT(log.lastAcknowledged().value_or(-1) >= 20, 30'000);
            // The kill must come while the worker has the database open: SQLite normally folds the
            // log into the database file when the last connection closes, and then nothing would
            // be left to recover.
            worker.kill();
        }
        // Read only after the kill, because the worker may have acknowledged more since the wait
        // ended. Commands count from 0, so last + 1 is both the number acknowledged and the index
        // of the pending one.
        const qint64 pending = *log.lastAcknowledged() + 1;
        QVERIFY(QFileInfo(db.databasePath() + QStringLiteral("-wal")).size() > 0);
        // The database file without its log holds the table and none of the rows.
        const QString alone = db.folder() + QStringLiteral("/alone.sqlite");
        // Under its new name the copy has no -wal file beside it, so SQLite sees the main file
        // alone. A count of 0 proves that the rows found later came out of the log.
        QVERIFY(QFile::copy(db.databasePath(), alone));
        {
            // The inner block ends the query and the connection object before removeDatabase,
            // which requires that neither is still in use.
            auto copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alone"));
            copy.setDatabaseName(alone);
            QVERIFY(copy.open());
            QSqlQuery count(copy);
            QVERIFY(count.exec(QStringLiteral("SELECT count(*) FROM kq")) && count.next());
            QCOMPARE(count.value(0).toInt(), 0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("alone"));

        // Declared out here so that the guard stays in force through the check below and not just
        // inside the if.
        std::optional<UnwritableFile> unwritable;
        if (readOnly) {
            unwritable.emplace(db.databasePath());
            if (!unwritable->isUnwritable())
                QSKIP("cannot make the database file unwritable here");
        }
        const CrashCheck::Result result = CrashCheck::check(CrashPlan(seed), pending);
        QVERIFY2(result.ok(), qPrintable(result.faults.join(u'\n')));
        // Command 20 or a later one was acknowledged. Commands 0 to 15 fill rows 0 and 1, so row 2
        // must have been registered.
        QVERIFY(result.rows >= 3);
    }

    void sqliteClientKilled()
    {
        CrashLoop::Options options;
        options.kills = 25;
        options.seed = seed;
        const CrashLoop::Report report = CrashLoop::onSqlite(options);
        qInfo("%s", qPrintable(report.summary(QStringLiteral("client kills"))));
        QVERIFY2(report.faults.isEmpty(), qPrintable(report.faults.join(u'\n')));
        QCOMPARE(report.survived, options.kills);
        QCOMPARE(report.lostCommands, 0);
        // Without this the test could pass on a loop in which no command ever got through.
        QVERIFY(report.acknowledged > 0);
    }

    void postgresServerCrashed()
    {
        CrashLoop::Options options;
        options.kills = 5;
        options.seed = seed;
        options.maxDelayMs = 300;
        const CrashLoop::Report report = CrashLoop::onPostgres(options, 54332);
        qInfo("%s", qPrintable(report.summary(QStringLiteral("server crashes"))));
        QVERIFY2(report.faults.isEmpty(), qPrintable(report.faults.join(u'\n')));
        QCOMPARE(report.survived, options.kills);
        // A worker survives the crash of its server and reports the command it was on as failed,
        // so failures must match the kills in number. The SQLite loop has no such check because
        // there the worker itself dies.
        QCOMPARE(report.failedCommands, options.kills);
        QCOMPARE(report.lostCommands, 0);
        QVERIFY(report.acknowledged > 0);
    }
};

QTEST_GUILESS_MAIN(CrashLoopTest)
#include "tst_crashloop.moc"
