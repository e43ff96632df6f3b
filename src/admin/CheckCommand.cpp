#include "CheckCommand.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "ConnectionSecurity.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "HistoryCheck.h"
#include "KaoqinError.h"
#include "Table.h"
#include "UnlockCodes.h"

#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace {

// Problems listed in full; SQLite may name every page of a damaged list.
constexpr qsizetype problemsShown = 5;

} // namespace

QString CheckCommand::summary() const
{
    return QStringLiteral("Open the attendance table as kaoqin does and print its row count (and, on "
                          "PostgreSQL, the connection's encryption); check the history of changes (its triggers and its "
                          "chain of hashes); run SQLite's quick check over its file; report unlock settings that are not valid");
}

int CheckCommand::run(const QStringList &arguments)
{
    requireNoArguments(arguments);
    const bool tableOk = checkTable();
    const bool fileOk = checkSqliteFile();
    const bool codesOk = checkUnlockCodes();
    return tableOk && fileOk && codesOk ? 0 : 1;
}

bool CheckCommand::checkTable() const
{
    try {
        const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
        if (connection->database().driverName() == u"QPSQL")
            Console::out(ConnectionSecurity(*connection).summary());
        std::unique_ptr<Table> table(AttendanceTable::create());
        table->open(connection);
        table->countExactly();
        Console::out(QStringLiteral("%1: %2 rows").arg(AttendanceTable::tableName).arg(table->rowCount()));
        return HistoryCheck::run(*connection);
    } catch (const KaoqinError &error) {
        Console::error(error.message());
        return false;
    }
}

bool CheckCommand::checkSqliteFile() const
{
    std::shared_ptr<Connection> connection;
    try {
        if (DatabaseConfig::lookup(AttendanceTable::databaseName).driver != u"sqlite")
            return true;
        connection = DatabaseConfig::open(AttendanceTable::databaseName);
    } catch (const KaoqinError &) {
        return true; // checkTable has said why the database cannot be opened
    }
    QSqlQuery query(connection->database());
    QStringList problems;
    if (query.exec(QStringLiteral("PRAGMA quick_check"))) {
        while (query.next()) {
            for (const QString &line : query.value(0).toString().split(u'\n')) {
                if (line != u"ok" && !line.startsWith(u"*** in database"))
                    problems << line.trimmed();
            }
        }
    }
    if (query.lastError().isValid())
        problems << query.lastError().text();
    if (problems.isEmpty())
        return true;
    QString text = QStringLiteral("The database file %1 is damaged (SQLite's quick check): %2")
                       .arg(connection->description(), problems.mid(0, problemsShown).join(QStringLiteral("; ")));
    if (problems.size() > problemsShown)
        text += QStringLiteral("; and %1 more").arg(problems.size() - problemsShown);
    Console::error(text);
    return false;
}

bool CheckCommand::checkUnlockCodes() const
{
    const UnlockCodes codes = UnlockCodes::load();
    const QStringList problems = codes.problems();
    for (const QString &problem : problems)
        Console::error(problem);
    if (!codes.hasCode())
        Console::out(QStringLiteral("No unlock code is set: the grid cannot be unlocked (kaoqin-admin set-code)."));
    return problems.isEmpty();
}
