/*
 * Plays one desk: it works through its own rows, then competes with the other desks for the shared
 * ones, and records each step only after the call for it has returned. Standard output is the
 * channel to the parent process, which expects "ready", "shared" and the result line in that order
 * and answers the first two with a line on standard input. Errors in single rows are counted and
 * the work goes on.
 */
#include "LoadWorker.h"

#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "KaoqinError.h"
#include "Table.h"
#include "TimeOfDay.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>

#include <cstdio>
#include <memory>

using namespace AttendanceTable;

LoadWorker::LoadWorker(LoadPlan plan, int desk)
    : m_plan(plan)
    , m_desk(desk)
    , m_sharedAcks(plan.sharedRows, 0)
{
}

void LoadWorker::total(Table &table)
{
    AttendanceCommands::totalTime(table);
}

// Keeps the first five messages for the report, but counts every error.
void LoadWorker::noteError(const QString &message)
{
    if (m_firstErrors.size() < 5)
        m_firstErrors << message;
    ++m_errors;
}

// The shared rows are the first rows of the table; a refused post is cancelled and the
// total made again on what the other desk wrote.
void LoadWorker::totalShared(Table &table, int index)
{
    // An attempt is acknowledged only after total() returns, so the parent's expected sum holds
    // even when all 50 attempts fail and the total is given up.
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            table.moveTo(index);
            total(table);
            ++m_sharedAcks[index];
            return;
        } catch (const KaoqinError &error) {
            // A refusal is told from other errors by its message text alone; if that wording
            // changes, refusals are counted as errors.
            if (error.message().contains(QStringLiteral("changed or deleted by another user")))
                ++m_refusals;
            else
                noteError(error.message());
            if (table.state() != Table::State::Browse)
                table.cancel();
        }
    }
}

int LoadWorker::run()
{
    std::unique_ptr<Table> table(AttendanceTable::create());
    try {
        table->open();
    } catch (const KaoqinError &error) {
        // Sent where the parent expects "ready", so it stops the run and quotes this message.
        std::fprintf(stdout, "error %s\n", qPrintable(error.message()));
        return 1;
    }
    QTextStream input(stdin);
    // The flush is essential: output to a pipe is buffered, and without it both sides would wait
    // for each other.
    const auto waitForOthers = [&input](const char *signal) {
        std::fprintf(stdout, "%s\n", signal);
        std::fflush(stdout);
        input.readLine();
    };
    waitForOthers("ready");

    // Starts after the first "go" and covers both phases, including the wait between them.
    QDeadlineTimer deadline(qint64(m_plan.deadlineSeconds) * 1000);
    QJsonArray stages;    // per row: 0 nothing acknowledged, 1 registered, 2 stamped, 3 totalled
    QJsonArray latencies; // of each acknowledged register, in microseconds
    QElapsedTimer phase;
    phase.start();
    QElapsedTimer clock;
    for (int row = 1; row <= m_plan.rows && !deadline.hasExpired(); ++row) {
        int stage = 0;
        try {
            clock.start();
            table->insertWithValues({{name, LoadPlan::rowName(m_desk, row)}, {major, QStringLiteral("会计")},
                                     {teacher, QStringLiteral("王老师")}});
            // Reached only when the insert succeeded, so failed registers have no latency.
            latencies.append(double(clock.nsecsElapsed()) / 1000.0);
            stage = 1;
            table->edit();
            table->setFieldValue(classStart, LoadPlan::classStart(row));
            table->setFieldValue(classEnd, LoadPlan::classEnd(row));
            table->setFieldValue(accumulated, LoadPlan::accumulatedBefore(row));
            table->post();
            stage = 2;
            total(*table);
            stage = 3;
        } catch (const KaoqinError &error) {
            noteError(error.message());
            if (table->state() != Table::State::Browse)
                table->cancel();
        }
        // Appended after a failure too, because the parent takes the row number from the position:
        // index 0 is row 1.
        stages.append(stage);
    }
    // Taken before the wait, so that slower desks do not lengthen this one's time.
    m_result.insert(QStringLiteral("ownSeconds"), double(phase.nsecsElapsed()) / 1e9);
    // Then all desks together total the few shared rows as fast as they can, so that posts collide.
    waitForOthers("shared");
    // Goes round the shared rows: 100 totals on 5 rows are 20 for each.
    for (int i = 0; i < m_plan.sharedTotals && !deadline.hasExpired(); ++i)
        totalShared(*table, i % m_plan.sharedRows);

    QJsonArray sharedAcks;
    for (int acks : std::as_const(m_sharedAcks))
        sharedAcks.append(acks);
    m_result.insert(QStringLiteral("desk"), m_desk);
    m_result.insert(QStringLiteral("stages"), stages);
    m_result.insert(QStringLiteral("registerMicroseconds"), latencies);
    m_result.insert(QStringLiteral("sharedAcks"), sharedAcks);
    m_result.insert(QStringLiteral("refusals"), m_refusals);
    m_result.insert(QStringLiteral("errors"), m_errors);
    m_result.insert(QStringLiteral("firstErrors"), QJsonArray::fromStringList(m_firstErrors));
    // Compact JSON has no line breaks, which the parent needs, as it splits the output into lines.
    std::fprintf(stdout, "result %s\n", QJsonDocument(m_result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
