#pragma once

#include "ChainWalk.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Connection;
class HistoryRows;
class QSqlQuery;

// One entry of a table's history, as stored.
struct HistoryEntry
{
    qint64 id = 0;
    QString at; // the database's time, UTC, "YYYY-MM-DD HH:MM:SS" and a fraction
    QString host;
    QString osUser;
    QString dbRole;
    QString action;
    qint64 rowKey = 0;
    QString before; // JSON objects of field values; empty when there is no such side
    QString after;
    QString hash; // empty: not sealed yet
    qint64 reverts = 0; // a revert's: the number of the entry it undid; 0: none
};

// The chain of a history: each entry's hash covers the hash before it and everything the
// entry says, so that an entry changed, removed or put in afterwards breaks the chain.
// PostgreSQL's trigger computes the same hash; on SQLite, where a trigger has no hash
// function, kaoqin seals the new entries in the transaction that wrote them.
class HistoryChain
{
public:
    HistoryChain(Connection &connection, QString table);
    ~HistoryChain();
    HistoryChain(const HistoryChain &) = delete;
    HistoryChain &operator=(const HistoryChain &) = delete;

    // The hash of an entry after previous, as the chain has it.
    static QString digest(const QString &previous, const HistoryEntry &entry);

    // The columns of an entry in HistoryEntry's order, for a SELECT on the history table
    // (also one made before the reverted entry's number was kept). Throws DatabaseError.
    QString selectList() const;
    static HistoryEntry entryOf(const QSqlQuery &query);

    // Hashes the entries not sealed yet (SQLite), a batch of them in one statement.
    // Throws DatabaseError.
    void seal();
    // Seals what is not sealed yet, then writes the entries the query entries yields
    // (HistoryTables::entryColumns) after them, sealed as they are written where SQLite's
    // own interface can (an import's). Throws DatabaseError.
    void appendSealed(const QString &entries);

    struct Verdict
    {
        QStringList problems; // what was done to the chain afterwards, one line each
        qint64 entries = 0;
        qint64 unsealed = 0; // written by another program since kaoqin's last write (SQLite)
        qint64 lastId = 0;
        QByteArray lastHash; // of the last entry, sealed or not
    };
    // Reads the whole history, once where it is stored in the order of its numbers.
    // Throws DatabaseError.
    Verdict verify();

private:
    static constexpr int sealBatch = 8192;

    QString historyTable() const;
    HistoryRows &rows();
    ChainWalk walkEntries(bool sqlite);
    void verifyHead(Verdict &verdict);
    void verifySequence(Verdict &verdict);
    qint64 lastSealed();

    Connection &m_connection;
    QString m_table;
    int m_generation = -1;
    std::unique_ptr<HistoryRows> m_rows;
};
