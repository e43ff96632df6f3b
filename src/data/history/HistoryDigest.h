#pragma once

#include <QByteArray>
#include <QByteArrayView>

// An entry of the history as its hash covers it, in the stored texts' own UTF-8 bytes:
// the hash of the entry before, then what the entry says, a line each. The number of the
// entry a revert undid is one more line, only where there is one: every entry without it
// hashes as it did before the number was kept.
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
    QByteArrayView reverts; // the reverted entry's number as stored; null: none
};

struct evp_md_ctx_st;

// SHA-256 of an entry and the hash before it, as 64 lowercase hex digits. Reuses its
// buffers and its digest context: the chain of a million entries is hashed without an
// allocation or a look-up of the algorithm each.
class HistoryDigest
{
public:
    HistoryDigest();
    ~HistoryDigest();
    HistoryDigest(const HistoryDigest &) = delete;
    HistoryDigest &operator=(const HistoryDigest &) = delete;

    // Throws KaoqinError when the crypto library cannot hash.
    const QByteArray &of(QByteArrayView previous, const HistoryEntryBytes &entry);

private:
    evp_md_ctx_st *m_context;
    QByteArray m_text;
    QByteArray m_hex;
};
