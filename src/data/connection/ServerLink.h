#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>

class Engine;

// What a Connection asks of the store it speaks to: whether an error or an idle
// connection lost the server, the socket its statements travel on, and the words for a
// failed connect. Each Engine answers for its kind of database; the connection library
// knows no engine.
class ServerLink
{
public:
    virtual ~ServerLink() = default;

    // The engine this link is: the Connection hands it to those who speak the store's SQL.
    virtual Engine &engine() = 0;

    // Whether an error of the store means the connection was lost.
    virtual bool isConnectionLost(const QSqlError &error) const { Q_UNUSED(error) return false; }
    // Whether the connection can still carry statements.
    virtual bool isConnectionUsable(QSqlDatabase &db) const { return db.isOpen(); }
    // The socket that carries the connection's statements, or -1 when there is none.
    virtual int socketOf(QSqlDatabase &db) const { Q_UNUSED(db) return -1; }
    // Why an open connection can carry no more statements although none failed (the
    // server closed it while the desk was idle); empty while it is fine.
    virtual QString brokenConnectionCause(QSqlDatabase &db) const { Q_UNUSED(db) return {}; }
    // The words for a failed attempt to connect, given the client library's cause.
    virtual QString connectFailure(const QString &cause) const { return cause; }
    // Called on each new connection, the first and every one made again after a loss.
    virtual void connected(QSqlDatabase &db) const { Q_UNUSED(db) }
    // Which server answered, for messages ("host=db2 port=5432"); empty for a file.
    virtual QString answeringServer(QSqlDatabase &db) const { Q_UNUSED(db) return {}; }
    // Asks whether a server would take the connection's settings now, without logging in;
    // the answer may be run on any thread. Empty where nothing needs asking.
    virtual std::function<bool()> serverProbe(QSqlDatabase &db) const { Q_UNUSED(db) return {}; }
};
