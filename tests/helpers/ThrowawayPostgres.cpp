#include "ThrowawayPostgres.h"

#include <QProcess>

#include <stdexcept>

namespace {

int pgServer(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("sh"), QStringList{QStringLiteral(KAOQIN_PG_SERVER)} + arguments);
}

} // namespace

ThrowawayPostgres::ThrowawayPostgres(QString folder, int port, Listen listen)
    : m_folder(std::move(folder))
    , m_port(port)
    , m_listen(listen)
{
}

ThrowawayPostgres::~ThrowawayPostgres()
{
    if (m_started)
        pgServer({QStringLiteral("stop"), m_folder});
}

void ThrowawayPostgres::start()
{
    m_started = true;
    QStringList arguments{QStringLiteral("start"), m_folder, QString::number(m_port)};
    if (m_listen == Listen::SocketAndTcp)
        arguments << QStringLiteral("tcp");
    if (pgServer(arguments << QStringLiteral("durable")) != 0)
        throw std::runtime_error("the throwaway PostgreSQL server did not start");
}

void ThrowawayPostgres::crash()
{
    if (pgServer({QStringLiteral("crash"), m_folder}) != 0)
        throw std::runtime_error("the throwaway PostgreSQL server did not come back after the crash");
}
