#pragma once

#include "Backoff.h"
#include "ChangeWatch.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSqlDriver>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

class Connection;

// Other desks' commits to a PostgreSQL table. Where the table's triggers send notices
// (PostgresChangeTrigger), the desk's connection LISTENs: the server tells it which rows
// changed and an idle desk sends nothing but one small statement a minute, which learns
// whether the notices are still there. Without them, a poll every two seconds asks for
// the server's snapshot, which changes when any transaction ends.
//
// The watch also keeps an idle desk connected: when the server closes the connection
// (it restarted, a standby took over), it connects again after 1 s, 2 s, 4 s ... at most
// 30 s, asking first without logging in whether a server answers, then listens again and
// has the rows read anew. None of this shows a box: only a command of the operator's does.
class PostgresChangeWatch : public ChangeWatch
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval{2000};
    // How often the watch looks, without a statement, whether the connection is still there.
    static constexpr std::chrono::milliseconds connectionCheck{1000};
    // How often a listening desk asks whether the notices are still installed.
    static constexpr std::chrono::milliseconds noticeCheck{60000};
    static constexpr std::chrono::milliseconds firstReconnect{1000};
    static constexpr std::chrono::milliseconds longestReconnect{30000};

    PostgresChangeWatch(Connection &connection, QString table);
    ~PostgresChangeWatch() override;

    void start() override;
    QString method() const override { return m_listening ? QStringLiteral("notify") : QStringLiteral("poll"); }

private:
    void tick();
    void keepConnecting();
    void resume();
    void waitBeforeTryingAgain();
    void lookAtNotices();
    void follow(bool notices);
    void listen();
    void poll();
    QString snapshot();
    bool noticesInstalled();

    Connection &m_connection;
    QString m_table;
    QString m_channel;
    QTimer m_timer;
    QPointer<QSqlDriver> m_driver;
    bool m_listening = false;
    // The connection this watch follows; another one (made again) must be listened on.
    int m_generation = -1;
    bool m_resumeFailing = false;
    QString m_snapshot;
    Backoff m_backoff{firstReconnect, longestReconnect};
    QElapsedTimer m_sinceAttempt;
    std::chrono::milliseconds m_pause{0};
    // Whether a server answered the last probe: 0 still asking, 1 yes, 2 no.
    std::shared_ptr<std::atomic<int>> m_probe;
    QElapsedTimer m_sinceLook;
    std::chrono::milliseconds m_lookAfter{noticeCheck};
};
