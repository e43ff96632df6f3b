#pragma once

#include "HistoryDigest.h"

#include <QList>
#include <QString>

#include <limits>

// A history's entries in the order of their numbers, read as stored bytes, and the hashes
// of entries not sealed yet written back: what the chain's sealing and checking need,
// without a string or a value object per field.
class HistoryRows
{
public:
    virtual ~HistoryRows() = default;

    // Entries numbered from first to last; first at toStart and last at toEnd bound nothing.
    // Throws DatabaseError.
    virtual void start(qint64 first, qint64 last) = 0;
    // The same entries in the order the database keeps them, which a server reads without
    // going through its index. That is the order of their numbers unless rows were moved,
    // or written into room that others left; next() then gives an entry after one with a
    // higher number. Throws DatabaseError.
    virtual void startAsStored(qint64 first, qint64 last) { start(first, last); }
    static constexpr qint64 toStart = std::numeric_limits<qint64>::min();
    static constexpr qint64 toEnd = std::numeric_limits<qint64>::max();
    // The next entry, valid until the next call; false at the end. Throws DatabaseError.
    virtual bool next(HistoryEntryBytes &entry) = 0;
    // Ends the reading, so that the table can be written.
    virtual void finish() = 0;

    // Whether the reading may go on on another thread while nothing else uses the
    // connection: true for SQLite's own interface, whose handle is bound to no thread.
    virtual bool readsOnAnyThread() const { return false; }

    // Sets the hashes of these entries, in one statement. Throws DatabaseError.
    struct Seal
    {
        qint64 id = 0;
        QByteArray hash;
    };
    virtual void seal(const QList<Seal> &seals) = 0;

    // Writes the entries that the query entries yields (HistoryTables::entryColumns), in its
    // order, at one time, after the newest entry, which is sealed. SQLite's own interface
    // seals them as it writes them; the driver leaves them to seal(). Throws DatabaseError.
    virtual void append(const QString &entries) = 0;
};
