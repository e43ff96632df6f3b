/*
 * Runs a shell script that starts a PostgreSQL server in a given folder, and runs it again to stop
 * that server when the object is destroyed. Both calls wait for the script to finish.
 */
#include "ThrowawayPostgres.h"

#include <QProcess>

#include <stdexcept>

ThrowawayPostgres::ThrowawayPostgres(QString folder, int port)
    : m_folder(std::move(folder))
    , m_port(port)
{
}

ThrowawayPostgres::~ThrowawayPostgres()
{
    if (m_started)
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral(KAOQIN_PG_SERVER), QStringLiteral("stop"), m_folder});
}

void ThrowawayPostgres::start()
{
    // Set before the script runs, so that the destructor also stops a server whose start failed
    // halfway.
    m_started = true;
    const int status = QProcess::execute(QStringLiteral("sh"),
                                         {QStringLiteral(KAOQIN_PG_SERVER), QStringLiteral("start"), m_folder,
                                          QString::number(m_port), QStringLiteral("tcp"), QStringLiteral("durable")});
    if (status != 0)
        throw std::runtime_error("the PostgreSQL server of the benchmark did not start");
}
