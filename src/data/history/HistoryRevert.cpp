/*
 * Undoes one entry of a table's history by writing the opposite change: a removed record is
 * inserted again, an inserted one deleted, a changed one given its earlier values. revert() reads
 * the entry, turns its two JSON sides into typed values and refuses what cannot be undone, all
 * before it opens a transaction. Within the transaction the recorder is started first, then
 * write() compares the record with what the entry left and changes it, so that the change is
 * recorded as a revert with the entry's number. A refusal or a database error on the way rolls
 * everything back.
 */
#include "HistoryRevert.h"

#include "Connection.h"
#include "FieldCodec.h"
#include "HistoryRecorder.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "RefusedInput.h"
#include "Engine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString quoted(const QString &name)
{
    return Engine::quoteIdentifier(name);
}

// Null and invalid variants count as the same empty value, and an empty value differs from any
// other: null against 0 is a change.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool aEmpty = !a.isValid() || a.isNull();
    const bool bEmpty = !b.isValid() || b.isNull();
    return aEmpty || bEmpty ? aEmpty == bEmpty : a == b;
}

} // namespace

// A field's position in fields is the index by which the values of an entry and of a record refer
// to it, so both follow this order.
HistoryRevert::HistoryRevert(Connection &connection, QString table, FieldDefs fields)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}

// Gives the entry with the lowest number that meets the condition, or nothing; the walk in
// refuseIfReverted() relies on that order. The condition goes into the statement as it is, so
// values belong in bound, one for each question mark and in their order.
std::optional<HistoryEntry> HistoryRevert::entry(const QString &where, const QVariantList &bound) const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id LIMIT 1")
                            .arg(HistoryChain(m_connection, m_table).selectList(),
                                 quoted(HistorySchema::historyTable(m_table)), where);
    if (!m_connection.prepare(query, sql))
        throw DatabaseError(m_connection.failure(tr("Cannot read the history of %1").arg(m_table), query.lastError()));
    for (int i = 0; i < bound.size(); ++i)
        query.bindValue(i, bound.at(i));
    if (!m_connection.execute(query))
        throw DatabaseError(m_connection.failure(tr("Cannot read the history of %1").arg(m_table), query.lastError()));
    if (!query.next())
        return std::nullopt;
    return HistoryChain::entryOf(query);
}

// Goes through the table's fields, not the JSON, so two results list their fields in the same
// order and can be compared place by place. An empty text gives no values, by which write()
// recognizes an insert or a delete.
HistoryRevert::Values HistoryRevert::valuesOf(const QString &json, qint64 entryNumber) const
{
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    Values values;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const FieldDef &field = m_fields.at(i);
        // A field missing from the JSON is left out altogether, while one that is null there is
        // kept with an empty value: the first was not recorded, the second was recorded as empty.
        if (!object.contains(field.name))
            continue;
        const QJsonValue value = object.value(field.name);
        if (value.isNull()) {
            values.append({i, QVariant()});
            continue;
        }
        const QString text = value.isDouble() ? QString::number(value.toDouble()) : value.toString();
        const auto typed = FieldCodec::of(field.kind).fromText(text);
        // Refusing here, before the transaction is opened, keeps a value that does not fit the
        // field's kind from reaching the table.
        if (!typed)
            throw RefusedInput(tr("Entry #%1 holds '%2' for the field '%3', which is not a valid value")
                                   .arg(entryNumber)
                                   .arg(text, field.name));
        values.append({i, *typed});
    }
    return values;
}

// Returns nothing when no row has the key, which write() needs to tell from a failed read.
std::optional<HistoryRevert::Record> HistoryRevert::record(qint64 key) const
{
    QStringList columns;
    for (const FieldDef &field : m_fields)
        columns << quoted(field.name);
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    const QString what = tr("Cannot read record %1 of %2").arg(key).arg(m_table);
    if (!m_connection.prepare(query, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                         .arg(columns.join(QStringLiteral(", ")), quoted(m_table),
                                              quoted(m_connection.engine().keyColumn()))))
        throw DatabaseError(m_connection.failure(what, query.lastError()));
    query.bindValue(0, key);
    if (!m_connection.execute(query))
        throw DatabaseError(m_connection.failure(what, query.lastError()));
    if (!query.next())
        return std::nullopt;
    Record found;
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const QVariant stored = query.value(int(i));
        const auto value = m_connection.engine().fromStorage(m_fields.at(i).kind, stored);
        if (!value)
            throw DatabaseError(tr("The value '%1' stored in field '%2' of record %3 is not valid")
                                    .arg(stored.toString(), m_fields.at(i).name)
                                    .arg(key));
        // Both forms are kept: the converted value is compared with the entry's, the stored one
        // goes back into the condition of the write exactly as the database gave it.
        found.values << *value;
        found.stored << stored;
    }
    return found;
}

QString HistoryRevert::text(qsizetype field, const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return tr("(empty)");
    return FieldCodec::of(m_fields.at(field).kind).toText(value);
}

// An entry can be undone once. A revert that kept its number is found by that number; for the
// others the values have to tell.
void HistoryRevert::refuseIfReverted(const HistoryEntry &entry, const Values &before, const Values &after) const
{
    const auto same = [&](const Values &a, const Values &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.at(i).first != b.at(i).first || !sameValue(a.at(i).second, b.at(i).second))
                return false;
        }
        return true;
    };
    if (const auto revert = this->entry(QStringLiteral("action = 'revert' AND reverts = ?"), {entry.id}))
        throw RefusedInput(tr("Entry #%1 was already reverted by entry #%2").arg(entry.id).arg(revert->id));
    // Revert entries written before they kept the number: the one that swapped this entry's values.
    qint64 after_id = entry.id;
    while (const auto later = this->entry(QStringLiteral("action = 'revert' AND reverts IS NULL AND row_key = ? AND id > ?"),
                                          {entry.rowKey, after_id})) {
        // A revert swaps the two sides: if the entry changed 08:00 to 09:00, its revert went from
        // 09:00 to 08:00, so its before equals this after and its after this before. It works for
        // inserts and deletes too, where one side has no values.
        if (same(valuesOf(later->before, later->id), after) && same(valuesOf(later->after, later->id), before))
            throw RefusedInput(tr("Entry #%1 was already reverted by entry #%2").arg(entry.id).arg(later->id));
        // Moves the lower bound past the entry just compared. Without this the query would find
        // the same entry again and the loop would not end.
        after_id = later->id;
    }
}

// Compares only the fields the entry left values for, so a later change to another field of the
// record does not stand in the way. now must be in the order of m_fields, since expected refers to
// fields by position.
void HistoryRevert::requireHeld(const HistoryEntry &entry, const QVariantList &now, const Values &expected) const
{
    for (const auto &[field, value] : expected) {
        if (!sameValue(now.at(field), value))
            throw RefusedInput(tr("Entry #%1 cannot be reverted: the field '%2' of record %3 was changed since "
                                  "(it holds %4, the entry left %5); nothing was written")
                                   .arg(entry.id)
                                   .arg(m_fields.at(field).name)
                                   .arg(entry.rowKey)
                                   .arg(text(field, now.at(field)), text(field, value)));
    }
}

void HistoryRevert::run(const QString &sql, const QVariantList &bound, qint64 expectedRows) const
{
    QSqlQuery query(m_connection.database());
    const QString what = tr("Cannot write the table %1").arg(m_table);
    if (!m_connection.prepare(query, sql))
        throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
    for (int i = 0; i < bound.size(); ++i)
        query.bindValue(i, bound.at(i));
    if (!m_connection.execute(query))
        throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
    // A negative expectedRows skips the check. Otherwise a different count means that the
    // condition no longer matched, and the exception makes revert() roll back.
    if (expectedRows >= 0 && query.numRowsAffected() != expectedRows)
        throw RefusedInput(tr("The record was changed by another desk meanwhile; nothing was written"));
}

QString HistoryRevert::write(const HistoryEntry &entry, const Values &before, const Values &after)
{
    Engine &engine = m_connection.engine();
    const QString table = quoted(m_table);
    const QString key = quoted(engine.keyColumn());
    const auto stored = [&](qsizetype field, const QVariant &value) {
        return engine.toStorage(m_fields.at(field).kind, value);
    };
    // Read inside the transaction, so the checks below judge the record as it is now and not as
    // the entry describes it.
    const std::optional<Record> now = record(entry.rowKey);
    if (after.isEmpty()) { // a removed record comes back
        // The record has to come back under its old key, so a row that holds the key again is
        // refused before the INSERT would fail on it.
        if (now)
            throw RefusedInput(tr("Entry #%1 cannot be reverted: record %2 is in the table again (its key is taken); "
                                  "nothing was written")
                                   .arg(entry.id)
                                   .arg(entry.rowKey));
        QStringList columns{key};
        QVariantList values{entry.rowKey};
        // Fields without a recorded value are not named in the INSERT, so the database gives them
        // their defaults.
        for (const auto &[field, value] : before) {
            columns << quoted(m_fields.at(field).name);
            values << stored(field, value);
        }
        // The first question mark is the key's, and one more follows for each field: a key and two
        // fields make "?, ?, ?", bound in the order of columns.
        run(QStringLiteral("INSERT INTO %1 (%2) %3 VALUES (?%4)")
                .arg(table, columns.join(QStringLiteral(", ")), engine.givenKeyClause(),
                     QStringLiteral(", ?").repeated(values.size() - 1)),
            values, 1);
        return tr("Reverted entry #%1 (%2): record %3 is back with its fields.").arg(entry.id).arg(entry.action).arg(entry.rowKey);
    }
    if (!now)
        throw RefusedInput(tr("Entry #%1 cannot be reverted: record %2 is no longer in the table; nothing was written")
                               .arg(entry.id)
                               .arg(entry.rowKey));
    // This check can name the field that differs and both its values; the condition built below
    // can only match or not.
    requireHeld(entry, now->values, after);
    // The values checked, in the statement itself and as they are stored (another program
    // may have written 08:00 where kaoqin writes 08:00:00.000): a desk's change between
    // the read and the write makes it write nothing.
    QStringList held{key + QStringLiteral(" = ?")};
    QVariantList heldValues{entry.rowKey};
    for (const auto &[field, value] : after) {
        // An ordinary = is not true between two NULLs, so a field that is empty, as the entry left
        // it, would keep the row from matching.
        held << quoted(m_fields.at(field).name) + QStringLiteral(" IS NOT DISTINCT FROM ?");
        heldValues << now->stored.at(field);
    }
    const QString condition = held.join(QStringLiteral(" AND "));
    if (before.isEmpty()) { // an inserted record goes
        // The DELETE carries the same condition, so a record edited after the check stays in place
        // and the revert is refused.
        run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, condition), heldValues, 1);
        return tr("Reverted entry #%1 (%2): record %3 is removed.").arg(entry.id).arg(entry.action).arg(entry.rowKey);
    }
    QStringList assignments;
    QVariantList values;
    QStringList changed;
    // Only fields recorded in before are assigned; the others keep what they hold now.
    for (const auto &[field, value] : before) {
        assignments << quoted(m_fields.at(field).name) + QStringLiteral(" = ?");
        values << stored(field, value);
        changed << QStringLiteral("%1 %2").arg(m_fields.at(field).name, text(field, value));
    }
    // The assignments stand before the WHERE in the statement, so their values are bound first.
    // With two fields changed that makes two new values, then the key, then the two held ones.
    run(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, assignments.join(QStringLiteral(", ")), condition),
        values + heldValues, 1);
    return tr("Reverted entry #%1 (%2): record %3 holds again %4.")
        .arg(entry.id)
        .arg(entry.action)
        .arg(entry.rowKey)
        .arg(changed.join(QStringLiteral(", ")));
}

HistoryRevert::Result HistoryRevert::revert(qint64 entryNumber)
{
    const auto found = entry(QStringLiteral("id = ?"), {entryNumber});
    if (!found)
        throw RefusedInput(tr("The history of %1 has no entry #%2").arg(m_table).arg(entryNumber));
    // Refused by its kind alone, before its values are looked at.
    if (found->action == u"restore")
        throw RefusedInput(tr("Entry #%1 records a restore, which is not undone entry by entry: restore the backup "
                              "that was made before it instead")
                               .arg(entryNumber));
    const Values before = valuesOf(found->before, entryNumber);
    const Values after = valuesOf(found->after, entryNumber);
    // With both sides empty write() would take the entry for a removed record and insert a row
    // with nothing but its key.
    if (before.isEmpty() && after.isEmpty())
        throw RefusedInput(tr("Entry #%1 changed no field: there is nothing to revert").arg(entryNumber));
    // Has to come before refuseIfReverted(), whose queries name the reverts column and would fail
    // on a history without it.
    if (!HistoryTables::keepsReverts(m_connection, m_table))
        throw RefusedInput(tr("The history of %1 does not keep yet which entry a revert undid: kaoqin-admin upgrade "
                              "adds that; nothing was written")
                               .arg(m_table));
    refuseIfReverted(*found, before, after);

    HistoryRecorder recorder(m_connection, m_table);
    QSqlQuery transaction(m_connection.database());
    if (!m_connection.execute(transaction, QStringLiteral("BEGIN")))
        throw DatabaseError(m_connection.failure(tr("Cannot write the table %1").arg(m_table), transaction.lastError(),
                                                 Connection::Statement::Write));
    try {
        // Must precede the write, because the entries made by the write take the action and the
        // reverted number from what is set here.
        recorder.beginInTransaction(QStringLiteral("revert"), found->id);
        const QString done = write(*found, before, after);
        // The recorder finishes while the transaction is open, so on SQLite the new entries are
        // sealed and committed together with the change.
        recorder.commit(tr("Cannot write the table %1").arg(m_table));
        if (!m_connection.execute(transaction, QStringLiteral("COMMIT")))
            throw DatabaseError(m_connection.failure(tr("Cannot write the table %1").arg(m_table), transaction.lastError(),
                                                     Connection::Statement::Write));
        // The message was made before the COMMIT but is handed out only once that has succeeded.
        return {*found, done};
    } catch (const KaoqinError &) {
        // The recorder goes first, while the transaction it wrote in is still open.
        recorder.rollback();
        // A lost connection can take no ROLLBACK, and the database drops its open transaction by
        // itself. The result is not checked, so the caller gets the error that caused the
        // rollback.
        if (!m_connection.isLost())
            m_connection.execute(transaction, QStringLiteral("ROLLBACK"));
        throw;
    }
}
