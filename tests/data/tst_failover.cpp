#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "ErrorOf.h"
#include "KaoqinError.h"
#include "PostgresSettings.h"
#include "Table.h"
#include "TestDatabase.h"
#include "ThrowawayPostgres.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <memory>
#include <thread>
#include <vector>

using namespace AttendanceTable;

namespace {

// The postmaster's process id, from the first line of its pid file.
pid_t postmasterOf(const ThrowawayPostgres &server)
{
    QFile file(server.folder() + QStringLiteral("/data/postmaster.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toInt();
}

// As a grid paints it: a read that fails shows nothing.
QString lastName(Table &table)
{
    const qint64 rows = table.rowCount();
    try {
        return rows > 0 ? table.value(rows - 1, 0).toString() : QString();
    } catch (const KaoqinError &) {
        return {};
    }
}

} // namespace

// Servers that go away or are full. A primary with a synchronous standby, made by
// PostgreSQL's own streaming replication.
// Desks register through the data layer while the primary is killed (-9) and the standby
// promoted: every acknowledged register is on the new primary, none twice, the history's
// chain holds, and desks left idle follow the new primary by themselves.
class FailoverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void acknowledgedRegistersSurviveThePromotion()
    {
        ThrowawayPostgres::Options durable;
        durable.durable = true;
        ThrowawayPostgres primary(durable);
        primary.start();
        ThrowawayPostgres standby(ThrowawayPostgres::Options{});
        standby.startAsStandbyOf(primary);
        primary.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE kaoqin"));

        TestDatabase config(TestDatabase::Create::NothingButConfig);
        QFile::remove(config.databasesIni()); // init writes it
        const QString first = QString::number(primary.port());
        const QString second = QString::number(standby.port());
        const AdminRun init = admin({"init", "--postgresql", "host=127.0.0.1", "port=" + first, "dbname=kaoqin",
                                     "user=postgres"});
        QVERIFY2(init.exitCode == 0, qPrintable(init.out + init.err));
        QVERIFY2(init.out.contains("answered by host=127.0.0.1 port=" + first), qPrintable(init.out));
        const QString keys = "host=127.0.0.1,127.0.0.1\nport=" + first + "," + second
                           + "\ndbname=kaoqin\nuser=postgres\nconnect_timeout=2\n";
        config.writeAlias("[kq]\ndriver=postgresql\n" + keys + "target_session_attrs=read-write\n");

        auto desk = openAttendanceTable();
        auto idle = openAttendanceTable();
        idle->followOthers();
        // A desk that takes any server reaches the standby first, where it cannot listen
        // until the standby is promoted; it must start listening then.
        QMap<QString, QString> anyServer;
        for (const QString &line : keys.split(u'\n', Qt::SkipEmptyParts))
            anyServer.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
        anyServer.insert("target_session_attrs", "any");
        std::unique_ptr<Table> anyDesk(create());
        anyDesk->open(PostgresSettings("kq", anyServer, "The test's keys", DatabaseConfig::configDirectory()).open());
        anyDesk->followOthers();

        QStringList acknowledged;
        QStringList failed;
        QElapsedTimer clock;
        clock.start();
        qint64 killedAt = -1;
        qint64 promotedAt = -1;
        qint64 firstBoxAt = -1;
        qint64 firstAfterPromotionAt = -1;
        int afterPromotion = 0;
        qint64 idleFreshAt = -1;
        QStringList afterPromotionNames;
        // Whatever shows the idle desk the new rows: others' changes, or the rows read anew.
        const auto noteFresh = [&] {
            if (idleFreshAt < 0 && afterPromotionNames.contains(lastName(*idle)))
                idleFreshAt = clock.elapsed();
        };
        connect(idle.get(), &Table::othersChangesShown, this, noteFresh);
        connect(idle.get(), &Table::rowsReset, this, noteFresh);
        connect(idle.get(), &Table::rowInserted, this, noteFresh);
        std::thread killer;
        const auto report = qScopeGuard([&] {
            if (killer.joinable())
                killer.join();
        });
        for (int n = 1; clock.elapsed() < 120'000 && afterPromotion < 20; ++n) {
            const QString name = QStringLiteral("D%1").arg(n);
            const QString error = errorOf([&] { AttendanceCommands::registerEntry(*desk, name, "会计", "王老师"); });
            if (error.isEmpty()) {
                acknowledged << name;
                if (promotedAt >= 0) {
                    afterPromotionNames << name;
                    if (afterPromotion++ == 0)
                        firstAfterPromotionAt = clock.elapsed();
                }
            } else {
                failed << name;
                // One box per command, always with its reason.
                QVERIFY2(!error.contains("()") && !error.endsWith(": "), qPrintable(error));
                if (firstBoxAt < 0) {
                    firstBoxAt = clock.elapsed();
                    qInfo().noquote() << "first box" << firstBoxAt - killedAt << "ms after the kill:" << error;
                }
                QTest::qWait(200); // the operator reads the box
            }
            if (killedAt < 0 && acknowledged.size() == 50) {
                // Mid-way: while the next registers run.
                const pid_t postmaster = postmasterOf(primary);
                QVERIFY(postmaster > 0);
                killedAt = clock.elapsed();
                killer = std::thread([postmaster] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 40)));
                    ::kill(postmaster, SIGKILL);
                });
            }
            if (killedAt >= 0 && promotedAt < 0 && clock.elapsed() - killedAt > 3000) {
                standby.promote();
                promotedAt = clock.elapsed();
            }
            QCoreApplication::processEvents();
        }
        QVERIFY2(afterPromotion == 20, qPrintable(QString::number(clock.elapsed())));

        // The idle desks show the change made after the promotion, with no input.
        const QString last = acknowledged.last();
        QTRY_VERIFY_WITH_TIMEOUT(lastName(*idle) == last, 35'000);
        QVERIFY(idleFreshAt >= 0);
        QVERIFY2(idleFreshAt - firstAfterPromotionAt <= 35'000, qPrintable(QString::number(idleFreshAt)));
        QTRY_VERIFY_WITH_TIMEOUT(lastName(*anyDesk) == last, 35'000);
        QCOMPARE(anyDesk->changeWatchMethod(), QStringLiteral("notify"));
        QVERIFY(!idle->isConnectionLost());

        // Every acknowledged register is there once; a failed one at most once.
        const auto connection = PostgresSettings("kq", anyServer, "The test's keys", DatabaseConfig::configDirectory()).open();
        QSqlQuery query(connection->database());
        QVERIFY(query.exec(QStringLiteral("SELECT \"姓名\", count(*) FROM kq GROUP BY 1")));
        QMap<QString, int> stored;
        while (query.next())
            stored.insert(query.value(0).toString(), query.value(1).toInt());
        for (const QString &name : std::as_const(acknowledged))
            QVERIFY2(stored.value(name) == 1, qPrintable(name + " stored " + QString::number(stored.value(name))));
        int doubled = 0;
        int failedButStored = 0;
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            doubled += it.value() > 1;
            failedButStored += failed.contains(it.key());
        }
        QCOMPARE(doubled, 0);
        // A register whose answer was lost at the kill may be stored without a notice; the
        // idle desk's count settles it within the same window as any other change.
        const auto shownNames = [&] {
            QStringList shown;
            for (qint64 pos = 0; pos < idle->rowCount(); ++pos)
                shown << idle->value(pos, 0).toString();
            return shown.join(u',');
        };
        QTRY_VERIFY2_WITH_TIMEOUT(idle->rowCount() == stored.size(),
                                  qPrintable(QStringLiteral("idle shows %1 of %2 stored; failed %3; shown %4")
                                                 .arg(idle->rowCount())
                                                 .arg(stored.size())
                                                 .arg(failed.join(u','), shownNames())),
                                  35'000);

        // The history's chain is whole on the new primary, and check names the server.
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        QVERIFY2(check.out.contains("answered by host=127.0.0.1 port=" + second), qPrintable(check.out));

        qInfo().noquote() << QStringLiteral("kill at %1 ms, first box +%2 ms, promotion +%3 ms, first register after "
                                            "it +%4 ms, idle desk's fresh view +%5 ms after the kill (%6 ms after "
                                            "that register); acknowledged %7, stored %8 (%9 of the %10 failed "
                                            "registers), doubled %11")
                                 .arg(killedAt)
                                 .arg(firstBoxAt - killedAt)
                                 .arg(promotedAt - killedAt)
                                 .arg(firstAfterPromotionAt - killedAt)
                                 .arg(idleFreshAt - killedAt)
                                 .arg(idleFreshAt - firstAfterPromotionAt)
                                 .arg(acknowledged.size())
                                 .arg(stored.size())
                                 .arg(failedButStored)
                                 .arg(failed.size())
                                 .arg(doubled);
    }

    // At max_connections a starting desk is told so in plain words, naming the setting; a
    // running desk whose count finds no connection shows no box and tries again later.
    void fullServerIsNamedAndCountsWait()
    {
        ThrowawayPostgres::Options full;
        full.maxConnections = 4;
        ThrowawayPostgres server(full);
        server.start();
        server.exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE kaoqin"));
        TestDatabase config(TestDatabase::Create::NothingButConfig);
        QFile::remove(config.databasesIni()); // init writes it
        const AdminRun init = admin({"init", "--postgresql", "host=127.0.0.1", "port=" + QString::number(server.port()),
                                     "dbname=kaoqin", "user=postgres"});
        QVERIFY2(init.exitCode == 0, qPrintable(init.out + init.err));
        server.exec(QStringLiteral("kaoqin"), QStringLiteral("INSERT INTO kq (\"姓名\") SELECT 'R' || i FROM "
                                                             "generate_series(1, 30000) AS i"));

        auto desk = openAttendanceTable();
        QVERIFY(!desk->isCountExact());
        QSignalSpy failedCounts(desk.get(), &Table::countFailed);
        std::vector<std::unique_ptr<Table>> others;
        for (int i = 0; i < 3; ++i)
            others.push_back(openAttendanceTable());

        const QString refused = errorOf([] { openAttendanceTable(); });
        QVERIFY2(refused.contains("the server accepts no more connections") && refused.contains("max_connections"),
                 qPrintable(refused));

        desk->startCount();
        QTest::qWait(4000); // the first attempt and the one after 3 s fail
        QVERIFY(!desk->isCountExact());
        QVERIFY(failedCounts.isEmpty());
        others.clear();
        QTRY_VERIFY_WITH_TIMEOUT(desk->isCountExact(), 15'000);
        QCOMPARE(desk->rowCount(), 30'000);
        QVERIFY(failedCounts.isEmpty());
    }
};

QTEST_GUILESS_MAIN(FailoverTest)
#include "tst_failover.moc"
