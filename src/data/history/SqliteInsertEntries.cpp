/*
 * Writes the history entries of inserted rows from the program instead of a trigger: the desk is
 * fixed at construction, and each add builds the row's JSON and writes one entry.
 */
#include "SqliteInsertEntries.h"

#include "Engine.h"
#include "JsonString.h"

#include <QCoreApplication>

SqliteInsertEntries::SqliteInsertEntries(Connection &connection, sqlite3 *db, const QString &historyTable,
                                         const FieldDefs &fields, const QStringList &desk)
    : m_entries(connection, db, Engine::quoteIdentifier(historyTable),
                QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history"))
    , m_host(desk.value(0).toUtf8())
    , m_user(desk.value(1).toUtf8())
    , m_action(desk.value(2).toUtf8())
{
    // Keys are escaped once, colon included, so add only joins ready pieces.
    for (const FieldDef &field : fields) {
        QByteArray key;
        JsonString::append(key, field.name.toUtf8());
        m_keys << key.append(':');
    }
    m_entry.host = m_host;
    m_entry.osUser = m_user;
    m_entry.action = m_action;
}

// Values are paired with the fields by index, so there must be one for each field, in the same
// order. Fields a and b with x and a null value give {"a":"x","b":null}; an empty value that isn't
// null is written as a string.
void SqliteInsertEntries::add(qint64 rowKey, const QList<QByteArray> &values)
{
    m_after.resize(0);
    m_after.append('{');
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        if (i > 0)
            m_after.append(',');
        m_after.append(m_keys.at(i));
        const QByteArray &value = values.at(i);
        if (value.isNull())
            m_after.append("null");
        else
            JsonString::append(m_after, value);
    }
    m_after.append('}');
    m_entry.rowKey = rowKey;
    m_entry.after = m_after;
    m_entries.write(m_entry);
}
