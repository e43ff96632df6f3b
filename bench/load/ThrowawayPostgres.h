#pragma once

#include <QString>

// A PostgreSQL cluster of the benchmark's own, listening on 127.0.0.1 only, with fsync
// on; stopped and removed when the object goes.
class ThrowawayPostgres
{
public:
    ThrowawayPostgres(QString folder, int port);
    ~ThrowawayPostgres();
    ThrowawayPostgres(const ThrowawayPostgres &) = delete;
    ThrowawayPostgres &operator=(const ThrowawayPostgres &) = delete;

    // Throws std::runtime_error when the server does not start.
    void start();
    int port() const { return m_port; }

private:
    QString m_folder;
    int m_port;
    bool m_started = false;
};
