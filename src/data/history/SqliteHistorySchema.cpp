/*
 * Builds the SQL that makes SQLite record a table's changes by itself, and checks a database
 * against it. One list of objects, derived from the table's name and fields, serves both the check
 * and the installation, so the two agree on what belongs there. The recording triggers are nested
 * text: JSON of the fields, inside a select that joins the desk row, inside an insert. The same
 * select can also run over stored rows to give the entries of a bulk insert. Nothing here runs the
 * installing statements; the caller gets them as a list and must keep their order.
 */
#include "SqliteHistorySchema.h"

#include "Connection.h"
#include "Engine.h"
#include "HistoryKinds.h"
#include "KaoqinError.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString quoted(const QString &name)
{
    return Engine::quoteIdentifier(name);
}

QString literal(const QString &name)
{
    return Engine::quoteName(name);
}

} // namespace

bool SqliteHistorySchema::hasDeskTable() const
{
    return exists(m_connection, deskTable(m_table));
}

// SQLite reports 0 when no id was set, which gives false. The objects themselves aren't looked at,
// so this can be true while missing() still reports problems.
bool SqliteHistorySchema::wasInstalled() const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("PRAGMA application_id")) || !query.next())
        throw DatabaseError(m_connection.failure(catalogueFailure(), query.lastError()));
    return query.value(0).toInt() == mark;
}

QStringList SqliteHistorySchema::leftoverDesks() const
{
    // Without the table the select below would fail, so its absence counts as no leftovers.
    if (!hasDeskTable())
        return {};
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT host, os_user, action FROM %1 ORDER BY rowid").arg(quoted(deskTable(m_table)))))
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("HistorySchema", "Cannot read the history"), query.lastError()));
    QStringList desks;
    while (query.next())
        desks << QStringLiteral("%1/%2 (%3)").arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
    return desks;
}

// All fields of a row as one JSON object.
QString SqliteHistorySchema::fieldObject(const QString &row) const
{
    QStringList pairs;
    for (const FieldDef &field : m_fields)
        pairs << literal(field.name) + QStringLiteral(", ") + row + u'.' + quoted(field.name);
    return QStringLiteral("json_object(%1)").arg(pairs.join(QStringLiteral(", ")));
}

// The fields an update changed, with their values on one side.
QString SqliteHistorySchema::changedObject(const QString &side) const
{
    // Each field gives a select of one row or none, so only changed fields reach the object. IS
    // NOT treats NULL as a value: NULL to 5 is a change, NULL to NULL isn't. If only a field n
    // goes from 3 to 4, side old gives {"n":3} and side new {"n":4}; an update that changes
    // nothing gives {} for both.
    QStringList parts;
    for (const FieldDef &field : m_fields) {
        const QString column = quoted(field.name);
        parts << QStringLiteral("SELECT %1 AS f, %2.%3 AS v WHERE old.%3 IS NOT new.%3").arg(literal(field.name), side, column);
    }
    return QStringLiteral("(SELECT json_group_object(f, v) FROM (%1))").arg(parts.join(QStringLiteral(" UNION ALL ")));
}

// The statement that records a change on SQLite, the changed row named row in the FROM
// clause from. kaoqin's own desk row is the newest: a row left there by anyone else is never taken for it. Without a desk
// row (another program) the entry's desk stays empty: "unknown desk". A kind of change
// kaoqin does not know is recorded as what the statement did; the number of a reverted
// entry only with the kind revert.
QString SqliteHistorySchema::sqliteEntries(const QString &kind, const QString &row, const QString &before, const QString &after,
                                     const QString &from) const
{
    return QStringLiteral("INSERT INTO %1 (%2, %3) ")
               .arg(quoted(historyTable()), QString::fromLatin1(entryColumns), QString::fromLatin1(revertsColumn))
        + sqliteEntrySelect(kind, row, before, after, from, true);
}

QString SqliteHistorySchema::sqliteEntrySelect(const QString &kind, const QString &row, const QString &before, const QString &after,
                                         const QString &from, bool withReverts) const
{
    // The desk is cut to one row at most and left-joined, so an empty desk table still yields an
    // entry, with NULL for host and user; a NULL action fails the IN test and falls to kind. %8
    // brings its own comma, so the select is valid with or without the reverted number. All
    // arguments go in with one call, so a percent sign in a field's name isn't taken for a
    // placeholder.
    return QStringLiteral("SELECT d.host, d.os_user, CASE WHEN d.action IN (%1) THEN d.action ELSE '%2' END, "
                          "%3.rowid, %4, %5%8 "
                          "FROM %6 LEFT JOIN (SELECT host, os_user, action%9 FROM %7 ORDER BY rowid DESC LIMIT 1) AS d")
        .arg(HistoryKinds::sqlList(), kind, row, before, after, from, quoted(deskTable(m_table)),
             withReverts ? QStringLiteral(", CASE WHEN d.action = 'revert' AND typeof(d.reverts) = 'integer' AND d.reverts > 0 "
                                          "THEN d.reverts END")
                         : QString(),
             withReverts ? QStringLiteral(", reverts") : QString());
}

// Must stay the name that sqliteRecorder derives from INSERT in lower case, or a caller would put
// the wrong trigger aside.
QString SqliteHistorySchema::insertTrigger() const
{
    return triggerName(m_table, QStringLiteral("insert"));
}

QString SqliteHistorySchema::sqliteRecorder(const QString &event, const QString &kind, const QString &row, const QString &before,
                                      const QString &after) const
{
    // AFTER, because a new row's rowid may not be settled before the insert. (SELECT 1) supplies
    // one row to join the desk to, so each changed row gives one entry.
    return QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN %4; END")
        .arg(quoted(triggerName(m_table, event.toLower())), event, quoted(m_table),
             sqliteEntries(kind, row, before, after, QStringLiteral("(SELECT 1)")));
}

QString SqliteHistorySchema::insertTriggerSql() const
{
    return sqliteRecorder(QStringLiteral("INSERT"), QStringLiteral("insert"), QStringLiteral("new"), QStringLiteral("NULL"),
                          fieldObject(QStringLiteral("new")));
}

QString SqliteHistorySchema::insertedEntries(qint64 afterKey) const
{
    // Naming the table new lets the trigger's row expressions be reused unchanged. The bound is
    // exclusive: with afterKey 41, row 42 is the first that can appear.
    return sqliteEntrySelect(QStringLiteral("insert"), QStringLiteral("new"), QStringLiteral("NULL"),
                             fieldObject(QStringLiteral("new")), quoted(m_table) + QStringLiteral(" AS new"), false)
        + QStringLiteral(" WHERE new.rowid > %1 ORDER BY new.rowid").arg(afterKey);
}

// The order matters for installation: tables, then columns, then the triggers that use both. For a
// column, the object's name is that of its table.
QList<SqliteHistorySchema::Object> SqliteHistorySchema::objects() const
{
    const QString history = quoted(historyTable());
    const QString desk = quoted(deskTable(m_table));
    QList<Object> objects;
    // AUTOINCREMENT keeps ids from being reused. The recording insert supplies no time, so the
    // default stamps the entry in UTC with milliseconds.
    objects.append({QStringLiteral("table"), historyTable(),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')), "
                                   "host TEXT, os_user TEXT, db_role TEXT, action TEXT NOT NULL, "
                                   "row_key INTEGER NOT NULL, before TEXT, after TEXT, hash TEXT, reverts INTEGER)")
                        .arg(history)});
    objects.append({QStringLiteral("table"), deskTable(m_table),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (host TEXT, os_user TEXT, action TEXT, reverts INTEGER)").arg(desk)});
    // Tables made before the reverted entry's number was kept get its column.
    for (const QString &table : {historyTable(), deskTable(m_table)})
        objects.append({QStringLiteral("column"), table,
                        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER").arg(quoted(table), QString::fromLatin1(revertsColumn))});

    const auto recorder = [&](const QString &event, const QString &kind, const QString &row, const QString &before,
                              const QString &after) {
        return Object{QStringLiteral("trigger"), triggerName(m_table, event.toLower()),
                      sqliteRecorder(event, kind, row, before, after)};
    };
    objects.append({QStringLiteral("trigger"), insertTrigger(), insertTriggerSql()});
    objects.append(recorder(QStringLiteral("UPDATE"), QStringLiteral("edit"), QStringLiteral("new"),
                            changedObject(QStringLiteral("old")), changedObject(QStringLiteral("new"))));
    objects.append(recorder(QStringLiteral("DELETE"), QStringLiteral("delete"), QStringLiteral("old"),
                            fieldObject(QStringLiteral("old")), QStringLiteral("NULL")));

    // An entry is written once and sealed once (its hash set); nothing else changes it.
    const QString unchanged = triggerName(m_table, QStringLiteral("unchanged"));
    // IS NOT compares NULLs as values, so a change from or to NULL is refused too. hash is left
    // out of the comparison: setting it alone passes while it is NULL, and the next update fails
    // on the first condition.
    objects.append({QStringLiteral("trigger"), unchanged,
                    QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 WHEN old.hash IS NOT NULL OR "
                                   "(new.id, new.at, new.host, new.os_user, new.db_role, new.action, new.row_key, "
                                   "new.before, new.after, new.reverts) IS NOT (old.id, old.at, old.host, old.os_user, "
                                   "old.db_role, old.action, old.row_key, old.before, old.after, old.reverts) "
                                   "BEGIN SELECT RAISE(ABORT, 'history entries are never changed'); END")
                        .arg(quoted(unchanged), history)});
    const QString kept = triggerName(m_table, QStringLiteral("kept"));
    objects.append({QStringLiteral("trigger"), kept,
                    QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 "
                                   "BEGIN SELECT RAISE(ABORT, 'history entries are never removed'); END")
                        .arg(quoted(kept), history)});
    return objects;
}

QStringList SqliteHistorySchema::missing() const
{
    QStringList problems;
    for (const Object &object : objects()) {
        if (object.type == u"column") {
            // An absent table is reported by its own object and gets the column when created, so
            // only an existing one is checked here.
            if (exists(m_connection, object.name) && !hasColumn(m_connection, object.name, QString::fromLatin1(revertsColumn)))
                problems << QStringLiteral("the table %1 has no column %2 (the entry a revert undid)")
                                .arg(object.name, QString::fromLatin1(revertsColumn));
            continue;
        }
        QSqlQuery query(m_connection.database());
        query.setForwardOnly(true);
        if (!m_connection.prepare(query, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?")))
            throw DatabaseError(m_connection.failure(catalogueFailure(), query.lastError()));
        query.addBindValue(object.type);
        query.addBindValue(object.name);
        if (!m_connection.execute(query))
            throw DatabaseError(m_connection.failure(catalogueFailure(), query.lastError()));
        // Triggers are compared by exact text, so a new field, another list of kinds or even a
        // changed space in the builders makes installed triggers count as foreign until they are
        // installed again. Tables are checked by presence alone.
        if (!query.next())
            problems << QStringLiteral("the %1 %2 is missing").arg(object.type, object.name);
        else if (object.type == u"trigger" && query.value(0).toString() != object.sql)
            problems << QStringLiteral("the trigger %1 is not the one kaoqin made").arg(object.name);
    }
    return problems;
}

// The column checks read the database while the list is built, so the list fits only that state:
// ADD COLUMN fails if the column has been added since.
QStringList SqliteHistorySchema::installStatements() const
{
    QStringList statements;
    for (const Object &object : objects()) {
        // Dropping first lets a repeated installation replace outdated triggers, while the tables
        // keep their rows.
        if (object.type == u"trigger")
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(object.name));
        // A table that CREATE TABLE makes here has the column already.
        if (object.type == u"column"
            && (!exists(m_connection, object.name) || hasColumn(m_connection, object.name, QString::fromLatin1(revertsColumn))))
            continue;
        statements << object.sql;
    }
    // Comes last, so that a run stopped by an earlier error doesn't reach the mark.
    statements << QStringLiteral("PRAGMA application_id = %1").arg(mark);
    return statements;
}
