#include "SqliteInsertEntries.h"

#include "Engine.h"

#include <QCoreApplication>

SqliteInsertEntries::SqliteInsertEntries(Connection &connection, sqlite3 *db, const QString &historyTable,
                                         const FieldDefs &fields, const QStringList &desk)
    : m_entries(connection, db, Engine::quoteIdentifier(historyTable),
                QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history"))
    , m_host(desk.value(0).toUtf8())
    , m_user(desk.value(1).toUtf8())
    , m_action(desk.value(2).toUtf8())
{
    for (const FieldDef &field : fields) {
        QByteArray key;
        appendJsonString(key, field.name.toUtf8());
        m_keys << key.append(':');
    }
    m_entry.host = m_host;
    m_entry.osUser = m_user;
    m_entry.action = m_action;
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
    m_entries.write(m_entry);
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
