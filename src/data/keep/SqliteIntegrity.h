#pragma once

#include <QString>
#include <QStringList>

#include <future>

// SQLite's integrity check of a file, run on a connection and a thread of its own, so that
// it reads the file while the caller checks the history in it on the other core.
class SqliteIntegrity
{
public:
    explicit SqliteIntegrity(const QString &path);
    ~SqliteIntegrity();
    SqliteIntegrity(const SqliteIntegrity &) = delete;
    SqliteIntegrity &operator=(const SqliteIntegrity &) = delete;

    // What the check found wrong, at most a few lines; empty when the file is whole.
    // Waits for the check.
    QStringList damage();

private:
    std::future<QStringList> m_result;
};
