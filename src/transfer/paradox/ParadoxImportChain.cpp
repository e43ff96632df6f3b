#include "ParadoxImportChain.h"

#include "AttendanceStore.h"
#include "Connection.h"
#include "CopyBinary.h"
#include "CopyText.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "HistoryRecorder.h"
#include "HistorySchema.h"
#include "HistoryTables.h"
#include "JsonString.h"
#include "KaoqinError.h"
#include "PostgresEngine.h"
#include "TransferLog.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <algorithm>

namespace {

constexpr int lockWait = 2000; // ms
const QString lockNotAvailable = QStringLiteral("55P03");

QString quoted(const QString &name)
{
    return Engine::quoteIdentifier(name);
}

void appendTextOrNull(QByteArray &out, QByteArrayView text)
{
    if (text.isEmpty())
        CopyBinary::appendNull(out);
    else
        CopyBinary::appendText(out, text);
}

// The column types whose stored values print exactly as the fields' values are sent: a
// date, a time that keeps milliseconds, and text that keeps every character a field holds
// (the import cuts a text to the field's bytes in GBK, never fewer characters).
bool printsAsSent(const FieldDef &field, const QString &type)
{
    static const QRegularExpression varchar(QStringLiteral("^character varying\\(([0-9]+)\\)$"));
    switch (field.kind) {
    case FieldKind::String: {
        const QRegularExpressionMatch match = varchar.match(type);
        return type == u"text" || (match.hasMatch() && match.captured(1).toInt() >= field.size);
    }
    case FieldKind::Date: return type == u"date";
    case FieldKind::Time: return type == u"time(3) without time zone" || type == u"time without time zone";
    }
    return false;
}

} // namespace

ParadoxImportChain::ParadoxImportChain(AttendanceStore &store)
    : m_store(store)
{
}

// Statements with values are prepared (AttendanceStore::run); a utility statement
// (SAVEPOINT, SET, ALTER) cannot be, and is sent as it is.
QSqlQuery ParadoxImportChain::run(const QString &sql, const QVariantList &bound)
{
    if (!bound.isEmpty())
        return m_store.run(tr("Cannot record the import in the history"), sql, bound);
    QSqlQuery query(m_store.database());
    if (!m_store.connection().execute(query, sql))
        m_store.fail(tr("Cannot record the import in the history"), query.lastError());
    return query;
}

std::unique_ptr<ParadoxImportChain> ParadoxImportChain::begin(AttendanceStore &store)
{
    if (!PostgresEngine::handleOf(store.database()) || !store.isEmpty())
        return nullptr;
    Connection &connection = store.connection();
    const QString table = store.tableName();
    const HistorySchema schema(connection, table, store.fields());
    if (!HistorySchema::isInstalled(connection, table) || !schema.missing().isEmpty())
        return nullptr;

    // Only the owner may turn the trigger off, and only a table of the key and the fields
    // has exactly the entries made here.
    std::unique_ptr<ParadoxImportChain> chain(new ParadoxImportChain(store));
    QSqlQuery query = chain->run(QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
                                                "pg_has_role(c.relowner, 'USAGE') FROM pg_class AS c "
                                                "JOIN pg_attribute AS a ON a.attrelid = c.oid "
                                                "WHERE c.oid = CAST(? AS regclass) AND a.attnum > 0 AND NOT a.attisdropped"),
                                 {quoted(table)});
    QHash<QString, QString> types;
    bool owner = false;
    while (query.next()) {
        types.insert(query.value(0).toString(), query.value(1).toString());
        owner = query.value(2).toBool();
    }
    if (!owner || types.size() != store.fields().size() + 1 || !types.contains(store.engine().keyColumn()))
        return nullptr;
    for (const FieldDef &field : store.fields()) {
        if (!printsAsSent(field, types.value(field.name)))
            return nullptr;
    }
    // Keys come from the table's sequence, and the entries hash the rows as they are sent:
    // a trigger of someone else's before each row could store them otherwise.
    query = chain->run(QStringLiteral("SELECT pg_get_serial_sequence(?, ?) IS NOT NULL AND NOT EXISTS "
                                      "(SELECT FROM pg_trigger AS t WHERE t.tgrelid = CAST(? AS regclass) "
                                      "AND NOT t.tgisinternal AND t.tgenabled <> 'D' AND (t.tgtype & 3) = 3)"),
                       {quoted(table), store.engine().keyColumn(), quoted(table)});
    if (!query.next() || !query.value(0).toBool())
        return nullptr;

    for (qsizetype i = 0; i < store.fields().size(); ++i) {
        QByteArray key;
        JsonString::append(key, store.fields().at(i).name.toUtf8());
        chain->m_jsonbFields.append({key, store.fields().at(i).kind, i});
    }
    // jsonb keeps an object's keys shorter first, then by their bytes.
    std::sort(chain->m_jsonbFields.begin(), chain->m_jsonbFields.end(), [](const JsonbField &a, const JsonbField &b) {
        return a.key.size() != b.key.size() ? a.key.size() < b.key.size() : a.key < b.key;
    });

    // Disabling the trigger locks the table against writes until the commit: no desk writes
    // meanwhile (reading goes on). A desk in the middle of a write is waited for a moment
    // only; then the rows go in beside the desks, through the trigger.
    query = chain->run(QStringLiteral("SELECT current_setting('lock_timeout')"));
    const QString lockTimeout = query.next() ? query.value(0).toString() : QString();
    chain->run(QStringLiteral("SAVEPOINT kaoqin_import_chain"));
    chain->run(QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(lockWait));
    chain->m_triggers = schema.recordingTriggers();
    for (const QString &trigger : std::as_const(chain->m_triggers)) {
        QSqlQuery disable(store.database());
        if (connection.execute(disable, QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2").arg(quoted(table), quoted(trigger))))
            continue;
        if (disable.lastError().nativeErrorCode() != lockNotAvailable)
            store.fail(tr("Cannot record the import in the history"), disable.lastError());
        chain->run(QStringLiteral("ROLLBACK TO SAVEPOINT kaoqin_import_chain"));
        qCInfo(lcTransfer) << "a desk is writing the table: the import's entries are left to the server";
        return nullptr;
    }
    chain->run(QStringLiteral("RELEASE SAVEPOINT kaoqin_import_chain"));
    chain->run(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"), {lockTimeout});
    query = chain->run(QStringLiteral("UPDATE %1 SET id = id RETURNING id, hash").arg(quoted(HistoryTables::headTable(table))));
    if (!query.next())
        store.fail(tr("Cannot record the import in the history"), query.lastError());
    chain->m_lastEntry = query.value(0).toLongLong();
    chain->m_previous = query.value(1).toString().toUtf8();
    query = chain->run(QStringLiteral("SELECT to_char(now() AT TIME ZONE 'UTC', %1), session_user, "
                                      "nextval(pg_get_serial_sequence(%2, %3))")
                           .arg(Engine::quoteName(PostgresHistoryDialect::timeFormat), Engine::quoteName(quoted(table)),
                                Engine::quoteName(store.engine().keyColumn())));
    if (!query.next())
        store.fail(tr("Cannot record the import in the history"), query.lastError());
    chain->m_at = query.value(0).toString().toUtf8();
    chain->m_role = query.value(1).toString().toUtf8();
    chain->m_nextKey = query.value(2).toLongLong();
    // The time as the trigger prints it for the hash, and as every entry stores it.
    if (!CopyBinary::appendUtcTime(chain->m_atField, chain->m_at))
        throw DatabaseError(tr("Cannot record the import in the history") + QStringLiteral(": ") + query.value(0).toString());
    // The host and user as the trigger takes them from the desk's words.
    const QStringList words = HistoryRecorder::deskText(QStringLiteral("import")).split(u'\t');
    chain->m_host = words.value(1).toUtf8();
    chain->m_user = words.value(2).toUtf8();
    qCInfo(lcTransfer) << "the import's history entries are hashed here and copied beside their rows";
    return chain;
}

void ParadoxImportChain::appendJsonValue(QByteArray &json, FieldKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        json += "null";
        return;
    }
    switch (kind) {
    case FieldKind::String: JsonString::append(json, value.toString().toUtf8()); break;
    case FieldKind::Date:
        json += '"';
        CopyText::appendDate(json, value.toDate());
        json += '"';
        break;
    case FieldKind::Time: {
        // The server prints a time's fraction without its trailing zeros.
        const QTime time = value.toTime();
        json += '"';
        CopyText::appendClock(json, time);
        if (int fraction = time.msec(); fraction > 0) {
            int digits = 3;
            while (fraction % 10 == 0) {
                fraction /= 10;
                --digits;
            }
            json += '.';
            CopyText::appendDigits(json, fraction, digits);
        }
        json += '"';
        break;
    }
    }
}

void ParadoxImportChain::add(QByteArray &rows, const QList<QVariant> &values)
{
    const qint64 key = m_nextKey++;
    if (rows.isEmpty())
        CopyBinary::appendHeader(rows);
    CopyBinary::beginRow(rows, int(values.size()) + 1);
    CopyBinary::appendInt64(rows, key);
    for (qsizetype i = 0; i < values.size(); ++i)
        appendRowValue(rows, m_store.fields().at(i).kind, values.at(i));

    m_after.resize(0); // keeps its capacity for the next row
    m_after += '{';
    for (const JsonbField &field : std::as_const(m_jsonbFields)) {
        if (m_after.size() > 1)
            m_after += ", ";
        m_after += field.key;
        m_after += ": ";
        appendJsonValue(m_after, field.kind, values.value(field.value));
    }
    m_after += '}';
    ++m_lastEntry;
    m_previous = m_digest.of(m_previous, {m_lastEntry, m_at, m_host, m_user, m_role, "import", key, {}, m_after, {}, {}});
    if (m_entries.isEmpty())
        CopyBinary::appendHeader(m_entries);
    CopyBinary::beginRow(m_entries, 9);
    CopyBinary::appendInt64(m_entries, m_lastEntry);
    m_entries += m_atField;
    appendTextOrNull(m_entries, m_host);
    appendTextOrNull(m_entries, m_user);
    CopyBinary::appendText(m_entries, m_role);
    CopyBinary::appendText(m_entries, "import");
    CopyBinary::appendInt64(m_entries, key);
    CopyBinary::appendJsonb(m_entries, m_after);
    CopyBinary::appendText(m_entries, m_previous);
}

void ParadoxImportChain::appendRowValue(QByteArray &rows, FieldKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        CopyBinary::appendNull(rows);
        return;
    }
    switch (kind) {
    case FieldKind::String: CopyBinary::appendText(rows, value.toString().toUtf8()); break;
    case FieldKind::Date: CopyBinary::appendDate(rows, value.toDate()); break;
    case FieldKind::Time: CopyBinary::appendTime(rows, value.toTime()); break;
    }
}

void ParadoxImportChain::endRows(QByteArray &rows)
{
    CopyBinary::appendTrailer(rows);
}

QByteArray ParadoxImportChain::rowsStatement() const
{
    return QStringLiteral("COPY %1 (%2, %3) FROM STDIN WITH (FORMAT binary)")
        .arg(m_store.table(), m_store.keyColumn(), m_store.columnList())
        .toUtf8();
}

QByteArray ParadoxImportChain::entriesStatement() const
{
    return QStringLiteral("COPY %1 (id, at, host, os_user, db_role, action, row_key, after, hash) FROM STDIN WITH (FORMAT binary)")
        .arg(quoted(HistoryTables::historyTable(m_store.tableName())))
        .toUtf8();
}

QByteArray ParadoxImportChain::takeEntries()
{
    CopyBinary::appendTrailer(m_entries);
    QByteArray taken;
    taken.reserve(m_entries.capacity());
    taken.swap(m_entries);
    return taken;
}

void ParadoxImportChain::finish()
{
    const QString table = m_store.tableName();
    run(QStringLiteral("UPDATE %1 SET id = ?, hash = ?").arg(quoted(HistoryTables::headTable(table))),
        {m_lastEntry, QString::fromUtf8(m_previous)});
    // The next record takes the key after the last one written; a sequence's value is not
    // rolled back, so a failed import leaves only a gap.
    run(QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, %2), %3, false)")
            .arg(Engine::quoteName(quoted(table)), Engine::quoteName(m_store.engine().keyColumn()))
            .arg(m_nextKey));
    for (const QString &trigger : std::as_const(m_triggers))
        run(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER %2").arg(quoted(table), quoted(trigger)));
}
