/*
 * Replaces a table and its history on PostgreSQL with those of an SQLite backup, in one
 * transaction. from() empties both, streams the rows in, then lets copyEntries() hash and write
 * the entries in a single pass. When an entry's server form cannot be made here, that pass is
 * undone to a savepoint; stageEntries() then loads the entries into a temporary table and
 * chainEntries() reads them back in the server's form to hash them. Both ways add an entry for the
 * restore itself. Streams and queries share one connection, so each COPY must end before the next
 * statement runs.
 */
#include "PostgresRestore.h"

#include "Connection.h"
#include "DeskIdentity.h"
#include "HistoryChain.h"
#include "HistoryDialect.h"
#include "HistorySchema.h"
#include "PostgresHistorySchema.h"
#include "KaoqinError.h"
#include "KeepLog.h"
#include "PostgresCopy.h"
#include "PostgresEntryText.h"
#include "HistoryDigest.h"
#include "HistoryReaders.h"
#include "RestoreNote.h"
#include "Engine.h"
#include "SqliteFile.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace {

// The temporary table, the cursor and the savepoint. They go into the SQL unquoted, so they must
// stay plain lower-case identifiers. None outlives the transaction, so a later restore on the same
// connection can use them again.
const QString staged = QStringLiteral("kaoqin_restore_entries");
const QString cursor = QStringLiteral("kaoqin_restore_cursor");
const QString direct = QStringLiteral("kaoqin_restore_direct");

QString quoted(const QString &name)
{
    return Engine::quoteIdentifier(name);
}

// The types COPY's binary form is written for here, as format_type names them.
bool isText(const QString &type)
{
    return type == u"text" || type.startsWith(u"character varying");
}

// Takes "time(3) without time zone" too, and refuses "time with time zone", whose binary form also
// carries an offset.
bool isTime(const QString &type)
{
    return type == u"time without time zone" || (type.startsWith(u"time(") && type.endsWith(u") without time zone"));
}

} // namespace

PostgresRestore::PostgresRestore(Connection &target, QString table, FieldDefs fields)
    : m_target(target)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}

// Runs a statement on the target and throws if it fails. One with nothing to bind is not prepared:
// PostgreSQL's PREPARE does not take BEGIN, TRUNCATE or ALTER TABLE.
void PostgresRestore::run(const QString &sql, const QVariantList &bound)
{
    QSqlQuery query(m_target.database());
    const bool prepared = bound.isEmpty() || m_target.prepare(query, sql);
    for (int i = 0; prepared && i < bound.size(); ++i)
        query.bindValue(i, bound.at(i));
    if (!prepared || !(bound.isEmpty() ? m_target.execute(query, sql) : m_target.execute(query)))
        throw DatabaseError(m_target.failure(tr("Cannot restore %1").arg(m_table), query.lastError(),
                                             Connection::Statement::Write));
}

// Replaces the content as a whole or not at all. PostgreSQL undoes TRUNCATE and ALTER TABLE with
// the transaction too, so after a failure the former rows, the history and the triggers are back.
void PostgresRestore::from(const BackupSummary &backup)
{
    // Opened before BEGIN, so a file that cannot be read costs the target nothing.
    const auto file = SqliteFile::open(backup.path, SqliteFile::Mode::ReadOnly);
    const QString table = quoted(m_table);
    const QString history = quoted(HistorySchema::historyTable(m_table));
    const QStringList triggers = HistorySchema(m_target, m_table, m_fields).recordingTriggers();
    run(QStringLiteral("BEGIN"));
    try {
        // LOCAL limits the setting to this transaction; the session has its own back after COMMIT
        // or ROLLBACK.
        run(QStringLiteral("SET LOCAL client_min_messages = warning"));
        // Disabling a trigger locks the table: no desk writes meanwhile, and none is left unrecorded.
        for (const QString &trigger : triggers)
            run(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2").arg(table, quoted(trigger)));
        run(QStringLiteral("TRUNCATE %1").arg(history));
        // TRUNCATE tells the desks that the whole table changed (its change notice "*").
        run(QStringLiteral("TRUNCATE %1").arg(table));
        QElapsedTimer timer;
        timer.start();
        copyRows(*file);
        const qint64 rows = timer.restart();
        // On false the history is as empty as TRUNCATE left it, while the rows copied just before
        // are still in place, so only the entries are done again.
        if (copyEntries(*file, backup)) {
            qCInfo(lcKeep) << "rows copied in" << rows << "ms, entries chained and written in" << timer.elapsed() << "ms";
        } else {
            qCInfo(lcKeep) << "the backup's entries have forms only the server knows: they go through the server first";
            stageEntries(*file, backup);
            const qint64 staging = timer.restart();
            chainEntries();
            qCInfo(lcKeep) << "rows copied in" << rows << "ms, entries staged in" << staging
                           << "ms, chained and written in" << timer.elapsed() << "ms";
        }
        // New records take keys after every key the history names, so that a key once
        // deleted is never given to another record; new entries follow the last.
        run(QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, %2), greatest((SELECT max(%3) FROM %4), "
                           "(SELECT max(row_key) FROM %5), 0) + 1, false)")
                .arg(Engine::quoteName(table), Engine::quoteName(m_target.engine().keyColumn()),
                     quoted(m_target.engine().keyColumn()), table, history));
        run(QStringLiteral("SELECT setval(pg_get_serial_sequence(%1, 'id'), coalesce(max(id), 0) + 1, false) FROM %2")
                .arg(Engine::quoteName(history), history));
        // Writers go on from the newest entry restored.
        run(PostgresHistorySchema::headFromNewestSql(m_table));
        // Enabled in the same transaction that disabled them: the lock lasts until COMMIT, so no
        // other session can write while they are off.
        for (const QString &trigger : triggers)
            run(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER %2").arg(table, quoted(trigger)));
        run(QStringLiteral("COMMIT"));
    } catch (const KaoqinError &) {
        // By now unwinding has destroyed any PostgresCopy and so ended its COPY; the connection
        // would not take ROLLBACK in the middle of one. On a lost connection there is nobody to
        // tell, and the server drops the open transaction itself. The result of ROLLBACK is
        // ignored so that the first error reaches the caller.
        if (!m_target.isLost()) {
            QSqlQuery rollback(m_target.database());
            m_target.execute(rollback, QStringLiteral("ROLLBACK"));
        }
        throw;
    }
}

// Each column's type by its name, as format_type names it.
QHash<QString, QString> PostgresRestore::columnTypes(const QString &table)
{
    QSqlQuery query(m_target.database());
    query.setForwardOnly(true);
    // The name is quoted before the cast to regclass, which would otherwise fold it to lower case.
    // Numbers above 0 leave out the system columns, and dropped columns keep a row here, so they
    // are filtered too.
    const bool read = m_target.prepare(query, QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod) "
                                                             "FROM pg_attribute AS a WHERE a.attrelid = CAST(? AS regclass) "
                                                             "AND a.attnum > 0 AND NOT a.attisdropped"));
    query.bindValue(0, quoted(table));
    if (!read || !m_target.execute(query))
        throw DatabaseError(m_target.failure(tr("Cannot restore %1").arg(m_table), query.lastError()));
    QHash<QString, QString> types;
    while (query.next())
        types.insert(query.value(0).toString(), query.value(1).toString());
    return types;
}

// Binary where the table has exactly the columns kaoqin makes: another type could read
// the binary form otherwise than its text.
PostgresCopy::Format PostgresRestore::rowsFormat()
{
    // A column that is missing gives an empty type, which matches nothing and leads to text. One
    // mismatch decides for the whole table, since a COPY has a single format: an integer key
    // column, for instance, would refuse the eight bytes of a bigint.
    const QHash<QString, QString> types = columnTypes(m_table);
    bool binary = types.value(m_target.engine().keyColumn()) == u"bigint";
    for (const FieldDef &field : m_fields) {
        const QString type = types.value(field.name);
        switch (field.kind) {
        case FieldKind::String: binary = binary && isText(type); break;
        case FieldKind::Date: binary = binary && type == u"date"; break;
        case FieldKind::Time: binary = binary && isTime(type); break;
        }
    }
    return binary ? PostgresCopy::Format::Binary : PostgresCopy::Format::Text;
}

// The same choice for the history table. The names must cover the columns that copyEntries() lists
// in its COPY, because each is written in the binary form of the type tested here.
PostgresCopy::Format PostgresRestore::entriesFormat()
{
    const QHash<QString, QString> types = columnTypes(HistorySchema::historyTable(m_table));
    bool binary = types.value(QStringLiteral("at")) == u"timestamp with time zone";
    for (const char *column : {"id", "row_key", "reverts"})
        binary = binary && types.value(QLatin1StringView(column)) == u"bigint";
    for (const char *column : {"host", "os_user", "db_role", "action", "hash"})
        binary = binary && types.value(QLatin1StringView(column)) == u"text";
    for (const char *column : {"before", "after"})
        binary = binary && types.value(QLatin1StringView(column)) == u"jsonb";
    return binary ? PostgresCopy::Format::Binary : PostgresCopy::Format::Text;
}

// Streams the backup's rows into the emptied table. SQLite's rowid becomes the key, so the
// history's row_key values still point at the same records.
void PostgresRestore::copyRows(Connection &backup)
{
    QStringList columns;
    for (const FieldDef &field : m_fields)
        columns << quoted(field.name);
    const QString list = columns.join(QStringLiteral(", "));
    QSqlQuery read(backup.database());
    read.setForwardOnly(true);
    if (!backup.execute(read, QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid").arg(list, quoted(m_table))))
        throw DatabaseError(backup.failure(tr("Cannot read %1").arg(backup.description()), read.lastError()));
    // Asked before the stream begins, while the connection can still answer a query.
    const PostgresCopy::Format format = rowsFormat();
    qCInfo(lcKeep) << "rows in COPY's" << (format == PostgresCopy::Format::Binary ? "binary" : "text") << "form";
    PostgresCopy copy(m_target,
                      QStringLiteral("COPY %1 (%2, %3) FROM STDIN")
                          .arg(quoted(m_table), quoted(m_target.engine().keyColumn()), list),
                      tr("Cannot restore the rows of %1").arg(m_table), PostgresCopy::Flow::Stream, format);
    while (read.next()) {
        const qint64 key = read.value(0).toLongLong();
        copy.add(key);
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            // Column 0 is the rowid, so field 0 is in column 1.
            const QVariant stored = read.value(int(i) + 1);
            const auto value = backup.engine().fromStorage(m_fields.at(i).kind, stored);
            // A value that does not fit its field's kind stops the restore and names the record.
            // The throw destroys the copy, which makes the server refuse the rows already sent.
            if (!value)
                throw DatabaseError(tr("Record %1 of %2: its field '%3' holds '%4', which is not a valid value")
                                        .arg(key)
                                        .arg(backup.description(), m_fields.at(i).name, stored.toString()));
            if (value->isNull()) {
                copy.addNull();
                continue;
            }
            switch (m_fields.at(i).kind) {
            case FieldKind::String: copy.add(value->toString()); break;
            case FieldKind::Date: copy.add(value->toDate()); break;
            case FieldKind::Time: copy.add(value->toTime()); break;
            }
        }
        copy.endRow();
    }
    // next() returns false at the end and on an error alike. Without this check before finish(), a
    // read that broke off would pass for a complete table.
    if (read.lastError().isValid())
        throw DatabaseError(backup.failure(tr("Cannot read %1").arg(backup.description()), read.lastError()));
    copy.finish();
}

// Each entry hashed in the forms the server will give it back in, and copied once into
// the history. False, with nothing of it kept, for a backup with a time or fields whose
// form only the server knows.
bool PostgresRestore::copyEntries(Connection &backup, const BackupSummary &summary)
{
    // The entry of the restore itself, with the server's time and role.
    const auto note = PostgresEntryText::jsonb(RestoreNote::of(summary).toUtf8());
    // Asked before the COPY, because no other statement may run on the connection during the
    // stream. now() is the time the transaction began, so it stays the same however long the
    // entries take.
    QSqlQuery server(m_target.database());
    server.setForwardOnly(true);
    if (!m_target.execute(server, QStringLiteral("SELECT to_char(now() AT TIME ZONE 'UTC', %1), session_user")
                                      .arg(Engine::quoteName(PostgresHistoryDialect::timeFormat)))
        || !server.next())
        throw DatabaseError(m_target.failure(tr("Cannot restore the history of %1").arg(m_table), server.lastError()));
    // The note could not be put into the server's form, so its hash could not be made here.
    // Nothing has been started yet, so nothing needs undoing.
    if (!note)
        return false;
    const PostgresCopy::Format format = entriesFormat();
    qCInfo(lcKeep) << "entries in COPY's" << (format == PostgresCopy::Format::Binary ? "binary" : "text") << "form";
    // A refused COPY leaves the transaction failed. Going back to this point makes it usable again
    // without losing the rows already copied; a plain ROLLBACK would lose them.
    run(QStringLiteral("SAVEPOINT ") + direct);
    PostgresCopy copy(m_target,
                      QStringLiteral("COPY %1 (id, at, host, os_user, db_role, action, row_key, before, after, hash, reverts) "
                                     "FROM STDIN")
                          .arg(quoted(HistorySchema::historyTable(m_table))),
                      tr("Cannot restore the history of %1").arg(m_table), PostgresCopy::Flow::Stream, format);
    HistoryDigest digest;
    QByteArray previous;
    qint64 last = 0;
    // Hashes an entry together with the hash before it and writes both as one row. From here on
    // previous holds this entry's own hash, which goes into the hash column and into the next
    // entry's digest. The order of the calls must match the column list of the COPY, where hash
    // comes before reverts.
    const auto put = [&](const HistoryEntryBytes &entry) {
        previous = digest.of(previous, entry);
        const auto orNull = [&copy](QByteArrayView text) { text.isEmpty() ? copy.addNull() : copy.add(text); };
        const auto jsonOrNull = [&copy](QByteArrayView json) { json.isEmpty() ? copy.addNull() : copy.addJsonb(json); };
        copy.add(entry.id);
        copy.addUtcTime(entry.at);
        orNull(entry.host);
        orNull(entry.osUser);
        copy.add(entry.dbRole); // the server's column takes no null
        copy.add(entry.action);
        copy.add(entry.rowKey);
        jsonOrNull(entry.before);
        jsonOrNull(entry.after);
        copy.add(previous);
        // A plain number: checked below.
        entry.reverts.isNull() ? copy.addNull() : copy.add(entry.reverts.toLongLong());
        copy.endRow();
        last = entry.id;
    };
    // An absent value stays empty and is written as NULL. Given to jsonb() it would be refused as
    // no object, and every backup with such an entry would take the slower way.
    const auto fields = [](QByteArrayView json) {
        return json.isEmpty() ? std::optional(QByteArray()) : PostgresEntryText::jsonb(json);
    };
    const auto reader = HistoryReaders::open(backup, HistorySchema::historyTable(m_table));
    reader->start(HistoryRows::toStart, HistoryRows::toEnd);
    HistoryEntryBytes entry;
    while (reader->next(entry)) {
        const auto at = PostgresEntryText::time(entry.at);
        const auto before = fields(entry.before);
        const auto after = fields(entry.after);
        // The reverted entry's number as the server writes a bigint, or the server reads it.
        const bool plainNumber = entry.reverts.isNull() || QByteArray::number(entry.reverts.toLongLong()) == entry.reverts;
        // The order matters: the COPY has to be ended before the connection takes the ROLLBACK TO.
        // Entries already streamed are undone with it, so the second way starts from an empty
        // history.
        if (!at || !before || !after || !plainNumber) {
            reader->finish();
            copy.abandon();
            run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + direct);
            return false;
        }
        // The digest is made from the very bytes that are copied; hashing the backup's spelling
        // would give a chain that does not match what the server prints.
        entry.at = *at;
        entry.before = *before;
        entry.after = *after;
        put(entry);
    }
    reader->finish();

    const DeskIdentity &desk = DeskIdentity::ofThisProcess();
    const QByteArray at = server.value(0).toString().toUtf8();
    const QByteArray host = desk.host.toUtf8();
    const QByteArray user = desk.osUser.toUtf8();
    const QByteArray role = server.value(1).toString().toUtf8();
    // The restore's own entry closes the chain, one number after the newest; with no entries in
    // the backup it gets 1. It concerns no single record, hence row key 0, and the note is its
    // state after.
    put({last + 1, at, host, user, role, "restore", 0, {}, *note, {}, {}});
    // The COPY must be finished before the savepoint can be released.
    copy.finish();
    run(QStringLiteral("RELEASE SAVEPOINT ") + direct);
    return true;
}

// Loads the entries into a temporary table with the history's types, so that the server brings
// times and JSON into its own forms. The backup's hashes are left out: chainEntries() makes new
// ones from those forms.
void PostgresRestore::stageEntries(Connection &backup, const BackupSummary &summary)
{
    run(QStringLiteral("CREATE TEMPORARY TABLE %1 (id bigint, at timestamptz, host text, os_user text, db_role text, "
                       "action text, row_key bigint, before jsonb, after jsonb, reverts bigint) ON COMMIT DROP")
            .arg(staged));
    QSqlQuery read(backup.database());
    read.setForwardOnly(true);
    if (!backup.execute(read, QStringLiteral("SELECT %1 FROM %2 ORDER BY id")
                                  .arg(HistoryChain(backup, m_table).selectList(),
                                       quoted(HistorySchema::historyTable(m_table)))))
        throw DatabaseError(backup.failure(tr("Cannot read %1").arg(backup.description()), read.lastError()));
    PostgresCopy copy(m_target,
                      QStringLiteral("COPY %1 (id, at, host, os_user, db_role, action, row_key, before, after, reverts) FROM STDIN")
                          .arg(staged),
                      tr("Cannot restore the history of %1").arg(m_table));
    // A null QString is written as NULL, so an empty text and an absent one end up the same here.
    const auto orNull = [](const QString &text) { return text.isEmpty() ? QString() : text; };
    while (read.next()) {
        const HistoryEntry entry = HistoryChain::entryOf(read);
        copy.add(entry.id);
        copy.add(entry.at + QStringLiteral("+00")); // the history's times are UTC
        copy.add(orNull(entry.host));
        copy.add(orNull(entry.osUser));
        copy.add(entry.dbRole.isNull() ? QStringLiteral("") : entry.dbRole); // the server's column takes no null
        copy.add(entry.action);
        copy.add(entry.rowKey);
        copy.add(orNull(entry.before));
        copy.add(orNull(entry.after));
        // Zero means that the entry reverts nothing, and is written as NULL.
        entry.reverts ? copy.add(entry.reverts) : copy.add(QString());
        copy.endRow();
    }
    if (read.lastError().isValid())
        throw DatabaseError(backup.failure(tr("Cannot read %1").arg(backup.description()), read.lastError()));
    copy.finish();
    const DeskIdentity &desk = DeskIdentity::ofThisProcess();
    // Runs after the COPY has ended. An aggregate without GROUP BY gives one row even from an
    // empty table, so the entry is added in that case too, with id 1.
    run(QStringLiteral("INSERT INTO %1 (id, at, host, os_user, db_role, action, row_key, after) "
                       "SELECT coalesce(max(id), 0) + 1, now(), ?, ?, session_user, 'restore', 0, CAST(? AS jsonb) FROM %1")
            .arg(staged),
        {desk.host, desk.osUser, RestoreNote::of(summary)});
}

// The entries read back in the server's forms, chained as the history's trigger chains them.
void PostgresRestore::chainEntries()
{
    // to_char uses the same format as copyEntries() does, so both ways hash a time in the same
    // spelling. The staged table has no hash, and a NULL fills that column's place. Ordering by id
    // gives the chain its order.
    run(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR SELECT id, to_char(at AT TIME ZONE 'UTC', %2), host, os_user, "
                       "coalesce(db_role, ''), action, row_key, before::text, after::text, NULL, reverts FROM %3 ORDER BY id")
            .arg(cursor, Engine::quoteName(PostgresHistoryDialect::timeFormat), staged));
    // FETCH and COPY take turns on one connection, so a single long stream is not possible here.
    // Each batch fetched has the size of one COPY: the last endRow() of a full batch ends its
    // COPY, and the connection is free for the next FETCH.
    PostgresCopy copy(m_target,
                      QStringLiteral("COPY %1 (id, at, host, os_user, db_role, action, row_key, before, after, hash, reverts) "
                                     "FROM STDIN")
                          .arg(quoted(HistorySchema::historyTable(m_table))),
                      tr("Cannot restore the history of %1").arg(m_table), PostgresCopy::Flow::Statements);
    const auto orNull = [](const QString &text) { return text.isEmpty() ? QString() : text; };
    QString previous;
    for (bool more = true; more;) {
        QSqlQuery fetch(m_target.database());
        fetch.setForwardOnly(true);
        if (!m_target.execute(fetch, QStringLiteral("FETCH %1 FROM %2").arg(PostgresCopy::rowsPerStatement).arg(cursor)))
            throw DatabaseError(m_target.failure(tr("Cannot restore the history of %1").arg(m_table),
                                                 fetch.lastError(), Connection::Statement::Write));
        int count = 0;
        while (fetch.next()) {
            ++count;
            HistoryEntry entry = HistoryChain::entryOf(fetch);
            // Must follow the order of the ids, since the digest takes in the hash before it; the
            // first entry starts from an empty one.
            entry.hash = HistoryChain::digest(previous, entry);
            previous = entry.hash;
            copy.add(entry.id);
            // to_char printed the time in UTC without saying so; without the offset the server
            // would shift it by the session's zone.
            copy.add(entry.at + QStringLiteral("+00"));
            copy.add(orNull(entry.host));
            copy.add(orNull(entry.osUser));
            copy.add(entry.dbRole.isNull() ? QStringLiteral("") : entry.dbRole);
            copy.add(entry.action);
            copy.add(entry.rowKey);
            copy.add(orNull(entry.before));
            copy.add(orNull(entry.after));
            copy.add(entry.hash);
            entry.reverts ? copy.add(entry.reverts) : copy.add(QString());
            copy.endRow();
        }
        // A short batch is the last: 25,000 entries come as 10,000, 10,000 and 5,000. With exactly
        // 20,000 a third FETCH brings none and ends the loop.
        more = count == PostgresCopy::rowsPerStatement;
    }
    // Sends the last short batch, which endRow() left waiting; after a full one there is nothing
    // to do.
    copy.finish();
    run(QStringLiteral("CLOSE ") + cursor);
}
