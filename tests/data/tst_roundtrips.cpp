/*
 * Counts the round trips that front-desk actions cost and fails where one exceeds its goal.
 * initTestCase does the database work once: it starts the server, prepares the data, runs the
 * actions over a plain and then a TLS line, and leaves the costs in m_costs. roundTripsWithinGoal
 * only looks costs up there, so it depends on that run having succeeded. proxyCountsTurns checks
 * the counting itself, through a proxy of its own to the same server.
 */
#include "Connection.h"
#include "RemoteDeskActions.h"
#include "RoundTripProxy.h"
#include "TestDatabase.h"
#include "TlsTestServer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

const QString database = QStringLiteral("kaoqin_round_trips");

} // namespace

// The round trips a front desk's actions make to the server, counted at a proxy between
// the data layer and a throwaway server, without and with TLS, against what a slow line
// allows. Prints the counts of every action.
class RoundTripsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TlsTestServer> m_server;
    QHash<QString, QList<ActionCost>> m_costs; // by "plain" / "TLS"

    QList<ActionCost> runActions(const QString &sslKeys)
    {
        // Config and proxy are locals that must outlive the run: the return value is computed
        // before they are destroyed, so the alias and its port stay valid while the actions
        // connect.
        TestDatabase config(TestDatabase::Create::NothingButConfig);
        RoundTripProxy proxy(m_server->port());
        // The alias names the proxy's port, not the server's; otherwise the actions would go past
        // the counter. sslKeys is joined on after the arg() calls, so a percent sign in a
        // certificate path is not taken for a place marker.
        config.writeAlias(QStringLiteral("[kq]\ndriver=postgresql\nhost=localhost\nport=%1\ndbname=%2\nuser=postgres\n")
                              .arg(proxy.port())
                              .arg(database)
                          + sslKeys);
        return RemoteDeskActions(m_server->server(), database, proxy).run();
    }

private Q_SLOTS:
    void initTestCase()
    {
        try {
            m_server = std::make_unique<TlsTestServer>(TlsTestServer::Statements::Logged);
            RemoteDeskActions::prepareDatabase(m_server->server(), database, 100'000);
            m_costs.insert("plain", runActions("sslmode=disable\n"));
            // verify-full makes libpq compare the host name with the certificate, so the alias's
            // host=localhost has to be a name the server's certificate carries.
            m_costs.insert("TLS", runActions("sslmode=verify-full\nsslrootcert=" + m_server->school().certificate() + "\n"));
        } catch (const std::runtime_error &error) {
            QFAIL(error.what());
        }
        for (const QString &line : {QStringLiteral("plain"), QStringLiteral("TLS")}) {
            for (const ActionCost &cost : m_costs.value(line))
                qInfo("%s, %s: %ld round trips, %d statements", qPrintable(line), qPrintable(cost.action),
                      cost.roundTrips, cost.statements);
        }
    }

    void cleanupTestCase() { m_server.reset(); }

    // The proxy itself: one turn per query the client waits for, whatever the delay.
    void proxyCountsTurns_data()
    {
        QTest::addColumn<int>("roundTripMs");
        QTest::newRow("no delay") << 0;
        QTest::newRow("10 ms") << 10;
    }
    void proxyCountsTurns()
    {
        QFETCH(int, roundTripMs);
        RoundTripProxy proxy(m_server->port(), std::chrono::milliseconds(roundTripMs));
        const QString name = Connection::newConnectionName();
        {
            // The inner block ends the life of db and query before removeDatabase, which warns
            // about a connection still in use while such copies exist.
            auto db = QSqlDatabase::addDatabase("QPSQL", name);
            db.setHostName("127.0.0.1");
            db.setPort(proxy.port());
            db.setUserName("postgres");
            db.setDatabaseName(database);
            db.setConnectOptions("sslmode=disable");
            QVERIFY(db.open());
            QVERIFY(proxy.roundTrips() >= 2); // the TCP handshake, the start-up message
            const long before = proxy.roundTrips();
            QSqlQuery query(db);
            QVERIFY(query.exec("SELECT 1"));
            QVERIFY(query.exec("SELECT 2"));
            QCOMPARE(proxy.roundTrips() - before, 2);
            QVERIFY(query.exec("SELECT 1; SELECT 2")); // one message, one answer
            QCOMPARE(proxy.roundTrips() - before, 3);
            QCOMPARE(proxy.roundTrips() - before, 3); // asking again counts nothing
        }
        QSqlDatabase::removeDatabase(name);
    }

    void roundTripsWithinGoal_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("action");
        QTest::addColumn<long>("goal");
        // The goals are long, like the "goal" column: QTest requires a streamed value to have
        // exactly the column's type. Eight goals on two lines give sixteen rows.
        const QList<std::pair<QString, long>> goals{
            {RemoteDeskActions::firstRows, 3}, {RemoteDeskActions::scrollPage, 1}, {RemoteDeskActions::ctrlEnd, 1},
            {RemoteDeskActions::classStart, 2}, {RemoteDeskActions::classEnd, 2}, {RemoteDeskActions::total, 2},
            {RemoteDeskActions::registerEntry, 2}, {RemoteDeskActions::registerShown, 1},
        };
        for (const QString &line : {QStringLiteral("plain"), QStringLiteral("TLS")}) {
            for (const auto &[action, goal] : goals)
                QTest::addRow("%s, %s", qPrintable(line), qPrintable(action)) << line << action << goal;
        }
    }
    void roundTripsWithinGoal()
    {
        QFETCH(QString, line);
        QFETCH(QString, action);
        QFETCH(long, goal);
        const auto &costs = m_costs.value(line);
        const auto cost = std::find_if(costs.begin(), costs.end(), [&](const ActionCost &c) { return c.action == action; });
        // An action that was not measured, or a line without costs, gives end() and fails here,
        // before cost is dereferenced.
        QVERIFY(cost != costs.end());
        QVERIFY2(cost->roundTrips <= goal,
                 qPrintable(QStringLiteral("%1 round trips, at most %2 wanted").arg(cost->roundTrips).arg(goal)));
    }
};

QTEST_GUILESS_MAIN(RoundTripsTest)
#include "tst_roundtrips.moc"
