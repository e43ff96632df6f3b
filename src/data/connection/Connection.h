#pragma once

#include "ServerLink.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QSqlError;
class QSqlQuery;
class Engine;

// One open database connection and the engine that speaks to it. Every statement runs
// through execute(), which bounds the wait for a server that stops answering. A lost
// connection is connected again by the next command, at most one attempt at a time and
// not again for a while after an attempt failed. Removes its QSqlDatabase connection
// when destroyed.
class Connection
{
public:
    // engine: an Engine (one kind of database); the connection asks it only as its
    // ServerLink, and hands it to those who speak the store's SQL.
    Connection(QSqlDatabase database, std::unique_ptr<ServerLink> engine, QString description);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The database to run statements on. When an earlier statement lost the connection
    // (a server restarted), connects again first; throws DatabaseError when it cannot.
    QSqlDatabase &database();
    Engine &engine() { return m_link->engine(); }
    // Opens the database as its settings say, the first time; false when it cannot
    // (database().lastError() says why). The engine hears of each new connection, this
    // one and every one that reconnect() makes.
    bool open();
    // What the connection reaches, for messages ("/path/kq.sqlite", "host=... port=...").
    const QString &description() const { return m_description; }

    // Runs a prepared query, or sql on a plain one, within the statement time limit.
    // False on failure; the query's lastError() tells why.
    bool execute(QSqlQuery &query);
    bool execute(QSqlQuery &query, const QString &sql);
    // Prepares sql on the query within the same limit (PostgreSQL asks the server).
    bool prepare(QSqlQuery &query, const QString &sql);
    // Runs work that talks to the server through the client library itself (libpq's
    // COPY) within the same limit; false when work fails or the limit passed.
    bool executeDirect(const std::function<bool()> &work);

    // The message for a failed statement. A lost connection is remembered, so that the
    // next use of database() connects again, and the message says so. A write whose
    // connection was lost may still have been stored: the message of a failed write says
    // that the next command shows it.
    enum class Statement { Read, Write };
    QString failure(const QString &what, const QSqlError &error, Statement statement = Statement::Read);
    bool isLost() const { return m_lost; }
    // Why the connection was lost; never empty once it is.
    const QString &lostCause() const { return m_lostCause; }
    // Looks, without a statement, whether the server closed the connection while it was
    // idle (the client library read its end); if so, marks it lost and true.
    bool noticeLoss();
    // Counts the connections made: statements prepared on an earlier one are gone.
    int generation() const { return m_generation; }

    // Opens the database again after the server dropped it; throws DatabaseError on failure.
    void reconnect();
    // The same without throwing: false when the server could not be reached (lostCause()
    // says why); commands then fail at once for the reconnect pause.
    bool tryReconnect();
    // Which server answered ("host=db2 port=5432"); empty for a file.
    QString answeringServer();
    // Asks, on any thread and without logging in, whether a server would take the
    // connection now; empty where nothing needs asking (see Engine::serverProbe).
    std::function<bool()> serverProbe();

    // How long one statement may wait for the server (PostgreSQL; SQLite runs in-process).
    static constexpr std::chrono::milliseconds statementLimit{5000};
    // After a failed attempt to connect again, commands fail at once for this long.
    static constexpr std::chrono::milliseconds reconnectPause{3000};

    // While alive, reads never connect again: a view painting rows during an outage
    // gets no rows at once rather than waiting for the server.
    class PassiveReads
    {
    public:
        explicit PassiveReads(Connection &connection);
        ~PassiveReads();
        PassiveReads(const PassiveReads &) = delete;
        PassiveReads &operator=(const PassiveReads &) = delete;

    private:
        Connection &m_connection;
        bool m_previous;
    };

    // A unique name for a new QSqlDatabase connection.
    static QString newConnectionName();

private:
    template<typename Run>
    bool within(Run &&run);
    [[noreturn]] void throwLost() const;
    void markLost(const QString &cause);

    QSqlDatabase m_database;
    std::unique_ptr<ServerLink> m_link;
    QString m_description;
    bool m_lost = false;
    bool m_timedOut = false;
    bool m_passive = false;
    int m_generation = 0;
    QString m_lostCause;
    QElapsedTimer m_lastFailedReconnect;
};
