/*
 * Installs and checks the PostgreSQL triggers whose notices tell listening desks what changed in a
 * table. install() sends one transaction that creates a single plpgsql function and four
 * statement-level triggers calling it; the function picks the payload by operation and row count.
 * isInstalled() and namesBulkInserts() look in the catalogue for the names that functionName() and
 * triggerName() build, so a change to those makes triggers installed before look absent.
 */
#include "PostgresChangeTrigger.h"

#include "Connection.h"
#include "KaoqinError.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct Event
{
    QLatin1StringView operation; // as the trigger names it
    QLatin1StringView suffix;    // of the trigger's name
};

// PostgreSQL allows transition tables only on a trigger for a single event, so insert, update and
// delete each get their own.
constexpr Event rowEvents[] = {
    {QLatin1StringView("INSERT"), QLatin1StringView("insert")},
    {QLatin1StringView("UPDATE"), QLatin1StringView("update")},
    {QLatin1StringView("DELETE"), QLatin1StringView("delete")},
};
// Kept out of rowEvents because TRUNCATE has no transition tables: its trigger is created without
// REFERENCING and its notice is "*".
const QLatin1StringView truncateSuffix("truncate");

QString functionName(const QString &table)
{
    return QStringLiteral("kaoqin_notify_") + table;
}

QString triggerName(const QString &table, QLatin1StringView suffix)
{
    return QStringLiteral("kaoqin_notify_%1_%2").arg(table, suffix);
}

} // namespace

PostgresChangeTrigger::PostgresChangeTrigger(Connection &connection, QString table)
    : m_connection(connection)
    , m_table(std::move(table))
{
}

QString PostgresChangeTrigger::channel(const QString &table)
{
    return QStringLiteral("kaoqin_") + table;
}

// True only when all four triggers exist and none is disabled: a partly removed set counts as not
// installed.
bool PostgresChangeTrigger::isInstalled() const
{
    QStringList names;
    for (const Event &event : rowEvents)
        names << Engine::quoteName(triggerName(m_table, event.suffix));
    names << Engine::quoteName(triggerName(m_table, truncateSuffix));
    QSqlQuery query(m_connection.database());
    // to_regclass reads its text as an SQL name, so the quoted identifier sits inside a string
    // literal. For a table that does not exist it gives null, which matches no row: the answer is
    // then false, not an error.
    const QString sql = QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = to_regclass(%1) "
                                       "AND tgname IN (%2) AND tgenabled <> 'D'")
                            .arg(Engine::quoteName(Engine::quoteIdentifier(m_table)), names.join(u','));
    if (!m_connection.execute(query, sql) || !query.next())
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("PostgresChangeTrigger", "Cannot read the triggers of the table '%1'").arg(m_table),
                                                 query.lastError()));
    return query.value(0).toInt() == names.size();
}

bool PostgresChangeTrigger::namesBulkInserts() const
{
    QSqlQuery query(m_connection.database());
    // Searches the stored function body for 'I+ ' with its quotes, as install() writes it; the two
    // texts must change together. Without the function to_regproc gives null and the count is 0.
    const QString sql = QStringLiteral("SELECT count(*) FROM pg_proc WHERE oid = to_regproc(%1) AND position('''I+ ''' IN prosrc) > 0")
                            .arg(Engine::quoteName(Engine::quoteIdentifier(functionName(m_table))));
    if (!m_connection.execute(query, sql) || !query.next())
        throw DatabaseError(m_connection.failure(QCoreApplication::translate("PostgresChangeTrigger", "Cannot read the notice function of the table '%1'").arg(m_table),
                                                 query.lastError()));
    return query.value(0).toInt() == 1;
}

// The function reads at most keysPerNotice (64) keys and takes reaching that limit as too many to
// list: an update of rows 3 and 7 sends "U 3,7", 63 inserted rows are listed, 64 send "I+" with
// the full count and key range, 64 deleted rows send "*". Statement triggers also fire when no row
// was touched; shown is then 0 and no notice goes out.
void PostgresChangeTrigger::install() const
{
    const QString table = Engine::quoteIdentifier(m_table);
    const QString function = Engine::quoteIdentifier(functionName(m_table));
    const QString key = Engine::quoteIdentifier(m_connection.engine().keyColumn());
    // A key that an update changed counts as a deletion and an insertion: "*".
    QStringList statements{
        QStringLiteral("BEGIN"),
        // No notices of triggers that were not there to drop.
        QStringLiteral("SET LOCAL client_min_messages = warning"),
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
            "DECLARE\n"
            "  keys text;\n"
            "  shown bigint;\n"
            "BEGIN\n"
            "  IF TG_OP = 'TRUNCATE' THEN\n"
            "    PERFORM pg_notify(%2, '*');\n"
            "    RETURN NULL;\n"
            "  ELSIF TG_OP = 'DELETE' THEN\n"
            "    SELECT string_agg(%3::text, ','), count(*) INTO keys, shown FROM (SELECT %3 FROM old_rows LIMIT %4) s;\n"
            "  ELSE\n"
            "    SELECT string_agg(%3::text, ','), count(*) INTO keys, shown FROM (SELECT %3 FROM new_rows LIMIT %4) s;\n"
            "    IF TG_OP = 'UPDATE' THEN\n"
            "      IF EXISTS (SELECT %3 FROM old_rows EXCEPT SELECT %3 FROM new_rows) THEN\n"
            "        shown := %4;\n"
            "      END IF;\n"
            "    END IF;\n"
            "  END IF;\n"
            "  IF shown = 0 THEN\n"
            "    RETURN NULL;\n"
            "  ELSIF shown >= %4 AND TG_OP = 'INSERT' THEN\n"
            "    PERFORM pg_notify(%2, (SELECT 'I+ ' || count(*) || ' ' || min(%3) || ' ' || max(%3) FROM new_rows));\n"
            "  ELSIF shown >= %4 THEN\n"
            "    PERFORM pg_notify(%2, '*');\n"
            "  ELSE\n"
            "    PERFORM pg_notify(%2, left(TG_OP, 1) || ' ' || keys);\n"
            "  END IF;\n"
            "  RETURN NULL;\n"
            "END\n"
            "$body$")
            .arg(function, Engine::quoteName(channel(m_table)), key)
            .arg(keysPerNotice),
    };
    for (const Event &event : rowEvents) {
        const QString trigger = Engine::quoteIdentifier(triggerName(m_table, event.suffix));
        // The function body reads these tables by the names old_rows and new_rows. PostgreSQL
        // refuses an old table for INSERT and a new one for DELETE.
        const QString transition = event.operation == QLatin1StringView("INSERT") ? QStringLiteral("NEW TABLE AS new_rows")
                                 : event.operation == QLatin1StringView("DELETE") ? QStringLiteral("OLD TABLE AS old_rows")
                                 : QStringLiteral("OLD TABLE AS old_rows NEW TABLE AS new_rows");
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(trigger, table)
                   << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT "
                                     "EXECUTE FUNCTION %5()")
                          .arg(trigger, event.operation, table, transition, function);
    }
    const QString truncate = Engine::quoteIdentifier(triggerName(m_table, truncateSuffix));
    statements << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(truncate, table)
               << QStringLiteral("CREATE TRIGGER %1 AFTER TRUNCATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                      .arg(truncate, table, function)
               << QStringLiteral("COMMIT");

    QSqlQuery query(m_connection.database());
    // The order matters: each trigger is dropped before it is created again, and COMMIT comes
    // last, so no other session sees the gap between.
    for (const QString &sql : std::as_const(statements)) {
        if (!m_connection.execute(query, sql)) {
            const QString message = m_connection.failure(
                QCoreApplication::translate("PostgresChangeTrigger", "Cannot create the change notices of the table '%1' in %2")
                    .arg(m_table, m_connection.description()),
                query.lastError(), Connection::Statement::Write);
            // A lost connection took its transaction with it.
            if (!m_connection.isLost()) {
                // After a failed statement the server refuses further ones until the transaction
                // ends; the first error, already put into words, is the one thrown.
                QSqlQuery rollback(m_connection.database());
                rollback.exec(QStringLiteral("ROLLBACK"));
            }
            throw DatabaseError(message);
        }
    }
}
