#pragma once

#include "FieldDef.h"
#include "HistoryDigest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QSqlQuery>
#include <QVariant>

#include <memory>

class AttendanceStore;

// The history of an import into an empty PostgreSQL table, written by the table's owner
// from the desk, as a restore writes it: the history's trigger is disabled for the
// transaction (which holds off the desks' writes), the records are numbered from one
// nextval, and each entry is hashed in the texts the trigger would hash (jsonb's text of
// the row, the server's time and role) and copied beside its row. The server then stores each entry
// once instead of building, hashing and storing it row by row. Committed with the rows,
// or rolled back with them, the trigger with it.
class ParadoxImportChain
{
    Q_DECLARE_TR_FUNCTIONS(ParadoxImportChain)

public:
    // Null where the server must record the import itself: another engine, a table that
    // holds rows, no complete history, a role that does not own the table, columns other
    // than the key and the fields, a key without a sequence, or a trigger before each row.
    static std::unique_ptr<ParadoxImportChain> begin(AttendanceStore &store);

    // The statement that takes the rows that add() writes, keys included, in COPY's
    // binary form: the columns' types are known.
    QByteArray rowsStatement() const;
    // Writes the row with the next key to rows, and keeps its entry, hashed, for the
    // next statement of entries.
    void add(QByteArray &rows, const QList<QVariant> &values);
    // Ends the rows written since rows was last empty.
    static void endRows(QByteArray &rows);
    QByteArray entriesStatement() const;
    // The entries kept since the last take, ready to send.
    QByteArray takeEntries();
    // The head and the key sequence moved on, the trigger enabled again.
    void finish();

private:
    // jsonb's text of one field's value, as the server prints a stored date, time(3) or text.
    static void appendJsonValue(QByteArray &json, FieldKind kind, const QVariant &value);
    static void appendRowValue(QByteArray &rows, FieldKind kind, const QVariant &value);

    explicit ParadoxImportChain(AttendanceStore &store);
    QSqlQuery run(const QString &sql, const QVariantList &bound = {});

    AttendanceStore &m_store;
    // The row's fields as jsonb orders its keys: the key's text, the field's kind, and
    // where its value is among the row's values.
    struct JsonbField
    {
        QByteArray key;
        FieldKind kind;
        qsizetype value;
    };
    QList<JsonbField> m_jsonbFields;
    QStringList m_triggers;
    HistoryDigest m_digest;
    QByteArray m_previous;
    qint64 m_lastEntry = 0;
    qint64 m_nextKey = 0;
    QByteArray m_at;
    QByteArray m_atField; // m_at as COPY's binary form of a timestamptz
    QByteArray m_host;
    QByteArray m_user;
    QByteArray m_role;
    QByteArray m_after;
    QByteArray m_entries;
};
