/*
 * Follows a hash chain one entry at a time and words what does not fit. take() must get the
 * entries in ascending order on one object, since each is judged by the two hashes and the number
 * kept from those before it.
 */
#include "ChainWalk.h"

ChainWalk::ChainWalk(bool gapsMeanRemovals)
    : m_gapsMeanRemovals(gapsMeanRemovals)
{
}

QString ChainWalk::removed(qint64 first, qint64 last)
{
    return first == last ? QStringLiteral("entry #%1 was removed").arg(first)
                         : QStringLiteral("entries #%1 to #%2 were removed").arg(first).arg(last);
}

void ChainWalk::take(const HistoryEntryBytes &entry, HistoryDigest &digest)
{
    ++m_entries;
    // Number 0 stands for "none" in m_firstUnsealed and m_previousId.
    if (entry.hash.isEmpty()) {
        if (!m_firstUnsealed)
            m_firstUnsealed = entry.id;
        ++m_unsealed;
        // Chained as its seal would be, so that the entries after it are judged on their own.
        m_beforePrevious = m_previous;
        m_previous = digest.of(m_previous, entry);
        m_previousId = entry.id;
        return;
    }
    if (m_firstUnsealed) {
        // Sealing goes in order: a gap in the seals was made afterwards.
        m_problems << QStringLiteral("entry #%1 has no hash, but later entries have: it was put in or "
                                     "changed afterwards")
                          .arg(m_firstUnsealed);
        m_firstUnsealed = 0;
        m_unsealed = 0;
    }
    if (entry.hash != digest.of(m_previous, entry)) {
        // If 4 was put in between 3 and 5, the hash of 5 still fits the one of 3.
        if (m_previousId && entry.hash == digest.of(m_beforePrevious, entry))
            m_problems << QStringLiteral("entry #%1 was put in afterwards").arg(m_previousId);
        else if (m_gapsMeanRemovals && entry.id != m_previousId + 1)
            m_problems << removed(m_previousId + 1, entry.id - 1);
        else if (m_gapsMeanRemovals)
            m_problems << QStringLiteral("entry #%1 was changed afterwards").arg(entry.id);
        else
            m_problems << QStringLiteral("entry #%1, or one just before it, was changed or removed afterwards").arg(entry.id);
    }
    m_beforePrevious = m_previous;
    // Goes on from the stored hash, not the computed one, so one change is not reported again at
    // every later entry.
    m_previous = entry.hash.toByteArray();
    m_previousId = entry.id;
}
