#pragma once

#include <QByteArray>
#include <QByteArrayView>

// An entry of the history as its hash covers it, in the stored texts' own UTF-8 bytes:
// the hash of the entry before, then what the entry says, a line each.
struct HistoryEntryBytes
{
    qint64 id = 0;
    QByteArrayView at; // "YYYY-MM-DD HH:MM:SS" and a fraction, UTC
    QByteArrayView host;
    QByteArrayView osUser;
    QByteArrayView dbRole;
    QByteArrayView action;
    qint64 rowKey = 0;
    QByteArrayView before;
    QByteArrayView after;
    QByteArrayView hash; // empty: not sealed yet
};

// SHA-256 of an entry and the hash before it, as 64 lowercase hex digits. Reuses its
// buffer: the chain of a million entries is hashed without an allocation each.
class HistoryDigest
{
public:
    const QByteArray &of(QByteArrayView previous, const HistoryEntryBytes &entry);

private:
    QByteArray m_text;
    QByteArray m_hex;
};
