/*
 * Sends COPY data to PostgreSQL on a thread of its own, so that the caller can prepare the next
 * block meanwhile. One block is under way at a time, and m_busy says who owns m_sending and the
 * connection: the caller must not use the connection before wait() has returned.
 */
#include "CopyDataSender.h"

#include <libpq-fe.h>

CopyDataSender::CopyDataSender(pg_conn *conn)
    : m_conn(conn)
    , m_thread([this] { work(); })
{
}

CopyDataSender::~CopyDataSender()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool CopyDataSender::waitIdle(std::unique_lock<std::mutex> &lock, QString &error)
{
    m_changed.wait(lock, [this] { return !m_busy; });
    if (m_failed)
        error = m_error;
    return !m_failed;
}

bool CopyDataSender::send(QByteArray &data, QString &error)
{
    {
        std::unique_lock lock(m_mutex);
        if (!waitIdle(lock, error))
            return false;
        // The caller gets the emptied earlier buffer back. True means handed over, not sent: a
        // failure shows in the next send() or wait(), and stays.
        m_sending.swap(data);
        m_busy = true;
    }
    m_changed.notify_all();
    return true;
}

bool CopyDataSender::wait(QString &error)
{
    std::unique_lock lock(m_mutex);
    return waitIdle(lock, error);
}

void CopyDataSender::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_stopping; });
        if (!m_busy)
            return;
        lock.unlock();
        const bool sent = PQputCopyData(m_conn, m_sending.constData(), int(m_sending.size())) == 1;
        const QString error = sent ? QString() : QString::fromUtf8(PQerrorMessage(m_conn));
        m_sending.resize(0); // keeps its room for the rows after next
        lock.lock();
        if (!sent && !m_failed) {
            m_failed = true;
            m_error = error;
        }
        m_busy = false;
        m_changed.notify_all();
    }
}
