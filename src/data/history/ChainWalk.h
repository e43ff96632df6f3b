#pragma once

#include "HistoryDigest.h"

#include <QByteArray>
#include <QStringList>

// The check of a history's entries, in the order of their numbers: each sealed entry's
// hash must be that of the entry after the hash before it. What was done to the chain
// afterwards is named, one line each.
class ChainWalk
{
public:
    // gapsMeanRemovals: the store numbers entries without gaps (SQLite's AUTOINCREMENT),
    // so a gap is a removal; elsewhere a gap may be a rolled-back write.
    explicit ChainWalk(bool gapsMeanRemovals);

    void take(const HistoryEntryBytes &entry, HistoryDigest &digest);

    const QStringList &problems() const { return m_problems; }
    qint64 entries() const { return m_entries; }
    qint64 unsealed() const { return m_unsealed; } // the last entries, not sealed yet
    qint64 lastId() const { return m_previousId; }
    const QByteArray &lastHash() const { return m_previous; }

    static QString removed(qint64 first, qint64 last);

private:
    bool m_gapsMeanRemovals;
    QStringList m_problems;
    qint64 m_entries = 0;
    qint64 m_unsealed = 0;
    qint64 m_firstUnsealed = 0;
    qint64 m_previousId = 0;
    QByteArray m_previous;       // the hash of the entry before
    QByteArray m_beforePrevious; // and of the one before that
};
