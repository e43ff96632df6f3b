#pragma once

#include "StoredTable.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <thread>

class Connection;

// Counts a table's rows on a connection of its own in a worker thread, so that the
// window goes on answering while a large table is counted: SQLite's write-ahead log lets
// readers run beside the writer, and PostgreSQL serves each connection apart. The
// connection is held only while counting (on a server, the caller first takes one of a
// few places, Engine::countPlaceSql, so that a hundred desks never count at once). The
// answer comes back as a signal on the thread that started the count.
class BackgroundCount : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundCount(QObject *parent = nullptr);
    // Stops a count under way (the statement is interrupted) and waits for its thread.
    ~BackgroundCount() override;

    // Starts counting with the statement of StoredTable::countAllSql on a copy of the
    // connection, unless a count is under way. generation comes back with the answer.
    void start(Connection &connection, const QString &sql, quint64 generation);
    bool isRunning() const { return m_running; }

    enum class Failure {
        Lasting,   // the table cannot be counted: worth telling the operator
        Passing,   // the server is away, busy or full, or every place is taken: try again later
    };

Q_SIGNALS:
    void counted(const StoredTable::Count &count, quint64 generation);
    // what: the failure as the store gave it.
    void failed(const QString &what, quint64 generation, BackgroundCount::Failure kind);

private:
    void join();

    std::thread m_thread;
    bool m_running = false;
    // Stops the worker's statement; set while its connection is open.
    std::mutex m_interruptMutex;
    std::function<void()> m_interrupt;
    bool m_stopping = false;
};
