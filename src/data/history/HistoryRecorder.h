#pragma once

#include "FieldDef.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Connection;
class HistoryChain;
class QSqlError;
class QSqlQuery;
class SqliteInsertEntries;

// Brings the desk and the kind of change into the history of one table, in the same
// transaction as the change. PostgreSQL: the write itself binds deskText() into the
// setting its trigger reads, so a change stays one statement. SQLite: begin() opens a
// savepoint and writes kaoqin's own desk row, the newest, which the triggers copy;
// commit() removes exactly that row, seals the new entries and releases the savepoint, so the change and its entries are
// committed together or not at all. A database made before the history existed is
// written as before.
class HistoryRecorder
{
public:
    HistoryRecorder(Connection &connection, QString table);
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder &) = delete;
    HistoryRecorder &operator=(const HistoryRecorder &) = delete;

    // "action<TAB>host<TAB>user", the value of the setting kaoqin.desk; a revert's with
    // "<TAB>number", the entry it undoes.
    static QString deskText(const QString &action, qint64 reverts = 0);

    // reverts: a revert's, the number of the entry it undoes, which its entries keep.
    // Throws DatabaseError; nothing is written then.
    void begin(const QString &action, qint64 reverts = 0);
    // The same within a transaction the caller opened and commits after commit(): its
    // changes are recorded as action (on PostgreSQL through the setting, until its end).
    void beginInTransaction(const QString &action, qint64 reverts = 0);
    // After begin(): the new rows written until commit() are recorded then, in one statement,
    // not one by one by SQLite's insert trigger, which is put aside until then in the same
    // transaction (an import). Only while that trigger is kaoqin's own. Throws DatabaseError.
    void recordInsertsInBulk(const FieldDefs &fields);
    // After recordInsertsInBulk(), before the first row is written: where the caller records
    // each new row as it writes it, instead of having them read back at commit(); nullptr
    // where they are not recorded in bulk. Throws DatabaseError.
    SqliteInsertEntries *insertEntries();
    // Throws DatabaseError with what first; the change is rolled back then.
    void commit(const QString &what);
    // After a failed change; never throws.
    void rollback() noexcept;

    // A change between begin() and commit(), rolled back unless committed.
    class Write
    {
    public:
        Write(HistoryRecorder &recorder, const QString &action);
        ~Write();
        Write(const Write &) = delete;
        Write &operator=(const Write &) = delete;
        void commit(const QString &what);

    private:
        HistoryRecorder &m_recorder;
        bool m_done = false;
    };

private:
    bool usesDeskRow();
    [[noreturn]] void fail(const QString &what, const QSqlError &error);
    bool run(QSqlQuery &query, const QString &sql);
    qint64 lastKey();

    Connection &m_connection;
    QString m_table;
    std::unique_ptr<HistoryChain> m_chain;
    std::unique_ptr<QSqlQuery> m_desk;
    std::optional<bool> m_installed;
    bool m_deskKeepsReverts = false; // the desk table has the column (SQLite)
    int m_generation = -1;
    qint64 m_deskRow = 0;
    QString m_action;
    // The query of the entries of the rows written in bulk, and the trigger to put back.
    QStringList m_bulk;
    FieldDefs m_bulkFields;
    qint64 m_bulkAfter = 0; // the largest key before the rows written in bulk
    std::unique_ptr<SqliteInsertEntries> m_entries;
    bool m_open = false;
};
