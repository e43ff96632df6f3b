#pragma once

#include "HistoryRows.h"

#include <vector>

class Connection;
struct pg_conn;

// A PostgreSQL history read through libpq's COPY in its binary form: the texts arrive as
// the server's own UTF-8 bytes, the numbers and the time as eight bytes, without a
// conversion per field. Rows are fetched in batches, each within the connection's statement limit, and
// read in the transaction the connection is in (check's snapshot).
class PostgresHistoryRows : public HistoryRows
{
public:
    // withReverts: the history has the column of the reverted entry's number.
    PostgresHistoryRows(Connection &connection, const QString &history, bool withReverts);
    ~PostgresHistoryRows() override;

    void start(qint64 first, qint64 last) override { begin(first, last, true); }
    // Without ORDER BY: the server scans the table instead of walking its index, which
    // costs it less and does not pull the whole table through its buffers at random.
    void startAsStored(qint64 first, qint64 last) override { begin(first, last, false); }
    bool next(HistoryEntryBytes &entry) override;
    void finish() override;
    // The server's trigger seals its entries: nothing to write here. Throws DatabaseError.
    void seal(const QList<Seal> &seals) override;
    // The same: the server's trigger records. Throws DatabaseError.
    void append(const QString &entries) override;

private:
    // A batch's rows are libpq's allocations, freed together: a batch kept small is taken
    // again by the next one, where a batch of megabytes went back to the system and was
    // faulted in again each time.
    static constexpr qsizetype bytesPerFetch = 64 * 1024;

    void begin(qint64 first, qint64 last, bool byNumber);
    bool fetch();
    bool parse(const char *data, qsizetype size, HistoryEntryBytes &entry);
    void release();
    // Reads what is left of a COPY begun, so that the connection takes statements again.
    void drain() noexcept;
    bool endCopy(QString &error);
    [[noreturn]] void fail(const QString &error);

    Connection &m_connection;
    QString m_history;
    bool m_withReverts;
    pg_conn *m_conn = nullptr;
    bool m_copying = false;
    bool m_header = false; // the next row carries the header of the binary form
    struct Row
    {
        char *data; // libpq's, freed by release()
        int size;
    };
    std::vector<Row> m_rows;
    size_t m_next = 0;
    char m_time[26]; // the entry's time as text
};
