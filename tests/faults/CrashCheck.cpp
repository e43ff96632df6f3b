/*
 * Reads the whole attendance table into memory and compares it row by row with the states the plan
 * allows after a given number of commands. Storage integrity comes first, then the order and
 * uniqueness of names, then the content of each row. A row that differs is matched against the
 * states after fewer commands, which tells lost commands from a content the plan cannot produce.
 * Findings are collected as fault texts, so one check can report several.
 */
#include "CrashCheck.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "CrashPlan.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "Table.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <optional>

namespace {

QString describe(const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &value : values)
        texts << (value.isValid() ? value.toString() : QStringLiteral("-"));
    return texts.join(u'|');
}

} // namespace

QStringList CrashCheck::integrityProblems()
{
    if (DatabaseConfig::lookup(AttendanceTable::databaseName).driver != u"sqlite")
        return {};
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    QSqlQuery query(connection->database());
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
        return {QStringLiteral("integrity_check failed: ") + query.lastError().text()};
    QStringList lines;
    while (query.next())
        lines << query.value(0).toString();
    if (lines == QStringList{QStringLiteral("ok")})
        return {};
    return {QStringLiteral("integrity_check: ") + lines.join(QStringLiteral("; "))};
}

CrashCheck::Result CrashCheck::check(const CrashPlan &plan, qint64 applied)
{
    Result result;
    std::unique_ptr<Table> table(AttendanceTable::create());
    QList<QVariantList> stored;
    // Once opening or reading throws, there is nothing reliable to compare: the result goes back
    // with the fault and rows still 0.
    try {
        result.faults << integrityProblems();
        table->open();
        table->countExactly();
        const int fields = int(table->fields().size());
        for (qint64 pos = 0; pos < table->rowCount(); ++pos) {
            QVariantList values;
            for (int field = 0; field < fields; ++field)
                values << table->value(pos, field);
            stored << values;
        }
    } catch (const KaoqinError &error) {
        result.faults << QStringLiteral("the table does not open and read again: ") + error.message();
        return result;
    }
    result.rows = stored.size();

    const CrashPlan::Command pending = plan.command(applied);
    QHash<QString, qint64> positions;
    bool inOrder = true;
    for (qint64 pos = 0; pos < stored.size(); ++pos) {
        const QString name = stored[pos].value(0).toString();
        if (positions.contains(name))
            result.faults << QStringLiteral("%1 is stored twice, at %2 and %3").arg(name).arg(positions[name]).arg(pos);
        else
            positions.insert(name, pos);
        // Only the first misplaced row is reported, since one missing row shifts all that follow
        // it.
        if (inOrder && name != CrashPlan::rowName(pos)) {
            inOrder = false;
            result.faults << QStringLiteral("position %1 holds %2 where %3 belongs").arg(pos).arg(name, CrashPlan::rowName(pos));
        }
    }

    // Covers the row the pending command may have registered as well as surplus rows. With applied
    // = 8, rowsBefore(9) is 2, so row 1 is checked although no command before 8 touches it.
    const qint64 lastRow = std::max<qint64>(CrashPlan::rowsBefore(applied + 1), stored.size());
    for (qint64 row = 0; row < lastRow; ++row) {
        const QString name = CrashPlan::rowName(row);
        const int expected = CrashPlan::stepsOfRow(row, applied);
        const std::optional<QVariantList> found = positions.contains(name)
            ? std::optional(stored[positions[name]])
            : std::nullopt;
        // The state after `steps` commands of the row; none before its register.
        const auto matches = [&](int steps) {
            return steps == 0 ? !found : found && *found == plan.rowAfter(row, steps);
        };
        if (matches(expected))
            continue;
        // The pending command may have reached the table without being acknowledged. With applied
        // = 10, row 1 must show 2 steps; if it shows 3, command 10 was written.
        if (pending.row == row && matches(expected + 1)) {
            result.pendingWritten = true;
            continue;
        }
        if (expected == 0) {
            result.faults << QStringLiteral("%1 is stored, but no command registered it").arg(name);
            continue;
        }
        // Walks back to the latest earlier state that fits. If 5 steps are expected and the row
        // fits 3, two commands are lost; a row that is absent fits 0, so all 5 count as lost. When
        // nothing fits, kept ends at -1.
        int kept = expected - 1;
        while (kept >= 0 && !matches(kept))
            --kept;
        if (kept >= 0) {
            result.lostCommands += expected - kept;
            result.faults << QStringLiteral("%1: %2 of its %3 written commands are missing").arg(name).arg(expected - kept).arg(expected);
        } else {
            result.faults << QStringLiteral("%1: stored as %2, which no prefix of its commands leaves (half written?)")
                                 .arg(name, describe(found.value_or(QVariantList())));
        }
    }
    return result;
}
