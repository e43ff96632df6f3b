/*
 * Reads the number of a history entry and has HistoryRevert undo that change, then prints the text
 * it returns. The number is checked before the database is opened, and the history must be
 * installed before HistoryRevert is used.
 */
#include "RevertCommand.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "Console.h"
#include "DatabaseConfig.h"
#include "HistoryRevert.h"
#include "HistorySchema.h"
#include "KaoqinError.h"
#include "UsageError.h"

#include <QCommandLineParser>

QString RevertCommand::summary() const
{
    return tr("ENTRY: undo one change of the history (its number as history shows it): a deleted record comes back "
              "with its key, an edit, stamp or total gets its values back, an inserted record goes; refused when the "
              "record was changed since. The undo is recorded as a change of kind revert");
}

int RevertCommand::run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ENTRY"), QString());
    parse(parser, arguments, 1);
    if (parser.positionalArguments().isEmpty())
        throw UsageError(tr("revert needs the number of an ENTRY of the history"));
    const QString given = parser.positionalArguments().first();
    bool ok = false;
    // Removes '#' from a copy, so "#12" and "12" both give 12 while the message below shows what
    // was typed. Text, an empty string or a number too large for qint64 clears ok; 0 and negative
    // numbers fail the second test.
    const qint64 number = QString(given).remove(u'#').toLongLong(&ok);
    if (!ok || number < 1)
        throw UsageError(tr("revert: '%1' is not the number of an entry").arg(given));

    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    const QString table = AttendanceTable::sqlTableName();
    if (!HistorySchema::isInstalled(*connection, table))
        throw DatabaseError(tr("%1 has no history of the table %2 yet: kaoqin-admin upgrade adds it")
                                .arg(connection->description(), table));
    const HistoryRevert::Result result = HistoryRevert(*connection, table, AttendanceTable::fields()).revert(number);
    Console::out(result.done);
    return 0;
}
