#pragma once

#include <QString>

// A PostgreSQL cluster of a test's or benchmark's own, with fsync on, listening on its
// Unix socket in the folder (and on 127.0.0.1 when asked); stopped and removed when the
// object goes.
class ThrowawayPostgres
{
public:
    enum class Listen { SocketOnly, SocketAndTcp };

    ThrowawayPostgres(QString folder, int port, Listen listen = Listen::SocketAndTcp);
    ~ThrowawayPostgres();
    ThrowawayPostgres(const ThrowawayPostgres &) = delete;
    ThrowawayPostgres &operator=(const ThrowawayPostgres &) = delete;

    // Throws std::runtime_error when the server does not start.
    void start();
    // Stops the server at once, as a power cut would (no checkpoint, clients cut off),
    // and starts it again; it recovers from its write-ahead log. Throws when it does not
    // come back.
    void crash();
    int port() const { return m_port; }
    // The folder of its Unix socket, a host name for libpq.
    const QString &socketFolder() const { return m_folder; }

private:
    QString m_folder;
    int m_port;
    Listen m_listen;
    bool m_started = false;
};
