#pragma once

#include "HistoryDigest.h"

#include <QByteArray>
#include <QStringList>

// The check of a run of a history's entries, in the order of their numbers: each sealed
// entry's hash must be that of the entry after the hash before it. What was done to the
// chain afterwards is named, one line each.
//
// A run can start after entries it has not read, from their stored numbers and hashes,
// so that two parts of one history are checked at once. The later part's findings count
// only when the earlier part ends as the later one assumed (continues()).
class ChainWalk
{
public:
    // gapsMeanRemovals: the store numbers entries without gaps (SQLite's AUTOINCREMENT),
    // so a gap is a removal; elsewhere a gap may be a rolled-back write.
    explicit ChainWalk(bool gapsMeanRemovals);

    // Goes on after the entry numbered id with this hash, which followed the hash before.
    void startAfter(qint64 id, const QByteArray &hash, const QByteArray &hashBefore);
    void take(const HistoryEntryBytes &entry, HistoryDigest &digest);
    // Whether later started where this run ended, with every entry of this run sealed.
    bool continues(const ChainWalk &later) const;
    // later's findings after this run's; later continues this run.
    void append(const ChainWalk &later);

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
    // Where the run started.
    qint64 m_startId = 0;
    QByteArray m_startHash;
    QByteArray m_startHashBefore;
};
