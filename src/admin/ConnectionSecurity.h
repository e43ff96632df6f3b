#pragma once

#include <QCoreApplication>
#include <QString>

class Connection;

// What protects an open PostgreSQL connection: the TLS protocol and cipher, and whether
// the server's certificate was checked, as libpq reports them for the driver's handle.
class ConnectionSecurity
{
    Q_DECLARE_TR_FUNCTIONS(ConnectionSecurity)

public:
    // Reads the state of a QPSQL connection; throws KaoqinError for another driver.
    explicit ConnectionSecurity(Connection &connection);

    // "Connection host=... (answered by host=db2 port=5432): encrypted with TLSv1.3 (...), the server's certificate verified
    // (sslmode=verify-full)". The certificate counts as verified when libpq checked who
    // signed it (verify-ca, verify-full, or any mode given an existing sslrootcert file);
    // only verify-full checks the host name too. sslmode is the one in effect, from
    // databases.ini, the service file or PGSSLMODE.
    QString summary() const;

private:
    QString m_description;
    bool m_encrypted = false;
    bool m_localSocket = false;
    bool m_chainChecked = false;
    QString m_protocol;
    QString m_cipher;
    QString m_sslMode;
    QString m_answeredBy;
};
