/*
 * Takes a snapshot of a PostgreSQL connection's TLS state from libpq and puts it into words. The
 * constructor does all the asking; summary() only formats the stored members, so it does not
 * notice a later change of the connection.
 */
#include "ConnectionSecurity.h"

#include "Connection.h"
#include "KaoqinError.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <memory>

namespace {

// Gives libpq's handle, or null when the driver's handle is of another type. The type name has to
// be compared first, because the cast below goes through a void pointer and would accept anything.
PGconn *handleOf(QSqlDatabase &database)
{
    const QVariant handle = database.driver()->handle();
    // Qt names the type after libpq's struct (pg_conn*) or its typedef (PGconn*).
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    // constData() points at the pointer stored in the variant, so one dereference gives the
    // handle. It still belongs to the driver and must not be closed here.
    return *static_cast<PGconn *const *>(handle.constData());
}

// The value in effect for a libpq keyword; an unknown keyword and one without a value both give a
// null string.
QString option(PGconn *connection, const char *keyword)
{
    // PQconninfo allocates the array for its caller, and the deleter frees it on either return.
    // The array ends with an entry whose keyword is null, and the pointer itself is null when
    // memory runs out, so the loop tests both.
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfo(connection),
                                                                                &PQconninfoFree);
    for (auto *it = options.get(); it && it->keyword; ++it) {
        if (qstrcmp(it->keyword, keyword) == 0)
            return QString::fromUtf8(it->val);
    }
    return {};
}

} // namespace

ConnectionSecurity::ConnectionSecurity(Connection &connection)
    : m_description(connection.description())
{
    PGconn *handle = handleOf(connection.database());
    if (!handle)
        throw KaoqinError(tr("%1 is not an open PostgreSQL connection").arg(m_description));
    m_encrypted = PQsslInUse(handle) != 0;
    if (m_encrypted) {
        m_protocol = QString::fromUtf8(PQsslAttribute(handle, "protocol"));
        m_cipher = QString::fromUtf8(PQsslAttribute(handle, "cipher"));
    }
    m_sslMode = option(handle, "sslmode");
    // libpq checks the chain in every mode when the authority file it is given exists.
    const QString rootCertificate = option(handle, "sslrootcert");
    // Needs m_sslMode from above. For example, sslmode=require with an existing root file counts
    // as checked, while the same mode with a file that is not there does not.
    m_chainChecked = m_sslMode.startsWith(u"verify-") || (!rootCertificate.isEmpty() && QFileInfo::exists(rootCertificate));
    // For a Unix socket libpq gives the socket's directory as the host, which begins with a slash.
    m_localSocket = QString::fromUtf8(PQhost(handle)).startsWith(u'/');
    m_answeredBy = connection.answeringServer();
}

QString ConnectionSecurity::summary() const
{
    QString state;
    if (!m_encrypted) {
        state = m_localSocket ? tr("not encrypted (a Unix socket on this machine)")
                              : tr("not encrypted (sslmode=%1)").arg(m_sslMode);
    } else {
        state = tr("encrypted with %1 (%2), ").arg(m_protocol, m_cipher);
        // Tested before m_chainChecked, which is true for verify-full as well; the other way round
        // the text would deny that the host name was checked.
        if (m_sslMode == u"verify-full")
            state += tr("the server's certificate verified (sslmode=verify-full)");
        else if (m_chainChecked)
            state += tr("the server's certificate verified, not its host name (sslmode=%1)").arg(m_sslMode);
        else
            state += tr("the server's certificate not verified (sslmode=%1; sslmode=verify-full with "
                                    "sslrootcert checks it)")
                         .arg(m_sslMode);
    }
    // With a list of hosts, which one it is.
    return tr("Connection %1 (answered by %2): %3").arg(m_description, m_answeredBy, state);
}
