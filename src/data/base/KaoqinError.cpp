/*
 * Keeps each message also as UTF-8, so the pointer from what() lives as long as the error.
 */
#include "KaoqinError.h"

KaoqinError::KaoqinError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{
}

DatabaseError DatabaseError::readOnly(const QString &prefix)
{
    const QString message = QStringLiteral("Cannot modify a read-only dataset");
    return DatabaseError(prefix.isEmpty() ? message : prefix + QStringLiteral(": ") + message);
}
