#pragma once

#include "ChangeKind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class Connection;
class HistoryRecorder;
class QSqlQuery;

// One stored row: its key and its values in the store's own form.
struct StoredRow
{
    qint64 key = 0;
    QList<QVariant> values;
};

// Every statement on one stored table, in key order: reads of pages and single rows,
// counts, and the three writes. Reads take only whole numbers, written into the
// statement; values are always bound, in writes prepared once per connection and kept,
// so that a remote server is asked once per action. Every write carries the desk and the
// kind of change it is given into the table's history in its own transaction
// (HistoryRecorder). A write counts as done only when its
// statement has run to its end: SQLite reports a failed commit (a full disk) only there.
class StoredTable
{
public:
    StoredTable(Connection &connection, const QString &table, QStringList columns);
    ~StoredTable();
    StoredTable(const StoredTable &) = delete;
    StoredTable &operator=(const StoredTable &) = delete;

    Connection &connection() const { return m_connection; }
    const QStringList &columns() const { return m_columns; }

    // The first rows and the key range, in one statement.
    struct Head
    {
        std::optional<qint64> minKey; // none: the table is empty
        qint64 maxKey = 0;
        QList<StoredRow> rows;
    };
    Head head(qint64 limit) const;

    // Rows in ascending key order: after or before a key, or at an offset from either end.
    QList<StoredRow> rowsAfter(qint64 key, qint64 limit) const;
    QList<StoredRow> rowsBefore(qint64 key, qint64 limit) const;
    QList<StoredRow> rowsFromStart(qint64 offset, qint64 limit) const;
    // From the end of the rows up to lastKey, when given: the end a count was taken at,
    // not the rows other desks added since.
    QList<StoredRow> rowsFromEnd(qint64 offset, qint64 limit, std::optional<qint64> lastKey = std::nullopt) const;
    std::optional<StoredRow> fetch(qint64 key) const;
    // The rows that still exist of these keys, in one statement.
    QList<StoredRow> rowsWithKeys(const QList<qint64> &keys) const;

    // The rows (with a key above after, when given) and the largest key, in one statement.
    struct Count
    {
        qint64 rows = 0;
        std::optional<qint64> maxKey;
    };
    Count countAll(std::optional<qint64> after = std::nullopt) const;
    // The statement of countAll, for a count on another connection, and its answer.
    QString countAllSql(std::optional<qint64> after = std::nullopt) const;
    static Count countOf(const QSqlQuery &query);
    // Rows with a smaller key.
    qint64 positionOfKey(qint64 key) const;
    // Rows with this key or a larger one, up to lastKey.
    qint64 rowsFromKey(qint64 key, qint64 lastKey) const;

    // Writes a new row. Also counts, in the same statement, the rows other programs added
    // since the caller's view was read (keys above maxKeyInView), before and after it, and
    // reads up to rowsBefore rows just before it, for a view to show it among them.
    struct Inserted
    {
        qint64 key = 0;
        qint64 othersBefore = 0;
        qint64 othersAfter = 0;
        qint64 maxKey = 0;
        QList<StoredRow> before; // ascending
    };
    Inserted insert(const QList<QVariant> &values, ChangeKind kind, std::optional<qint64> maxKeyInView,
                    qint64 neighbours = 0);
    // Writes values over the row when it still holds original; false when it does not.
    bool update(qint64 key, const QList<QVariant> &values, const QList<QVariant> &original,
                ChangeKind kind = ChangeKind::Edit);
    // False when no row had the key.
    bool remove(qint64 key, ChangeKind kind = ChangeKind::Delete);

private:
    QString insertSql() const;
    // Runs a write, once more after a serialization failure. False on failure.
    bool write(QSqlQuery &query);
    QList<StoredRow> select(const QString &where, const QString &order, qint64 limit, qint64 offset) const;
    std::optional<qint64> scalar(const QString &sql) const;
    StoredRow rowOf(const QSqlQuery &query, int first = 0) const;
    QSqlQuery &prepared(std::unique_ptr<QSqlQuery> &slot, const QString &sql, const QString &what);
    [[noreturn]] void failRead(const QSqlQuery &query) const;
    [[noreturn]] void failWrite(const QString &what, const QSqlQuery &query) const;

    Connection &m_connection;
    QString m_table;
    QString m_key;
    QStringList m_columns;
    QString m_selectList;
    int m_generation = -1;
    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QSqlQuery> m_update;
    std::unique_ptr<QSqlQuery> m_remove;
    std::unique_ptr<HistoryRecorder> m_history;
    QString m_tableName;
};
