#pragma once

#include <QString>
#include <QVariant>

// A PostgreSQL cluster of a test's or benchmark's own (tests/helpers/pg-server.sh),
// listening on 127.0.0.1 and on a Unix socket in its folder; stopped and removed when
// the object goes.
class ThrowawayPostgres
{
public:
    struct Options
    {
        int port = 0; // 0: a free port
        bool durable = false;
        bool logStatements = false;
        QString sslCertificate; // with sslKey: TLS on
        QString sslKey;
        QString clientCertificateAuthority;
        QString certificateUser; // logs in over TCP by its client certificate
        int maxConnections = 0;  // 0: the server's default
    };

    explicit ThrowawayPostgres(Options options);
    ~ThrowawayPostgres();
    ThrowawayPostgres(const ThrowawayPostgres &) = delete;
    ThrowawayPostgres &operator=(const ThrowawayPostgres &) = delete;

    // Throws std::runtime_error when the server does not start.
    void start();
    // Starts this server as the synchronous standby of primary (pg_basebackup -R -X
    // stream, synchronous_standby_names cleared here); the primary then waits for it at
    // each commit. Throws std::runtime_error when it does not start or catch up.
    void startAsStandbyOf(const ThrowawayPostgres &primary);
    // kill -9 of the postmaster: the server is gone at once, nothing restarts it.
    void kill();
    // A standby becomes a primary (pg_ctl promote, waiting until it is).
    void promote();
    // Stops the server at once, as a power cut would (no checkpoint, clients cut off),
    // and starts it again; it recovers from its write-ahead log. Throws when it does not
    // come back.
    void crash();
    int port() const { return m_options.port; }
    // The folder of the cluster and of its Unix socket.
    const QString &folder() const { return m_folder; }
    // The server's log; every statement is in it with logStatements.
    QString logPath() const { return m_folder + QStringLiteral("/server.log"); }

    // Runs a statement as the superuser over the Unix socket, in the database given
    // ("postgres" for CREATE DATABASE); throws std::runtime_error on failure.
    QVariant exec(const QString &database, const QString &sql) const;

    // A port on 127.0.0.1 that nothing listens on now.
    static int freePort();

private:
    Options m_options;
    QString m_folder;
    bool m_started = false;
};
