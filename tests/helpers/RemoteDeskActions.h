#pragma once

#include <QList>
#include <QString>

#include <functional>

class RoundTripProxy;
class ThrowawayPostgres;

// What one action cost: the round trips counted at the proxy, the statements the server
// logged and the wall time.
struct ActionCost
{
    QString action;
    long roundTrips = 0;
    int statements = 0;
    double milliseconds = 0;
};

// A front desk's actions on the attendance table, one after another as an operator does
// them, each measured on its own: connecting, opening with the rows the grid paints
// first, the exact count, scrolling a page past the rows read so far, Ctrl+End, a class
// start, end and total on the last row, and a register; then a register from a desk that
// shows the first rows, with the rows around the new one painted (its statement prepared
// by an earlier register). The database name kq must reach the server through the proxy.
class RemoteDeskActions
{
public:
    static inline const QString connect = QStringLiteral("connect");
    static inline const QString firstRows = QStringLiteral("start-up to the first 50 rows");
    static inline const QString exactCount = QStringLiteral("exact count");
    static inline const QString scrollPage = QStringLiteral("scrolling a page");
    static inline const QString ctrlEnd = QStringLiteral("Ctrl+End");
    static inline const QString classStart = QStringLiteral("class start");
    static inline const QString classEnd = QStringLiteral("class end");
    static inline const QString total = QStringLiteral("total");
    static inline const QString registerEntry = QStringLiteral("register");
    static inline const QString registerShown = QStringLiteral("register, shown");

    // Creates the database with the attendance table of that many rows (accumulated time
    // 0:00, so that a total can be made on any of them), vacuumed and analysed.
    static void prepareDatabase(const ThrowawayPostgres &server, const QString &database, qint64 rows);

    // The server must log every statement (ThrowawayPostgres::Options::logStatements).
    RemoteDeskActions(const ThrowawayPostgres &server, QString database, RoundTripProxy &proxy);

    // In the order above, on the table as prepareDatabase() made it (rows an earlier run
    // registered are removed first); throws std::runtime_error naming the action that failed.
    QList<ActionCost> run();

private:
    ActionCost measure(const QString &action, const std::function<void()> &body);

    const ThrowawayPostgres &m_server;
    QString m_database;
    RoundTripProxy &m_proxy;
};
