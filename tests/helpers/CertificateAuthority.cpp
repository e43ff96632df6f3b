/*
 * Makes throwaway certificates by running the openssl command. The constructor creates a
 * self-signed authority, and issue() then creates a key with a signing request and has the
 * authority sign it. The files stay in the folder, where later calls find the authority's
 * certificate and key again, and a failing step throws.
 */
#include "CertificateAuthority.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace {

void openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Covers a program that cannot start, one that takes over a minute, a crash and an error code.
    // The channels are merged so that the message carries what openssl printed.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(("openssl " + arguments.join(u' ') + " failed: " + process.readAll()).toStdString());
}

// Small, quick keys: the tests check who signed what, not key strength.
const QStringList newKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

void makePrivate(const QString &path)
{
    // Programs such as PostgreSQL's client library refuse a private key that others can read.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// The two paths are built from m_folder, since folder has been moved from by then. This relies on
// m_folder being declared first in the class.
CertificateAuthority::CertificateAuthority(QString folder, const QString &name)
    : m_folder(std::move(folder))
    , m_certificate(m_folder + u'/' + name + QStringLiteral(".crt"))
    , m_key(m_folder + u'/' + name + QStringLiteral(".key"))
{
    // With -x509 the result is a self-signed certificate instead of a request, and -nodes leaves
    // the key without a passphrase, which nobody is there to type.
    openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new")} + newKey
            + QStringList{QStringLiteral("-keyout"), m_key, QStringLiteral("-out"), m_certificate,
                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
    makePrivate(m_key);
}

CertificateAuthority::Issued CertificateAuthority::issue(const QString &fileName, const QString &commonName,
                                                         const QStringList &dnsNames,
                                                         const QStringList &ipAddresses) const
{
    const QString stem = m_folder + u'/' + fileName;
    const Issued issued{stem + QStringLiteral(".crt"), stem + QStringLiteral(".key")};
    // The request carries only the common name and the public key; the alternative names are added
    // at signing.
    openssl(QStringList{QStringLiteral("req"), QStringLiteral("-new")} + newKey
            + QStringList{QStringLiteral("-keyout"), issued.key, QStringLiteral("-out"), stem + QStringLiteral(".csr"),
                          QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName});
    makePrivate(issued.key);

    QStringList names;
    for (const QString &dns : dnsNames)
        names << QStringLiteral("DNS:") + dns;
    for (const QString &ip : ipAddresses)
        names << QStringLiteral("IP:") + ip;
    const QString extensions = stem + QStringLiteral(".ext");
    QFile file(extensions);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + extensions.toStdString());
    // Host names a and b give "subjectAltName=DNS:a,DNS:b". Without names the file stays empty but
    // must still exist, because the signing command names it.
    if (!names.isEmpty())
        file.write(("subjectAltName=" + names.join(u',') + u'\n').toUtf8());
    // Flushes the text to disk before openssl reads the file.
    file.close();
    // The names go in through -extfile because this command does not by default take extensions
    // over from a request. -CAcreateserial creates the authority's serial number file when there
    // is none yet.
    openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), stem + QStringLiteral(".csr"),
             QStringLiteral("-CA"), m_certificate, QStringLiteral("-CAkey"), m_key, QStringLiteral("-CAcreateserial"),
             QStringLiteral("-out"), issued.certificate, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-extfile"), extensions});
    return issued;
}
