#pragma once

#include "CertificateAuthority.h"
#include "ThrowawayPostgres.h"

#include <QTemporaryDir>

#include <memory>

// A throwaway PostgreSQL server that speaks TLS with a certificate for "localhost" only,
// made by a school authority of the test's own; a second authority that signed nothing
// the server shows; a client certificate with which the role certificateUser logs in.
// The database "kaoqin" holds the empty attendance table.
class TlsTestServer
{
public:
    static inline const QString certificateUser = QStringLiteral("kaoqin_desk");
    static inline const QString database = QStringLiteral("kaoqin");

    enum class Statements { NotLogged, Logged };

    // Throws std::runtime_error when the certificates or the server cannot be made.
    explicit TlsTestServer(Statements statements = Statements::NotLogged);

    int port() const { return m_server->port(); }
    const ThrowawayPostgres &server() const { return *m_server; }
    const CertificateAuthority &school() const { return *m_school; }
    const CertificateAuthority &stranger() const { return *m_stranger; }
    const CertificateAuthority::Issued &clientCertificate() const { return m_client; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<CertificateAuthority> m_school;
    std::unique_ptr<CertificateAuthority> m_stranger;
    CertificateAuthority::Issued m_client;
    std::unique_ptr<ThrowawayPostgres> m_server;
};
