#include "HistorySchema.h"

#include "Connection.h"
#include "HistoryChain.h"
#include "KaoqinError.h"
#include "Engine.h"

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

QString triggerName(const QString &table, const QString &what)
{
    return table + QStringLiteral("_history_") + what;
}

} // namespace

HistorySchema::HistorySchema(Connection &connection, QString table, FieldDefs fields)
    : m_connection(connection)
    , m_table(std::move(table))
    , m_fields(std::move(fields))
{
}

QString HistorySchema::historyTable(const QString &table)
{
    return table + QStringLiteral("_history");
}

QString HistorySchema::deskTable(const QString &table)
{
    return table + QStringLiteral("_history_desk");
}

QString HistorySchema::historyTable() const
{
    return historyTable(m_table);
}

bool HistorySchema::isPostgres() const
{
    return m_connection.database().driverName() == u"QPSQL";
}

bool HistorySchema::isInstalled(Connection &connection, const QString &table)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    const bool postgres = connection.database().driverName() == u"QPSQL";
    const QString sql = postgres ? QStringLiteral("SELECT to_regclass(%1) IS NOT NULL").arg(literal(quoted(historyTable(table))))
                                 : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = %1")
                                       .arg(literal(deskTable(table)));
    if (!connection.execute(query, sql) || !query.next())
        throw DatabaseError(connection.failure(QStringLiteral("Cannot read the catalogue"), query.lastError()));
    return query.value(0).toBool();
}

// All fields of a row as one JSON object (SQLite).
QString HistorySchema::fieldObject(const QString &row) const
{
    QStringList pairs;
    for (const FieldDef &field : m_fields)
        pairs << literal(field.name) + QStringLiteral(", ") + row + u'.' + quoted(field.name);
    return QStringLiteral("json_object(%1)").arg(pairs.join(QStringLiteral(", ")));
}

// The fields an update changed, with their values on one side (SQLite).
QString HistorySchema::changedObject(const QString &side) const
{
    QStringList parts;
    for (const FieldDef &field : m_fields) {
        const QString column = quoted(field.name);
        parts << QStringLiteral("SELECT %1 AS f, %2.%3 AS v WHERE old.%3 IS NOT new.%3").arg(literal(field.name), side, column);
    }
    return QStringLiteral("(SELECT json_group_object(f, v) FROM (%1))").arg(parts.join(QStringLiteral(" UNION ALL ")));
}

QList<HistorySchema::Object> HistorySchema::sqliteObjects() const
{
    const QString history = quoted(historyTable());
    const QString desk = quoted(deskTable(m_table));
    const QString table = quoted(m_table);
    QList<Object> objects;
    objects.append({QStringLiteral("table"), historyTable(),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')), "
                                   "host TEXT, os_user TEXT, db_role TEXT, action TEXT NOT NULL, "
                                   "row_key INTEGER NOT NULL, before TEXT, after TEXT, hash TEXT)")
                        .arg(history)});
    objects.append({QStringLiteral("table"), deskTable(m_table),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (host TEXT, os_user TEXT, action TEXT)").arg(desk)});

    // Without kaoqin's desk row (another program) the entry's desk stays empty: "unknown desk".
    const auto recorder = [&](const QString &event, const QString &kind, const QString &row, const QString &before,
                              const QString &after) {
        const QString name = triggerName(m_table, event.toLower());
        return Object{QStringLiteral("trigger"), name,
                      QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 BEGIN "
                                     "INSERT INTO %4 (host, os_user, action, row_key, before, after) "
                                     "SELECT d.host, d.os_user, coalesce(d.action, '%5'), %6.rowid, %7, %8 "
                                     "FROM (SELECT 1) LEFT JOIN (SELECT host, os_user, action FROM %9 LIMIT 1) AS d; END")
                          .arg(quoted(name), event, table, history, kind, row, before, after, desk)};
    };
    objects.append(recorder(QStringLiteral("INSERT"), QStringLiteral("insert"), QStringLiteral("new"),
                            QStringLiteral("NULL"), fieldObject(QStringLiteral("new"))));
    objects.append(recorder(QStringLiteral("UPDATE"), QStringLiteral("edit"), QStringLiteral("new"),
                            changedObject(QStringLiteral("old")), changedObject(QStringLiteral("new"))));
    objects.append(recorder(QStringLiteral("DELETE"), QStringLiteral("delete"), QStringLiteral("old"),
                            fieldObject(QStringLiteral("old")), QStringLiteral("NULL")));

    // An entry is written once and sealed once (its hash set); nothing else changes it.
    const QString unchanged = triggerName(m_table, QStringLiteral("unchanged"));
    objects.append({QStringLiteral("trigger"), unchanged,
                    QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 WHEN old.hash IS NOT NULL OR "
                                   "(new.id, new.at, new.host, new.os_user, new.db_role, new.action, new.row_key, "
                                   "new.before, new.after) IS NOT (old.id, old.at, old.host, old.os_user, old.db_role, "
                                   "old.action, old.row_key, old.before, old.after) "
                                   "BEGIN SELECT RAISE(ABORT, 'history entries are never changed'); END")
                        .arg(quoted(unchanged), history)});
    const QString kept = triggerName(m_table, QStringLiteral("kept"));
    objects.append({QStringLiteral("trigger"), kept,
                    QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 "
                                   "BEGIN SELECT RAISE(ABORT, 'history entries are never removed'); END")
                        .arg(quoted(kept), history)});
    return objects;
}

QList<HistorySchema::Object> HistorySchema::postgresObjects() const
{
    const QString history = quoted(historyTable());
    const QString function = quoted(triggerName(m_table, QStringLiteral("record")));
    const QString key = quoted(m_connection.engine().keyColumn());
    QList<Object> objects;
    objects.append({QStringLiteral("table"), historyTable(),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                                   "at timestamptz NOT NULL, host text, os_user text, db_role text NOT NULL, "
                                   "action text NOT NULL, row_key bigint NOT NULL, before jsonb, after jsonb, "
                                   "hash text NOT NULL)")
                        .arg(history)});
    // search_path is fixed so that a desk cannot put its own objects in the owner's way.
    // The lock makes concurrent writers chain their entries one after the other.
    const QString body = QStringLiteral(
        "\nDECLARE\n"
        "  desk text := coalesce(current_setting('kaoqin.desk', true), '');\n"
        "  before_row jsonb;\n  after_row jsonb;\n  entry_key bigint;\n  kind text;\n"
        "  previous text;\n  entry_id bigint;\n  entry_at timestamptz := now();\n  entry_host text;\n"
        "  entry_user text;\n  entry_action text;\n"
        "BEGIN\n"
        "  IF TG_OP = 'INSERT' THEN\n"
        "    after_row := to_jsonb(NEW) - %3; entry_key := NEW.%2; kind := 'insert';\n"
        "  ELSIF TG_OP = 'DELETE' THEN\n"
        "    before_row := to_jsonb(OLD) - %3; entry_key := OLD.%2; kind := 'delete';\n"
        "  ELSE\n"
        "    SELECT coalesce(jsonb_object_agg(o.key, o.value) FILTER (WHERE o.value IS DISTINCT FROM n.value), '{}'),\n"
        "           coalesce(jsonb_object_agg(n.key, n.value) FILTER (WHERE o.value IS DISTINCT FROM n.value), '{}')\n"
        "      INTO before_row, after_row\n"
        "      FROM jsonb_each(to_jsonb(OLD) - %3) AS o JOIN jsonb_each(to_jsonb(NEW) - %3) AS n ON n.key = o.key;\n"
        "    entry_key := NEW.%2; kind := 'edit';\n"
        "  END IF;\n"
        "  entry_action := coalesce(nullif(split_part(desk, E'\\t', 1), ''), kind);\n"
        "  entry_host := nullif(split_part(desk, E'\\t', 2), '');\n"
        "  entry_user := nullif(split_part(desk, E'\\t', 3), '');\n"
        "  PERFORM pg_advisory_xact_lock(%4::regclass::oid::bigint);\n"
        "  SELECT h.hash INTO previous FROM %1 AS h ORDER BY h.id DESC LIMIT 1;\n"
        "  entry_id := nextval(pg_get_serial_sequence(%4, 'id'));\n"
        "  INSERT INTO %1 (id, at, host, os_user, db_role, action, row_key, before, after, hash)\n"
        "  VALUES (entry_id, entry_at, entry_host, entry_user, session_user, entry_action, entry_key, before_row,\n"
        "          after_row, encode(sha256(convert_to(concat_ws(E'\\n', coalesce(previous, ''),\n"
        "          to_char(entry_at AT TIME ZONE 'UTC', %5), coalesce(entry_host, ''), coalesce(entry_user, ''),\n"
        "          session_user::text, entry_action, entry_key::text, coalesce(before_row::text, ''),\n"
        "          coalesce(after_row::text, '')), 'UTF8')), 'hex'));\n"
        "  RETURN NULL;\n"
        "END\n")
        .arg(history, key,
             literal(m_connection.engine().keyColumn()), literal(historyTable()), literal(HistoryChain::postgresTimeFormat));
    objects.append({QStringLiteral("function"), triggerName(m_table, QStringLiteral("record")),
                    QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                                   "SET search_path = %2, pg_temp AS $body$%3$body$")
                        .arg(function, quoted(currentSchema()), body)});
    objects.append({QStringLiteral("trigger"), triggerName(m_table, QStringLiteral("write")),
                    QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
                        .arg(quoted(triggerName(m_table, QStringLiteral("write"))), quoted(m_table), function)});
    return objects;
}

// Where the history goes beside the table: the function finds it there whatever the
// search_path of the desk that fires it.
QString HistorySchema::currentSchema() const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, QStringLiteral("SELECT current_schema()")) || !query.next()
        || query.value(0).isNull())
        throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the catalogue"), query.lastError()));
    return query.value(0).toString();
}

QStringList HistorySchema::missing() const
{
    return isPostgres() ? missingPostgres(postgresObjects()) : missingSqlite(sqliteObjects());
}

QStringList HistorySchema::missingSqlite(const QList<Object> &objects) const
{
    QStringList problems;
    for (const Object &object : objects) {
        QSqlQuery query(m_connection.database());
        query.setForwardOnly(true);
        if (!m_connection.prepare(query, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?")))
            throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the catalogue"), query.lastError()));
        query.addBindValue(object.type);
        query.addBindValue(object.name);
        if (!m_connection.execute(query))
            throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the catalogue"), query.lastError()));
        if (!query.next())
            problems << QStringLiteral("the %1 %2 is missing").arg(object.type, object.name);
        else if (object.type == u"trigger" && query.value(0).toString() != object.sql)
            problems << QStringLiteral("the trigger %1 is not the one kaoqin made").arg(object.name);
    }
    return problems;
}

QStringList HistorySchema::missingPostgres(const QList<Object> &objects) const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    const QString function = quoted(triggerName(m_table, QStringLiteral("record")));
    const QString sql = QStringLiteral(
        "SELECT to_regclass(%1) IS NOT NULL, "
        "(SELECT p.prosrc FROM pg_proc AS p WHERE p.oid = to_regprocedure(%2)), "
        "(SELECT p.prosecdef AND p.proowner = c.relowner FROM pg_proc AS p, pg_class AS c "
        "  WHERE p.oid = to_regprocedure(%2) AND c.oid = to_regclass(%1)), "
        "(SELECT t.tgenabled <> 'D' FROM pg_trigger AS t WHERE t.tgrelid = to_regclass(%3) AND t.tgname = %4)")
                            .arg(literal(quoted(historyTable())), literal(function + QStringLiteral("()")),
                                 literal(quoted(m_table)), literal(triggerName(m_table, QStringLiteral("write"))));
    if (!m_connection.execute(query, sql) || !query.next())
        throw DatabaseError(m_connection.failure(QStringLiteral("Cannot read the catalogue"), query.lastError()));
    QStringList problems;
    if (!query.value(0).toBool())
        problems << QStringLiteral("the table %1 is missing").arg(historyTable());
    const QString body = objects.at(1).sql.section(QStringLiteral("$body$"), 1, 1);
    if (query.value(1).isNull())
        problems << QStringLiteral("the function %1 is missing").arg(objects.at(1).name);
    else if (query.value(1).toString() != body)
        problems << QStringLiteral("the function %1 is not the one kaoqin made").arg(objects.at(1).name);
    else if (!query.value(2).toBool())
        problems << QStringLiteral("the function %1 does not run with the rights of the history's owner").arg(objects.at(1).name);
    if (query.value(3).isNull())
        problems << QStringLiteral("the trigger %1 is missing").arg(objects.at(2).name);
    else if (!query.value(3).toBool())
        problems << QStringLiteral("the trigger %1 is disabled").arg(objects.at(2).name);
    return problems;
}

QStringList HistorySchema::installStatements() const
{
    const QList<Object> objects = isPostgres() ? postgresObjects() : sqliteObjects();
    QStringList statements;
    if (isPostgres()) // "does not exist, skipping" is no news to the one who upgrades
        statements << QStringLiteral("SET LOCAL client_min_messages = warning");
    for (const Object &object : objects) {
        if (object.type == u"trigger")
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1%2")
                              .arg(quoted(object.name), isPostgres() ? QStringLiteral(" ON ") + quoted(m_table) : QString());
        statements << object.sql;
    }
    return statements;
}

QStringList HistorySchema::recordingTriggers() const
{
    if (isPostgres())
        return {triggerName(m_table, QStringLiteral("write"))};
    return {triggerName(m_table, QStringLiteral("insert")), triggerName(m_table, QStringLiteral("update")),
            triggerName(m_table, QStringLiteral("delete"))};
}

void HistorySchema::install() const
{
    const QStringList statements = installStatements();
    const QString what = QStringLiteral("Cannot set up the history %1 in %2").arg(historyTable(), m_connection.description());
    QSqlQuery query(m_connection.database());
    if (!m_connection.execute(query, QStringLiteral("BEGIN")))
        throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
    for (const QString &statement : statements) {
        if (!m_connection.execute(query, statement)) {
            const QSqlError error = query.lastError();
            QSqlQuery rollback(m_connection.database());
            m_connection.execute(rollback, QStringLiteral("ROLLBACK"));
            throw DatabaseError(m_connection.failure(what, error, Connection::Statement::Write));
        }
    }
    if (!m_connection.execute(query, QStringLiteral("COMMIT")))
        throw DatabaseError(m_connection.failure(what, query.lastError(), Connection::Statement::Write));
}
