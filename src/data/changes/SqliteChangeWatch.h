#pragma once

#include "ChangeWatch.h"

#include <QTimer>

#include <chrono>

class Connection;

// Other connections' commits to a SQLite file, from PRAGMA data_version on the desk's own
// connection: a number in shared memory that changes with every commit of another
// connection, read without touching a table. SQLite cannot say which rows changed.
class SqliteChangeWatch : public ChangeWatch
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds interval{200};

    explicit SqliteChangeWatch(Connection &connection);

    void start() override;
    void checkNow() override;
    QString method() const override { return QStringLiteral("data_version"); }

private:
    qint64 dataVersion();

    Connection &m_connection;
    QTimer m_timer;
    qint64 m_version = -1;
};
