/*
 * Runs plan commands against the attendance table without pause and exchanges short text lines
 * with its parent. run() opens the table, says "ready" and waits for "go <index>"; runFrom() then
 * executes commands from that index on until one fails. Each success goes to the side log and not
 * to the output, which carries only "ready", "stale" and "failed" lines. After a failure control
 * returns to run(), which waits for the next "go".
 */
#include "CrashWorker.h"

#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "KaoqinError.h"
#include "Table.h"

#include <memory>

namespace {

void say(std::FILE *out, const QString &line)
{
    // Flushed at once, because the parent waits for single lines and stdio may hold them back when
    // the output is a pipe.
    std::fputs(qPrintable(line + u'\n'), out);
    std::fflush(out);
}

} // namespace

CrashWorker::CrashWorker(const CrashPlan &plan, const QString &logPath)
    : m_plan(plan)
    , m_log(logPath)
{
}

void CrashWorker::execute(Table &table, const CrashPlan::Command &command)
{
    using Kind = CrashPlan::Kind;
    // Handled before moveTo(), since the row to move to does not exist yet.
    if (command.kind == Kind::Register) {
        AttendanceCommands::registerEntry(table, command.name, CrashPlan::major(), CrashPlan::teacher());
        return;
    }
    table.moveTo(command.row);
    // Makes sure the view stands on the row the plan means before anything is changed; otherwise
    // the command would alter another row.
    const QString shown = table.fieldValue(AttendanceTable::name).toString();
    if (table.currentPosition() != command.row || shown != command.name)
        throw KaoqinError(QStringLiteral("row %1 shows '%2' at position %3 where '%4' belongs")
                              .arg(command.row)
                              .arg(shown)
                              .arg(table.currentPosition())
                              .arg(command.name));
    switch (command.kind) {
    case Kind::TypeAccumulated:
        table.edit();
        table.setFieldValue(AttendanceTable::accumulated, command.time);
        table.post();
        break;
    case Kind::ClassStart:
    case Kind::ClassEnd: {
        const QString field = command.kind == Kind::ClassStart ? AttendanceTable::classStart : AttendanceTable::classEnd;
        AttendanceCommands::stampTime(table, field, command.time, QLocale(QLocale::German, QLocale::Germany));
        break;
    }
    case Kind::Total:
        AttendanceCommands::totalTime(table);
        break;
    case Kind::Register:
        break;
    }
}

// Has no normal end: it returns after a failed command, and a side log that cannot be written
// leaves it by an exception not caught here.
void CrashWorker::runFrom(Table &table, qint64 index, std::FILE *out)
{
    for (;; ++index) {
        const CrashPlan::Command command = m_plan.command(index);
        try {
            execute(table, command);
        } catch (const KaoqinError &error) {
            // A failure in the middle of an edit leaves the table outside Browse; cancelling drops
            // the half-made change before the next "go".
            if (table.state() != Table::State::Browse)
                table.cancel();
            // simplified() turns line breaks in the message into spaces, so that one failure stays
            // one line for the reader.
            say(out, QStringLiteral("failed %1 %2").arg(index).arg(error.message().simplified()));
            return;
        }
        // Must follow execute(): a kill between the two leaves a command written but not
        // acknowledged, never the reverse. At most one command is in that state, as the next
        // starts after the append.
        m_log.append(index, command.text());
    }
}

int CrashWorker::run(std::FILE *in, std::FILE *out)
{
    std::unique_ptr<Table> table(AttendanceTable::create());
    try {
        table->open();
    } catch (const KaoqinError &error) {
        say(out, QStringLiteral("failed open %1").arg(error.message().simplified()));
        return 1;
    }
    say(out, QStringLiteral("ready"));

    char line[64];
    // End of input is the regular way out and gives exit code 0; other lines than "go" with a
    // number are ignored.
    while (std::fgets(line, sizeof line, in)) {
        const QList<QByteArray> words = QByteArray(line).trimmed().split(' ');
        bool ok = false;
        const qint64 index = words.value(1).toLongLong(&ok);
        if (words.value(0) != "go" || !ok)
            continue;
        try {
            // After a failed command the view may miss a row that was written after all.
            if (const qint64 stored = CrashPlan::rowsBefore(index); table->rowCount() != stored) {
                say(out, QStringLiteral("stale %1 %2 %3").arg(index).arg(table->rowCount()).arg(stored));
                table->refresh();
            }
        } catch (const KaoqinError &error) {
            say(out, QStringLiteral("failed %1 %2").arg(index).arg(error.message().simplified()));
            // The command was not started; the worker keeps its table and waits for another "go".
            continue;
        }
        runFrom(*table, index, out);
    }
    return 0;
}
