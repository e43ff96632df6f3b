#pragma once

#include <QString>
#include <QStringList>

// A certificate authority of a test's own, made with the openssl command in a folder:
// <name>.crt and <name>.key, and the certificates it issues beside them.
class CertificateAuthority
{
public:
    struct Issued
    {
        QString certificate;
        QString key; // readable by its owner only
    };

    // Throws std::runtime_error when openssl fails.
    CertificateAuthority(QString folder, const QString &name);

    const QString &certificate() const { return m_certificate; }

    // A certificate for commonName that names dnsNames (host names) and ipAddresses as
    // subject alternative names; none for a client certificate.
    Issued issue(const QString &fileName, const QString &commonName, const QStringList &dnsNames = {},
                 const QStringList &ipAddresses = {}) const;

private:
    QString m_folder;
    QString m_certificate;
    QString m_key;
};
