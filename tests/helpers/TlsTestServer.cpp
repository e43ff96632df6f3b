/*
 * Issues the certificates first, because the server needs their paths to start, then creates the
 * database, the table and the role through the superuser's socket. The members are destroyed in
 * reverse order, so the server stops while the folder with its certificates still exists.
 */
#include "TlsTestServer.h"

#include "AttendanceTable.h"
#include "PostgresEngine.h"

#include <stdexcept>

TlsTestServer::TlsTestServer(Statements statements)
{
    if (!m_folder.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    m_school = std::make_unique<CertificateAuthority>(m_folder.path(), QStringLiteral("school-ca"));
    m_stranger = std::make_unique<CertificateAuthority>(m_folder.path(), QStringLiteral("stranger-ca"));
    const auto serverCertificate = m_school->issue(QStringLiteral("server"), QStringLiteral("localhost"),
                                                   {QStringLiteral("localhost")});
    m_client = m_school->issue(QStringLiteral("desk"), certificateUser);

    ThrowawayPostgres::Options options;
    options.logStatements = statements == Statements::Logged;
    options.sslCertificate = serverCertificate.certificate;
    options.sslKey = serverCertificate.key;
    options.clientCertificateAuthority = m_school->certificate();
    // Only this role is set to log in by certificate; its name matches the one the client
    // certificate was issued for.
    options.certificateUser = certificateUser;
    m_server = std::make_unique<ThrowawayPostgres>(options);
    m_server->start();
    m_server->exec(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(database));
    m_server->exec(database, PostgresEngine(database).createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
    m_server->exec(database, QStringLiteral("CREATE ROLE %1 LOGIN").arg(certificateUser));
    // The role does not own kq, so it needs these rights granted, and the table must exist by now.
    m_server->exec(database, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON kq TO %1").arg(certificateUser));
}
