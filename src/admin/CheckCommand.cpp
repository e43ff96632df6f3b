/*
 * Runs three checks in turn, of the table with its history, of the SQLite file and of the unlock
 * codes, and gives exit code 0 only when all three pass. The age of the newest backup is printed
 * for information and does not change the code. The table goes first because the file check and
 * the backup report keep silent when the database cannot be opened or is not defined, and rely on
 * the table check for the message.
 */
#include "CheckCommand.h"

#include "AttendanceTable.h"
#include "BackupFile.h"
#include "BackupFolder.h"
#include "BackupWitness.h"
#include "Connection.h"
#include "ConnectionSecurity.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "Engine.h"
#include "HistoryCheck.h"
#include "KaoqinError.h"
#include "Table.h"
#include "UnlockCodes.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace {

// Problems listed in full; SQLite may name every page of a damaged list.
constexpr qsizetype problemsShown = 5;

} // namespace

QString CheckCommand::summary() const
{
    return tr("[--against BACKUP]: open the attendance table as kaoqin does and print its row count (and, on "
              "PostgreSQL, the connection's encryption); check the history of changes (its triggers and its "
              "chain of hashes, and with --against that it continues the backup's); run SQLite's quick check over "
              "its file; report unlock settings that are not valid and how old the newest backup is");
}

int CheckCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("against"), QString(), QStringLiteral("BACKUP")});
    parse(parser, arguments);
    // Each result goes into a variable before they are combined. Calls joined by && would stop at
    // the first failure and hide the problems that the later checks find.
    const bool tableOk = checkTable(parser.value(QStringLiteral("against")));
    const bool fileOk = checkSqliteFile();
    const bool codesOk = checkUnlockCodes();
    reportBackups();
    return tableOk && fileOk && codesOk ? 0 : 1;
}

void CheckCommand::reportBackups() const
{
    try {
        const BackupFolder folder = BackupFolder::forDatabase(AttendanceTable::databaseName);
        const auto newest = folder.newest();
        if (!newest) {
            Console::out(tr("No backup in %1 yet (kaoqin-admin backup makes one).").arg(folder.path()));
            return;
        }
        // Whole hours, rounded down, and from 48 on whole days, also rounded down: 47 h 59 min
        // gives 47 hours, 71 hours give 2 days.
        const qint64 hours = newest->secsTo(QDateTime::currentDateTime()) / 3600;
        const QString age = hours < 48 ? tr("%n hour(s) old", nullptr, int(hours)) : tr("%n day(s) old", nullptr, int(hours / 24));
        // The age comes from newest() and the name from backups().first(), so the two belong
        // together only as long as that list begins with the newest backup.
        Console::out(tr("The newest backup, %1, is %2.").arg(folder.backups().first(), age));
    } catch (const KaoqinError &) {
        // An undefined kq was reported with the table.
    }
}

bool CheckCommand::checkTable(const QString &against) const
{
    try {
        const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
        // ConnectionSecurity throws for any driver but PostgreSQL's, so a connection with a
        // database file must not get there.
        if (connection->engine().databaseFile().isEmpty()) // a server
            Console::out(ConnectionSecurity(*connection).summary());
        std::unique_ptr<Table> table(AttendanceTable::create());
        table->open(connection);
        // Comes before rowCount() is read, so that the line printed gives the exact number.
        table->countExactly();
        Console::out(tr("%1: %2 rows").arg(AttendanceTable::tableName).arg(table->rowCount()));
        // The result starts from the history check. The comparison with a backup can only turn it
        // to false, so a good backup does not cover up a broken history.
        bool ok = HistoryCheck::run(*connection);
        if (!against.isEmpty()) {
            // Hides the Table object of the same name: inside this block it is the table's SQL
            // name.
            const QString table = AttendanceTable::sqlTableName();
            const BackupSummary backup =
                BackupFile(QFileInfo(against).absoluteFilePath(), table, AttendanceTable::fields()).inspect();
            const BackupWitness::Finding finding = BackupWitness::compare(*connection, table, backup);
            if (finding.continues) {
                Console::out(finding.text);
            } else {
                Console::error(finding.text);
                ok = false;
            }
        }
        return ok;
    } catch (const KaoqinError &error) {
        Console::error(error.message());
        return false;
    }
}

bool CheckCommand::checkSqliteFile() const
{
    std::shared_ptr<Connection> connection;
    try {
        // Reads the driver from the configuration before opening anything, so that a server is not
        // connected to a second time. Databases of other drivers pass, as there is no file to
        // check.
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
            // An intact file gives the single row "ok". Otherwise one row may hold several lines,
            // with a heading that names the database; that heading is no problem in itself and is
            // left out of the count.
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
    // With 8 problems the text lists the first 5 and ends in "; and 3 more"; with 5 or fewer it
    // lists them all.
    QString text = tr("The database file %1 is damaged (SQLite's quick check): %2")
                       .arg(connection->description(), problems.mid(0, problemsShown).join(QStringLiteral("; ")));
    if (problems.size() > problemsShown)
        text += tr("; and %1 more").arg(problems.size() - problemsShown);
    Console::error(text);
    return false;
}

bool CheckCommand::checkUnlockCodes() const
{
    const UnlockCodes codes = UnlockCodes::load();
    const QStringList problems = codes.problems();
    for (const QString &problem : problems)
        Console::error(problem);
    // A missing code is only mentioned. The result depends on the problems alone, so a setup
    // without any code still passes.
    if (!codes.hasCode())
        Console::out(tr("No unlock code is set: the grid cannot be unlocked (kaoqin-admin set-code)."));
    return problems.isEmpty();
}
