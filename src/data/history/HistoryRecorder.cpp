/*
 * Runs a table's change inside a savepoint and tells the history's triggers who made it and what
 * kind it is. A caller goes through begin(), its own writes, then commit() or rollback(); an
 * import puts recordInsertsInBulk() and perhaps insertEntries() before its first row. m_open says
 * whether a savepoint is held: while it is false, commit(), rollback() and recordInsertsInBulk()
 * return at once, which lets callers use the same calls on a table without a desk table. A filled
 * m_bulk means the insert trigger is dropped and must come back before the savepoint is released.
 */
#include "HistoryRecorder.h"

#include "Connection.h"
#include "DeskIdentity.h"
#include "HistoryChain.h"
#include "HistoryKinds.h"
#include "HistorySchema.h"
#include "SqliteHandle.h"
#include "SqliteInsertEntries.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString savepoint = QStringLiteral("kaoqin_history");

} // namespace

HistoryRecorder::HistoryRecorder(Connection &connection, QString table)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_chain(std::make_unique<HistoryChain>(connection, m_table))
{
}

HistoryRecorder::~HistoryRecorder() = default;

namespace {

// A host or user name as the history takes it: no control characters (which the history
// on PostgreSQL refuses) and not longer than it keeps.
QString plainWord(const QString &word)
{
    // Each refused character becomes one '?', so the length stays within 255. A tab is a control
    // character too: "front<TAB>desk" becomes "front?desk", which keeps the tab-separated text of
    // deskText() splitting into the right words.
    QString plain = word.left(255);
    for (QChar &c : plain) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = u'?';
    }
    return plain;
}

} // namespace

QString HistoryRecorder::deskText(const QString &action, qint64 reverts)
{
    // The action is not passed through plainWord(), so it must hold no tab itself. With action
    // "revert" and reverts 42 the text has four words, the last "42"; with reverts 0 it has three.
    const DeskIdentity &desk = DeskIdentity::ofThisProcess();
    QStringList words{action, plainWord(desk.host), plainWord(desk.osUser)};
    if (reverts > 0)
        words << QString::number(reverts);
    return words.join(u'\t');
}

bool HistoryRecorder::usesDeskRow()
{
    // The prepared insert and what is known of the schema hold for one generation of the
    // connection. When the number differs, both are dropped and asked for anew; the starting value
    // -1 marks that none was seen yet.
    if (m_generation != m_connection.generation()) {
        m_desk.reset();
        m_installed.reset();
        m_generation = m_connection.generation();
    }
    if (!m_installed) {
        m_installed = HistorySchema::hasDeskTable(m_connection, m_table);
        m_deskKeepsReverts = *m_installed
            && HistorySchema::hasColumn(m_connection, HistorySchema::deskTable(m_table),
                                        QString::fromLatin1(HistorySchema::revertsColumn));
    }
    return *m_installed;
}

bool HistoryRecorder::run(QSqlQuery &query, const QString &sql)
{
    return m_connection.execute(query, sql);
}

// Does not return. It undoes nothing, so a caller that holds the savepoint copies the error, calls
// rollback() and only then comes here.
void HistoryRecorder::fail(const QString &what, const QSqlError &error)
{
    if (m_connection.engine().isReadOnlyError(error))
        throw DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    throw DatabaseError(m_connection.failure(what, error, Connection::Statement::Write));
}

void HistoryRecorder::begin(const QString &action, qint64 reverts)
{
    // Without a desk table no savepoint is opened and m_open stays as it was, so the caller's
    // write runs without one.
    if (!usesDeskRow())
        return;
    const QString what = QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history");
    // Refused before the savepoint is opened, so there is nothing to undo.
    if (reverts > 0 && !m_deskKeepsReverts)
        throw DatabaseError(QCoreApplication::translate("HistoryRecorder",
                                                        "%1: the history of %2 in %3 does not keep which entry a revert "
                                                        "undid yet; kaoqin-admin upgrade adds that")
                                .arg(what, m_table, m_connection.description()));
    m_action = action;
    QSqlQuery query(m_connection.database());
    if (!run(query, QStringLiteral("SAVEPOINT ") + savepoint))
        fail(what, query.lastError());
    // Set as soon as the savepoint exists, because the failures below rely on rollback() to take
    // it away.
    m_open = true;
    if (!m_desk) {
        // Above every row there, so that the triggers take this one, whatever was left.
        const QString desk = Engine::quoteIdentifier(HistorySchema::deskTable(m_table));
        // Prepared once and bound again by later calls. The new rowid is the largest plus one:
        // with rows 1 and 7 left there it is 8, in an empty table 1.
        m_desk = std::make_unique<QSqlQuery>(m_connection.database());
        if (!m_connection.prepare(*m_desk, QStringLiteral("INSERT INTO %1 (rowid, host, os_user, action%2) "
                                                          "VALUES ((SELECT coalesce(max(rowid), 0) + 1 FROM %1), ?, ?, ?%3) "
                                                          "RETURNING rowid")
                                               .arg(desk, m_deskKeepsReverts ? QStringLiteral(", reverts") : QString(),
                                                    m_deskKeepsReverts ? QStringLiteral(", ?") : QString()))) {
            // Copied first, since the next line destroys the query that holds the error.
            const QSqlError error = m_desk->lastError();
            m_desk.reset();
            rollback();
            fail(what, error);
        }
    }
    // Split again only to get the cleaned host and user, words 1 and 2; the number of the reverted
    // entry is bound on its own below.
    const QStringList words = deskText(action).split(u'\t');
    m_desk->bindValue(0, words.at(1));
    m_desk->bindValue(1, words.at(2));
    m_desk->bindValue(2, action);
    // The placeholder exists whenever the column does, so an ordinary change binds a typed NULL
    // there.
    if (m_deskKeepsReverts)
        m_desk->bindValue(3, reverts > 0 ? QVariant(reverts) : QVariant(QMetaType::fromType<qint64>()));
    // RETURNING makes the insert yield a row, so a missing row counts as a failure as well.
    if (!m_connection.execute(*m_desk) || !m_desk->next()) {
        const QSqlError error = m_desk->lastError();
        rollback();
        fail(what, error);
    }
    m_deskRow = m_desk->value(0).toLongLong();
    // Ends the read but keeps the statement prepared for the next begin().
    m_desk->finish();
}

void HistoryRecorder::beginInTransaction(const QString &action, qint64 reverts)
{
    const QString source = m_connection.engine().deskSource();
    if (source.isEmpty()) {
        begin(action, reverts);
        return;
    }
    // Selecting from the engine's source with the text bound hands over the desk, the number of a
    // reverted entry included as the fourth word. No savepoint is opened here: undoing is left to
    // the caller's transaction.
    QSqlQuery query(m_connection.database());
    if (!m_connection.prepare(query, QStringLiteral("SELECT 1 FROM ") + source))
        fail(QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history"), query.lastError());
    query.bindValue(0, deskText(action, reverts));
    if (!m_connection.execute(query))
        fail(QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history"), query.lastError());
}

void HistoryRecorder::recordInsertsInBulk(const FieldDefs &fields)
{
    if (!m_open)
        return;
    const HistorySchema schema(m_connection, m_table, fields);
    const QString what = QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history");
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT (SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = %1), "
                                                    "(SELECT coalesce(max(rowid), 0) FROM %2)")
                                         .arg(Engine::quoteName(schema.insertTrigger()), Engine::quoteIdentifier(m_table)))
        || !query.next()) {
        const QSqlError error = query.lastError();
        rollback();
        fail(what, error);
    }
    // The trigger's text must match to the letter. If it differs or the trigger is missing, m_bulk
    // stays empty and the change goes on as after a plain begin().
    if (query.value(0).toString() != schema.insertTriggerSql())
        return; // someone else's trigger records as it records
    const qint64 last = query.value(1).toLongLong();
    query.finish();
    if (!run(query, QStringLiteral("DROP TRIGGER %1").arg(Engine::quoteIdentifier(schema.insertTrigger())))) {
        const QSqlError error = query.lastError();
        rollback();
        fail(what, error);
    }
    // commit() relies on this order: first the statement that writes the entries, then the one
    // that creates the trigger again. With a largest key of 120, the rows in question start above
    // 120.
    m_bulk = QStringList{schema.insertedEntries(last), schema.insertTriggerSql()};
    m_bulkFields = fields;
    m_bulkAfter = last;
}

qint64 HistoryRecorder::lastKey()
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!run(query, QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(Engine::quoteIdentifier(m_table)))
        || !query.next()) {
        const QSqlError error = query.lastError();
        rollback();
        fail(QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history"), error);
    }
    return query.value(0).toLongLong();
}

SqliteInsertEntries *HistoryRecorder::insertEntries()
{
    // A second call gets the same object; outside bulk recording there is none and the result is
    // null.
    if (m_bulk.isEmpty() || m_entries)
        return m_entries.get();
    sqlite3 *db = SqliteHandle::of(m_connection.database());
    // Had a row been written since, say key 121 after 120, the caller's records would lack it, so
    // the whole batch is left to the statement in commit().
    if (!db || lastKey() != m_bulkAfter)
        return nullptr; // rows written already are read back at commit
    // What the insert trigger takes from the desk's row.
    const QString kind = HistoryKinds::all.contains(m_action) ? m_action : QStringLiteral("insert");
    const QStringList words = deskText(kind).split(u'\t');
    try {
        m_chain->seal(); // entries written before go on from a hash
        // The order here is host, user, kind, while deskText() puts the action first.
        m_entries = std::make_unique<SqliteInsertEntries>(m_connection, db, HistorySchema::historyTable(m_table), m_bulkFields,
                                                          QStringList{words.at(1), words.at(2), kind});
    } catch (const DatabaseError &) {
        rollback();
        throw;
    }
    return m_entries.get();
}

void HistoryRecorder::commit(const QString &what)
{
    if (!m_open)
        return;
    try {
        QSqlQuery query(m_connection.database());
        if (!m_bulk.isEmpty()) {
            // If the caller recorded its rows itself, running the statement too would enter them
            // twice.
            if (!m_entries)
                m_chain->appendSealed(m_bulk.at(0));
            m_entries.reset();
            // The trigger returns only after the bulk rows are written and entered, so it does not
            // fire for them.
            if (!run(query, m_bulk.at(1)))
                throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history"),
                                                         query.lastError(), Connection::Statement::Write));
            m_bulk.clear();
        }
        if (!run(query, QStringLiteral("DELETE FROM %1 WHERE rowid = %2")
                            .arg(Engine::quoteIdentifier(HistorySchema::deskTable(m_table)))
                            .arg(m_deskRow)))
            throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistoryRecorder", "Cannot record the change in the history"),
                                                     query.lastError(), Connection::Statement::Write));
        m_chain->seal();
        // The outermost savepoint's release is the commit: a full disk shows here.
        if (!run(query, QStringLiteral("RELEASE ") + savepoint))
            throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
        // Cleared only once the release succeeded; until then the handler below still needs it to
        // roll back.
        m_open = false;
    } catch (const DatabaseError &) {
        rollback();
        throw;
    }
}

void HistoryRecorder::rollback() noexcept
{
    if (!m_open)
        return;
    // Cleared first, so a second call finds nothing to do and cannot touch a transaction of the
    // caller's.
    m_open = false;
    m_bulk.clear(); // the savepoint's rollback puts the trigger back
    m_entries.reset();
    try {
        QSqlQuery query(m_connection.database());
        // ROLLBACK TO undoes the changes but leaves the savepoint itself open, so RELEASE has to
        // follow.
        if (run(query, QStringLiteral("ROLLBACK TO ") + savepoint))
            run(query, QStringLiteral("RELEASE ") + savepoint);
        else
            run(query, QStringLiteral("ROLLBACK")); // a failed commit can leave the transaction open
    } catch (const KaoqinError &) {
        // The connection is gone, and the transaction with it.
    }
}

HistoryRecorder::Write::Write(HistoryRecorder &recorder, const QString &action)
    : m_recorder(recorder)
{
    // If this throws, the object was never built and its destructor does not run; begin() has then
    // cleaned up by itself.
    m_recorder.begin(action);
}

HistoryRecorder::Write::~Write()
{
    if (!m_done)
        m_recorder.rollback();
}

void HistoryRecorder::Write::commit(const QString &what)
{
    // Set before the call because a failing commit() rolls back on its own, and the destructor
    // need not do it again.
    m_done = true;
    m_recorder.commit(what);
}
