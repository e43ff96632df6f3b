/*
 * Generates the SQL that makes a PostgreSQL server record a table's changes as a hash chain, and
 * compares it with what the catalogue holds. functionBody() writes the trigger function, objects()
 * lists it with the tables, rights and triggers in the order they depend on each other, and
 * installStatements() turns that list into statements for one transaction. missing() and
 * missingTriggers() report each difference as a line of text. The function's stored source is
 * compared with a newly built body, so changing even a space there makes installed histories count
 * as different until they are set up again.
 */
#include "PostgresHistorySchema.h"

#include "Connection.h"
#include "Engine.h"
#include "HistoryDialect.h"
#include "HistoryKinds.h"
#include "KaoqinError.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// For names that stand in a statement as identifiers.
QString quoted(const QString &name)
{
    return Engine::quoteIdentifier(name);
}

// For names passed as text. What to_regclass, to_regprocedure or a regclass cast reads is parsed
// as an identifier again, so such names go through quoted() first: without the inner quotes the
// server would look for Staff as staff.
QString literal(const QString &name)
{
    return Engine::quoteName(name);
}

// PostgreSQL's statement triggers: one per kind of statement, each with the rows it changed.
struct StatementTrigger
{
    // The SQL keyword, and in lower case the last part of the trigger's name: INSERT on the table
    // staff gives staff_history_insert.
    QString event;
    // The REFERENCING clause. The function's queries read the rows under these names, and
    // missingTriggers() searches this text for OLD TABLE and NEW TABLE to know which names the
    // catalogue should show.
    QString transition;
    // The value holds one bit for the event, with the bits for row level (1) and BEFORE (2) unset.
    // A row trigger after INSERT would have 5 instead of 4 and so be reported as different.
    int type; // pg_trigger.tgtype: a statement trigger AFTER this event
};
// One trigger for each event, because PostgreSQL does not allow transition tables on a trigger
// with several events.
const QList<StatementTrigger> statementTriggers{
    {QStringLiteral("INSERT"), QStringLiteral("NEW TABLE AS kq_history_new"), 4},
    {QStringLiteral("UPDATE"), QStringLiteral("OLD TABLE AS kq_history_old NEW TABLE AS kq_history_new"), 16},
    {QStringLiteral("DELETE"), QStringLiteral("OLD TABLE AS kq_history_old"), 8},
};

// Characters a desk's host or user may not hold: they could forge lines or reorder text.
const QString controlCharacters = QStringLiteral("'[\\x01-\\x1f\\x7f-\\x9f\\u200e\\u200f\\u2028\\u2029\\u202a-\\u202e\\u2066-\\u2069]'");

} // namespace

// The function behind the statement triggers. It takes the desk's words only when they
// name a kind kaoqin knows and a host and user without control characters, and a fourth
// word, the number of an earlier entry, only with the kind revert and only as digits; it writes
// only for the table whose triggers it was made for. A statement's entries are hashed
// one after the other and written in one statement, numbered on from the head, which is
// updated last: concurrent writers queue on that row, and one whose snapshot is older
// than the head (REPEATABLE READ) fails to serialize instead of forking the chain.
QString PostgresHistorySchema::functionBody() const
{
    // The key is needed in two forms: as text it is the field that "to_jsonb(...) - key" takes out
    // of the before and after values, since row_key already holds it; as an identifier it is the
    // column that joins old and new rows.
    const QString key = literal(m_connection.engine().keyColumn());
    const QString keyColumn = quoted(m_connection.engine().keyColumn());
    // The schema becomes part of the function's text, so this method queries the server and can
    // throw DatabaseError. It also means that the body differs, and missing() reports it, when the
    // connection's current schema is not the one the history was set up in.
    const QString qualified = quoted(currentSchema()) + u'.' + quoted(m_table);
    // The fields an update changed, before and after; keys an update changed (none:
    // kaoqin's key is an identity) count as a removed and a new record.
    const QString updated = QStringLiteral(
        "SELECT o.%1 AS k, d.b, d.a FROM kq_history_old AS o JOIN kq_history_new AS n ON n.%1 = o.%1\n"
        "      CROSS JOIN LATERAL (SELECT coalesce(jsonb_object_agg(x.key, x.value) FILTER (WHERE x.value IS DISTINCT FROM y.value), '{}') AS b,\n"
        "                                 coalesce(jsonb_object_agg(y.key, y.value) FILTER (WHERE x.value IS DISTINCT FROM y.value), '{}') AS a\n"
        "                          FROM jsonb_each(to_jsonb(o) - %2) AS x JOIN jsonb_each(to_jsonb(n) - %2) AS y ON y.key = x.key) AS d\n"
        "      UNION ALL SELECT o.%1, to_jsonb(o) - %2, NULL FROM kq_history_old AS o\n"
        "        WHERE NOT EXISTS (SELECT FROM kq_history_new AS n WHERE n.%1 = o.%1)\n"
        "      UNION ALL SELECT n.%1, NULL, to_jsonb(n) - %2 FROM kq_history_new AS n\n"
        "        WHERE NOT EXISTS (SELECT FROM kq_history_old AS o WHERE o.%1 = n.%1)")
                                .arg(keyColumn, key);
    // Each query put in here yields a key k with its before b and after a. An update of name from
    // A to B with all else equal gives {"name": "A"} and {"name": "B"}; a row updated to the same
    // values gives {} twice and still gets an entry. All three arrays are ordered by key, so that
    // position i means the same record in each. Without rows array_agg gives NULL, which is how
    // the function notices a statement that changed nothing, as statement triggers fire for those
    // too.
    const QString gather = QStringLiteral("SELECT array_agg(e.k ORDER BY e.k), array_agg(e.b ORDER BY e.k), array_agg(e.a ORDER BY e.k)\n"
                                          "      INTO row_keys, befores, afters FROM (%1) AS e;\n");
    // The first UPDATE changes nothing but locks the head before its number and hash are used.
    // With the head at 40 and three rows changed, the entries become 41 to 43, each hash covering
    // the one before, and the head ends at 43. concat_ws leaves out NULLs, so coalesce keeps an
    // empty line for an absent host, user, before or after; a reverted number that is NULL adds no
    // line. The first arg() fills %1 to %9 together and the second the remaining %10, so no
    // inserted text may contain a percent sign followed by a digit.
    return QStringLiteral(
               "\nDECLARE\n"
               "  desk text := coalesce(current_setting('kaoqin.desk', true), '');\n"
               "  words text[];\n"
               "  kind text := CASE TG_OP WHEN 'INSERT' THEN 'insert' WHEN 'UPDATE' THEN 'edit' ELSE 'delete' END;\n"
               "  entry_host text;\n  entry_user text;\n  entry_at timestamptz := now();\n  prefix text;\n"
               "  previous text;\n  last_id bigint;\n  row_keys bigint[];\n  befores jsonb[];\n  afters jsonb[];\n"
               "  hashes text[] := '{}';\n  reverted bigint;\n"
               "BEGIN\n"
               "  IF TG_RELID IS DISTINCT FROM %1::regclass OR TG_LEVEL <> 'STATEMENT' OR TG_WHEN <> 'AFTER' THEN\n"
               "    RAISE EXCEPTION 'kq_history_record() records the changes of %2 only';\n"
               "  END IF;\n"
               "  IF desk <> '' THEN\n"
               "    words := string_to_array(desk, E'\\t');\n"
               "    IF cardinality(words) NOT IN (3, 4) OR NOT words[1] = ANY (ARRAY[%3]) OR words[2] ~ %4 OR words[3] ~ %4\n"
               "       OR length(words[2]) > 255 OR length(words[3]) > 255\n"
               "       OR (cardinality(words) = 4 AND (words[1] <> 'revert' OR words[4] !~ '^[1-9][0-9]{0,17}$')) THEN\n"
               "      RAISE EXCEPTION USING ERRCODE = '22023',\n"
               "        MESSAGE = 'the history takes no such desk or kind of change (kaoqin.desk)';\n"
               "    END IF;\n"
               "    kind := words[1];\n    entry_host := nullif(words[2], '');\n    entry_user := nullif(words[3], '');\n"
               "    reverted := words[4]::bigint;\n"
               "  END IF;\n"
               "  IF TG_OP = 'INSERT' THEN\n"
               "    %5"
               "  ELSIF TG_OP = 'DELETE' THEN\n"
               "    %6"
               "  ELSE\n"
               "    %7"
               "  END IF;\n"
               "  IF row_keys IS NULL THEN\n"
               "    RETURN NULL;\n"
               "  END IF;\n"
               "  UPDATE %8 SET id = id RETURNING id, hash INTO last_id, previous;\n"
               "  IF NOT FOUND THEN\n"
               "    RAISE EXCEPTION 'the head of the history %9 is missing';\n"
               "  END IF;\n"
               "  IF reverted > last_id THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'the history has no such entry to revert (kaoqin.desk)';\n"
               "  END IF;\n"
               "  prefix := concat_ws(E'\\n', to_char(entry_at AT TIME ZONE 'UTC', %10), coalesce(entry_host, ''),\n"
               "                      coalesce(entry_user, ''), session_user::text, kind);\n"
               "  FOR i IN 1 .. cardinality(row_keys) LOOP\n"
               "    previous := encode(sha256(convert_to(concat_ws(E'\\n', previous, prefix, row_keys[i]::text,\n"
               "                coalesce(befores[i]::text, ''), coalesce(afters[i]::text, ''), reverted::text), 'UTF8')), 'hex');\n"
               "    hashes[i] := previous;\n"
               "  END LOOP;\n"
               "  INSERT INTO %9 (id, at, host, os_user, db_role, action, row_key, before, after, hash, reverts)\n"
               "    SELECT last_id + e.n, entry_at, entry_host, entry_user, session_user, kind, e.k, e.b, e.a, e.h, reverted\n"
               "    FROM unnest(row_keys, befores, afters, hashes) WITH ORDINALITY AS e(k, b, a, h, n);\n"
               "  UPDATE %8 SET id = last_id + cardinality(row_keys), hash = previous;\n"
               "  RETURN NULL;\n"
               "END\n")
        .arg(literal(qualified), m_table, HistoryKinds::sqlList(), controlCharacters,
             gather.arg(QStringLiteral("SELECT n.%1 AS k, NULL::jsonb AS b, to_jsonb(n) - %2 AS a FROM kq_history_new AS n").arg(keyColumn, key)),
             gather.arg(QStringLiteral("SELECT o.%1 AS k, to_jsonb(o) - %2 AS b, NULL::jsonb AS a FROM kq_history_old AS o").arg(keyColumn, key)),
             gather.arg(updated), quoted(headTable(m_table)), quoted(historyTable()))
        .arg(literal(PostgresHistoryDialect::timeFormat));
}

// What makes up the history, in the order it has to be created: the head is filled from the
// history table, the rights are taken from a function that exists, and the triggers name that
// function. The statements leave existing entries alone and can be run again, except CREATE
// TRIGGER, for which installStatements() adds a DROP. The type is "trigger" for exactly those.
QList<PostgresHistorySchema::Object> PostgresHistorySchema::objects() const
{
    const QString history = quoted(historyTable());
    const QString head = quoted(headTable(m_table));
    const QString function = quoted(triggerName(m_table, QStringLiteral("record")));
    QList<Object> objects;
    // The identity is BY DEFAULT, which lets the trigger function give the numbers itself, counted
    // on from the head.
    objects.append({QStringLiteral("table"), historyTable(),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                                   "at timestamptz NOT NULL, host text, os_user text, db_role text NOT NULL, "
                                   "action text NOT NULL, row_key bigint NOT NULL, before jsonb, after jsonb, "
                                   "hash text NOT NULL, reverts bigint)")
                        .arg(history)});
    // A history made before the reverted entry's number was kept gets its column.
    objects.append({QStringLiteral("column"), historyTable(),
                    QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 bigint").arg(history, QString::fromLatin1(revertsColumn))});
    // The key column can only be true, so the table holds at most one row, and that row is the
    // lock on which writers wait for each other.
    objects.append({QStringLiteral("table"), headTable(m_table),
                    QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (one boolean PRIMARY KEY DEFAULT true CHECK (one), "
                                   "id bigint NOT NULL, hash text NOT NULL)")
                        .arg(head)});
    // A history from before the head goes on from its newest entry.
    objects.append({QStringLiteral("row"), headTable(m_table),
                    QStringLiteral("INSERT INTO %1 (one, id, hash) SELECT true, coalesce(max(h.id), 0), "
                                   "coalesce((SELECT l.hash FROM %2 AS l ORDER BY l.id DESC LIMIT 1), '') FROM %2 AS h "
                                   "ON CONFLICT (one) DO NOTHING")
                        .arg(head, history)});
    // search_path is fixed so that a desk cannot put its own objects in the owner's way.
    objects.append({QStringLiteral("function"), triggerName(m_table, QStringLiteral("record")),
                    QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                                   "SET search_path = %2, pg_temp AS $body$%3$body$")
                        .arg(function, quoted(currentSchema()), functionBody())});
    // Only the triggers may run it: no desk can fire it on a table of its own.
    objects.append({QStringLiteral("grant"), triggerName(m_table, QStringLiteral("record")),
                    QStringLiteral("REVOKE ALL ON FUNCTION %1() FROM PUBLIC").arg(function)});
    // The row trigger of earlier versions.
    objects.append({QStringLiteral("drop"), triggerName(m_table, QStringLiteral("write")),
                    QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(quoted(triggerName(m_table, QStringLiteral("write"))), quoted(m_table))});
    // The DROP before this loop is for a different name; the triggers made here replace those of
    // the same name through the DROP that installStatements() puts before each.
    for (const StatementTrigger &trigger : statementTriggers) {
        const QString name = triggerName(m_table, trigger.event.toLower());
        objects.append({QStringLiteral("trigger"), name,
                        QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT EXECUTE FUNCTION %5()")
                            .arg(quoted(name), trigger.event, quoted(m_table), trigger.transition, function)});
    }
    return objects;
}

// Where the history goes beside the table: the function finds it there whatever the
// search_path of the desk that fires it.
QString PostgresHistorySchema::currentSchema() const
{
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    // current_schema() is NULL when the search_path names no schema that exists; there is then no
    // place for the history, and this counts as a failure.
    if (!m_connection.execute(query, QStringLiteral("SELECT current_schema()")) || !query.next()
        || query.value(0).isNull())
        throw DatabaseError(m_connection.failure(catalogueFailure(), query.lastError()));
    return query.value(0).toString();
}

// Reads tables, function, owners and rights in one query and turns each difference into a line;
// the triggers follow from missingTriggers(). A missing object does not end the check, so one call
// lists everything there is to mend.
QStringList PostgresHistorySchema::missing() const
{
    const QString function = triggerName(m_table, QStringLiteral("record"));
    const QString history = literal(quoted(historyTable()));
    const QString head = literal(quoted(headTable(m_table)));
    // to_regprocedure() wants the argument list with the name, here an empty one.
    const QString procedure = literal(quoted(function) + QStringLiteral("()"));
    // Who may do more than read: PUBLIC is grantee 0.
    const QString others = QStringLiteral(
        "(SELECT string_agg(DISTINCT CASE a.grantee WHEN 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END, ', ') "
        "FROM aclexplode(coalesce(%1.%2acl, acldefault(%3, %1.%2owner))) AS a WHERE a.grantee <> %1.%2owner AND %4)");
    // Each column is a subquery of its own, so the query gives exactly one row whatever is
    // missing, with a count of 0 or a NULL in that place. The rights come from acldefault() where
    // the catalogue holds NULL, which means the defaults: for a function these let PUBLIC execute
    // it, so a function whose REVOKE never ran is reported, while a new table gives nothing to
    // others. Columns are read by position below, so a new one belongs at the end.
    const QString sql =
        QStringLiteral("WITH h AS (SELECT c.* FROM pg_class AS c WHERE c.oid = to_regclass(%1)), "
                       "hd AS (SELECT c.* FROM pg_class AS c WHERE c.oid = to_regclass(%2)), "
                       "f AS (SELECT p.* FROM pg_proc AS p WHERE p.oid = to_regprocedure(%3)) "
                       "SELECT (SELECT count(*) FROM h), (SELECT count(*) FROM hd), "
                       "(SELECT hd.relowner = h.relowner FROM h, hd), "
                       "(SELECT f.prosrc FROM f), "
                       "(SELECT l.lanname = 'plpgsql' AND f.prosecdef AND f.prorettype = 'trigger'::regtype FROM f "
                       "  JOIN pg_language AS l ON l.oid = f.prolang), "
                       "(SELECT f.proowner = h.relowner FROM f, h), "
                       "(SELECT array_to_string(f.proconfig, E'\\n') FROM f), "
                       "(SELECT %4 FROM f), (SELECT %5 FROM h), (SELECT %6 FROM hd), "
                       "'search_path=' || quote_ident(current_schema()) || ', pg_temp'")
            .arg(history, head, procedure, others.arg(QStringLiteral("f"), QStringLiteral("pro"), QStringLiteral("'f'"), QStringLiteral("a.privilege_type = 'EXECUTE'")),
                 others.arg(QStringLiteral("h"), QStringLiteral("rel"), QStringLiteral("'r'"), QStringLiteral("a.privilege_type NOT IN ('SELECT')")),
                 others.arg(QStringLiteral("hd"), QStringLiteral("rel"), QStringLiteral("'r'"), QStringLiteral("a.privilege_type NOT IN ('SELECT')")));
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    if (!m_connection.execute(query, sql) || !query.next())
        throw DatabaseError(m_connection.failure(catalogueFailure(), query.lastError()));
    QStringList problems;
    // The column is looked for only when the table is there, so that a missing table gives one
    // line and not two.
    if (query.value(0).toInt() == 0)
        problems << QStringLiteral("the table %1 is missing").arg(historyTable());
    else if (!keepsReverts(m_connection, m_table))
        problems << QStringLiteral("the table %1 has no column %2 (the entry a revert undid)")
                        .arg(historyTable(), QString::fromLatin1(revertsColumn));
    // Owners can be compared only when both tables exist; the comparison is NULL otherwise and
    // would read as a different owner.
    if (query.value(1).toInt() == 0)
        problems << QStringLiteral("the table %1 is missing").arg(headTable(m_table));
    else if (query.value(0).toInt() != 0 && !query.value(2).toBool())
        problems << QStringLiteral("the table %1 does not belong to the history's owner").arg(headTable(m_table));
    if (query.value(3).isNull()) {
        problems << QStringLiteral("the function %1 is missing").arg(function);
    } else {
        // Built by the server with quote_ident, because it quotes a schema name only where needed,
        // while quoted() may write it differently.
        const QString expectedConfig = query.value(10).toString(); // as the server writes the setting
        // The search_path is checked only for a function whose text, language, return type and
        // SECURITY DEFINER are as expected; for any other, the first line already says that it has
        // to be replaced.
        if (query.value(3).toString() != functionBody() || !query.value(4).toBool())
            problems << QStringLiteral("the function %1 is not the one kaoqin made").arg(function);
        else if (query.value(6).toString() != expectedConfig)
            problems << QStringLiteral("the function %1 does not fix its search_path (%2)").arg(function, query.value(6).toString());
        // The function runs as its owner and writes the history, so that owner has to be the
        // history's; without the history table there is nothing to compare with.
        if (query.value(0).toInt() != 0 && !query.value(5).toBool())
            problems << QStringLiteral("the function %1 does not run with the rights of the history's owner").arg(function);
        // The list of names is NULL when nobody but the owner holds the right.
        if (!query.value(7).isNull())
            problems << QStringLiteral("others may run the function %1 (%2)").arg(function, query.value(7).toString());
    }
    // Also NULL when the table is missing, which was reported above. SELECT is the one right that
    // others may hold.
    if (!query.value(8).isNull())
        problems << QStringLiteral("others may change the table %1 (%2)").arg(historyTable(), query.value(8).toString());
    if (!query.value(9).isNull())
        problems << QStringLiteral("others may change or lock the table %1 (%2)").arg(headTable(m_table), query.value(9).toString());
    return problems + missingTriggers();
}

// Each trigger as kaoqin makes it: its function, statement level, after its one event,
// no condition or columns, its transition tables, and enabled as usual (not only for
// replication, not always).
QStringList PostgresHistorySchema::missingTriggers() const
{
    const QString function = triggerName(m_table, QStringLiteral("record"));
    QSqlQuery query(m_connection.database());
    query.setForwardOnly(true);
    // Finds triggers by name or by function, so that one calling the function under another name
    // is seen too. coalesce turns a missing function into 0, which no trigger has: the comparison
    // is then false, not NULL, and the triggers are still found by name. The underscores around
    // history are escaped because LIKE takes a bare one for any character.
    const QString sql = QStringLiteral("SELECT t.tgname, t.tgfoid = coalesce(to_regprocedure(%1), 0), t.tgtype, t.tgenabled, "
                                       "t.tgqual IS NULL AND t.tgnargs = 0 AND t.tgattr::text = '' AND NOT t.tgdeferrable, "
                                       "coalesce(t.tgoldtable, ''), coalesce(t.tgnewtable, '') "
                                       "FROM pg_trigger AS t WHERE t.tgrelid = to_regclass(%2) AND NOT t.tgisinternal "
                                       "AND (t.tgname LIKE %3 OR t.tgfoid = coalesce(to_regprocedure(%1), 0))")
                            .arg(literal(quoted(function) + QStringLiteral("()")), literal(quoted(m_table)),
                                 literal(m_table + QStringLiteral("\\_history\\_%")));
    if (!m_connection.execute(query, sql))
        throw DatabaseError(m_connection.failure(catalogueFailure(), query.lastError()));
    QStringList found;
    QStringList problems;
    while (query.next()) {
        const QString name = query.value(0).toString();
        const auto expected = std::find_if(statementTriggers.begin(), statementTriggers.end(), [&](const StatementTrigger &t) {
            return triggerName(m_table, t.event.toLower()) == name;
        });
        // Such a trigger is reported but not added to found, so it cannot stand in for one of the
        // expected three.
        if (expected == statementTriggers.end()) {
            problems << QStringLiteral("the trigger %1 is not one kaoqin makes (kaoqin-admin upgrade removes one of earlier "
                                       "versions)").arg(name);
            continue;
        }
        // Noted before its properties are checked: a trigger that is there but different is
        // reported as different, and not as missing as well.
        found << name;
        const QString enabled = query.value(3).toString();
        // For INSERT this expects no old table and kq_history_new as the new one. The query gives
        // an empty text for a table the trigger does not have, which matches the empty QString.
        const QString oldTable = expected->transition.contains(u"OLD TABLE") ? QStringLiteral("kq_history_old") : QString();
        const QString newTable = expected->transition.contains(u"NEW TABLE") ? QStringLiteral("kq_history_new") : QString();
        // Whether it is enabled is looked at only when everything else matches, so each trigger
        // gives at most one line. In the catalogue O is the usual state, D disabled, R for
        // replication only and A always.
        if (!query.value(1).toBool() || query.value(2).toInt() != expected->type || !query.value(4).toBool()
            || query.value(5).toString() != oldTable || query.value(6).toString() != newTable)
            problems << QStringLiteral("the trigger %1 is not the one kaoqin made").arg(name);
        else if (enabled == u"D")
            problems << QStringLiteral("the trigger %1 is disabled").arg(name);
        else if (enabled != u"O")
            problems << QStringLiteral("the trigger %1 is enabled %2, not as kaoqin made it")
                            .arg(name, enabled == u"R" ? QStringLiteral("for replication only") : QStringLiteral("always"));
    }
    // Goes through the expected triggers, not the ones found, since a dropped trigger leaves no
    // row in the catalogue to notice.
    for (const StatementTrigger &trigger : statementTriggers) {
        const QString name = triggerName(m_table, trigger.event.toLower());
        if (!found.contains(name))
            problems << QStringLiteral("the trigger %1 is missing").arg(name);
    }
    return problems;
}

// The statements are meant for a single transaction, run in this order. Calling this reads the
// current schema from the server, so it can throw before anything is written.
QStringList PostgresHistorySchema::installStatements() const
{
    QStringList statements;
    // SET LOCAL ends with the transaction and has no effect outside one.
    statements << QStringLiteral("SET LOCAL client_min_messages = warning"); // "does not exist, skipping"
    for (const Object &object : objects()) {
        // CREATE TRIGGER fails when the name is taken, so the old one goes first. Within the
        // transaction other connections do not see the table without its trigger.
        if (object.type == u"trigger")
            statements << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(quoted(object.name), quoted(m_table));
        statements << object.sql;
    }
    return statements;
}

// Sets the head to the newest entry even where a head exists, unlike the row in objects(), which
// leaves an existing one as it is. It suits a history whose entries were written without the
// trigger: with entries up to 120 and the head still at 80, the head takes 120 and that entry's
// hash, and the next change becomes 121. max() gives a row even for an empty history, so the head
// is then written with number 0 and an empty hash.
QString PostgresHistorySchema::headFromNewestSql(const QString &table)
{
    return QStringLiteral("INSERT INTO %1 (one, id, hash) SELECT true, coalesce(max(h.id), 0), "
                          "coalesce((SELECT l.hash FROM %2 AS l ORDER BY l.id DESC LIMIT 1), '') FROM %2 AS h "
                          "ON CONFLICT (one) DO UPDATE SET id = excluded.id, hash = excluded.hash")
        .arg(quoted(headTable(table)), quoted(historyTable(table)));
}
