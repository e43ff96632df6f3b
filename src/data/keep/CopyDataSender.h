#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct pg_conn;

// Sends the data of a COPY in progress on a thread of its own. libpq returns from
// PQputCopyData only once the server has taken most of what it was given, so a caller
// that sends and then makes the next rows leaves one side idle while the other works;
// here the next rows are made while the server parses the last ones. The connection is
// the sender's between send() and wait(): nothing else may use it meanwhile.
class CopyDataSender
{
public:
    explicit CopyDataSender(pg_conn *conn);
    // Waits for the data handed over. The caller bounds that wait (wait() within the
    // connection's statement limit) where the server may have gone away.
    ~CopyDataSender();
    CopyDataSender(const CopyDataSender &) = delete;
    CopyDataSender &operator=(const CopyDataSender &) = delete;

    // Once the data handed over last is sent, takes data's bytes to send and leaves data
    // empty, with room for the next. False, with the client library's words, when the
    // last could not be sent; nothing is taken then.
    bool send(QByteArray &data, QString &error);
    // Waits until everything handed over is sent; false as send().
    bool wait(QString &error);

private:
    void work();
    bool waitIdle(std::unique_lock<std::mutex> &lock, QString &error);

    pg_conn *m_conn;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArray m_sending; // the thread's alone while m_busy
    bool m_busy = false;
    bool m_stopping = false;
    bool m_failed = false;
    QString m_error;
    std::thread m_thread;
};
