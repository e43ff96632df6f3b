#pragma once

#include "ChangeWatch.h"

#include <QPointer>
#include <QSqlDriver>
#include <QTimer>

#include <chrono>

class Connection;

// Other desks' commits to a PostgreSQL table. Where the table's triggers send notices
// (PostgresChangeTrigger), the desk's connection LISTENs: the server tells it which rows
// changed and an idle desk sends nothing. Without them, a poll every two seconds asks
// for the server's snapshot, which changes when any transaction ends; only then has the
// table to be read again.
class PostgresChangeWatch : public ChangeWatch
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval{2000};
    // How often the watch looks, without a statement, whether the connection was made again.
    static constexpr std::chrono::milliseconds connectionCheck{1000};

    PostgresChangeWatch(Connection &connection, QString table);
    ~PostgresChangeWatch() override;

    void start() override;
    QString method() const override { return m_listening ? QStringLiteral("notify") : QStringLiteral("poll"); }

private:
    void listen();
    void poll();
    void followConnection();
    QString snapshot();

    Connection &m_connection;
    QString m_table;
    QString m_channel;
    QTimer m_timer;
    QPointer<QSqlDriver> m_driver;
    bool m_listening = false;
    int m_generation = -1;
    QString m_snapshot;
};
