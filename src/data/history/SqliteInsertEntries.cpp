#include "SqliteInsertEntries.h"

#include "Connection.h"
#include "Engine.h"
#include "HistoryTables.h"
#include "KaoqinError.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <sqlite3.h>

SqliteInsertEntries::SqliteInsertEntries(Connection &connection, sqlite3 *db, const QString &historyTable,
                                         const FieldDefs &fields, const QStringList &desk)
    : m_connection(connection)
    , m_db(db)
    , m_host(desk.value(0).toUtf8())
    , m_user(desk.value(1).toUtf8())
    , m_action(desk.value(2).toUtf8())
{
    const QString history = Engine::quoteIdentifier(historyTable);
    sqlite3_stmt *head = nullptr;
    const auto finalize = qScopeGuard([&] { sqlite3_finalize(head); });
    const QByteArray start = QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f', 'now'), "
                                            "(SELECT hash FROM %1 ORDER BY id DESC LIMIT 1)")
                                 .arg(history)
                                 .toUtf8();
    const QByteArray insert = QStringLiteral("INSERT INTO %1 (at, %2, hash) VALUES (?, ?, ?, ?, ?, NULL, ?, ?)")
                                  .arg(history, QString::fromLatin1(HistoryTables::entryColumns))
                                  .toUtf8();
    if (sqlite3_prepare_v2(m_db, start.constData(), int(start.size()), &head, nullptr) != SQLITE_OK
        || sqlite3_step(head) != SQLITE_ROW
        || sqlite3_prepare_v2(m_db, insert.constData(), int(insert.size()), &m_insert, nullptr) != SQLITE_OK)
        fail();
    m_at = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(head, 0)), sqlite3_column_bytes(head, 0));
    m_previous = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(head, 1)), sqlite3_column_bytes(head, 1));
    for (const FieldDef &field : fields) {
        QByteArray key;
        appendJsonString(key, field.name.toUtf8());
        m_keys << key.append(':');
    }
    m_entry.at = m_at;
    m_entry.host = m_host;
    m_entry.osUser = m_user;
    m_entry.action = m_action;
    sqlite3_bind_text(m_insert, 1, m_at.constData(), int(m_at.size()), SQLITE_STATIC);
    sqlite3_bind_text(m_insert, 2, m_host.constData(), int(m_host.size()), SQLITE_STATIC);
    sqlite3_bind_text(m_insert, 3, m_user.constData(), int(m_user.size()), SQLITE_STATIC);
    sqlite3_bind_text(m_insert, 4, m_action.constData(), int(m_action.size()), SQLITE_STATIC);
}

SqliteInsertEntries::~SqliteInsertEntries()
{
    sqlite3_finalize(m_insert);
}

void SqliteInsertEntries::fail() const
{
    throw DatabaseError(QCoreApplication::translate("HistoryRows", "%1 in %2: %3")
                            .arg(QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history"),
                                 m_connection.description(), QString::fromUtf8(sqlite3_errmsg(m_db))));
}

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
            appendJsonString(m_after, value);
    }
    m_after.append('}');
    m_entry.rowKey = rowKey;
    m_entry.after = m_after;
    m_previous = m_digest.of(m_previous, m_entry);
    sqlite3_bind_int64(m_insert, 5, rowKey);
    sqlite3_bind_text(m_insert, 6, m_after.constData(), int(m_after.size()), SQLITE_STATIC);
    sqlite3_bind_text(m_insert, 7, m_previous.constData(), int(m_previous.size()), SQLITE_STATIC);
    const int written = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    if (written != SQLITE_DONE)
        fail();
}

void SqliteInsertEntries::appendJsonString(QByteArray &json, QByteArrayView text)
{
    // Quotes and backslashes escaped, control characters as \b \t \n \f \r or \u00xx,
    // everything else as it is.
    static constexpr char special[32] = {0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0};
    static constexpr char digits[] = "0123456789abcdef";
    json.append('"');
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c != '"' && c != '\\' && c > 0x1f)
            continue;
        json.append(text.sliced(plain, i - plain));
        plain = i + 1;
        if (c == '"' || c == '\\') {
            json.append('\\').append(char(c));
        } else if (special[c]) {
            json.append('\\').append(special[c]);
        } else {
            const char escaped[] = {'\\', 'u', '0', '0', char('0' + (c >> 4)), digits[c & 0xf]};
            json.append(escaped, sizeof escaped);
        }
    }
    json.append(text.sliced(plain));
    json.append('"');
}
