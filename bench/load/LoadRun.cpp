/*
 * Drives the load test from the parent process and judges its outcome. It writes the database
 * configuration, creates the table with its shared rows, and starts the given program once per
 * desk. The desks talk over their pipes: each prints a line and waits for "go", which holds them
 * together at two points, and at the end prints a JSON result. The figures are computed from those
 * results, and the stored rows are then compared with what LoadPlan says the acknowledged steps
 * must have left.
 */
#include "LoadRun.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "KaoqinError.h"
#include "Engine.h"
#include "Table.h"
#include "TimeOfDay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace AttendanceTable;

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QTime plus(QTime time, qint64 ms)
{
    return TimeOfDay::fromMilliseconds(TimeOfDay::toMilliseconds(time) + ms);
}

} // namespace

LoadRun::LoadRun(LoadPlan plan, QString driver, QString aliasGroup)
    : m_plan(plan)
    , m_driver(std::move(driver))
    , m_aliasGroup(std::move(aliasGroup))
{
}

// The order matters: the configuration must be in place before the table is made, and the shared
// rows must exist before a desk starts. The figures are printed before the check, so they can be
// read even when it fails.
bool LoadRun::run(const QString &program)
{
    // Truncate replaces whatever databases.ini held, so the configuration folder must be one set
    // aside for the test.
    QFile ini(DatabaseConfig::databasesIniPath());
    QDir().mkpath(DatabaseConfig::configDirectory());
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DatabaseError(QStringLiteral("Cannot write %1").arg(ini.fileName()));
    ini.write(m_aliasGroup.toUtf8());
    // Closed here so that the whole group is on disk before this process and the desks open the
    // database.
    ini.close();

    prepareTable();
    double seconds = 0;
    const QList<QJsonObject> results = runDesks(program, &seconds);
    report(results, seconds);
    return verify(results);
}

void LoadRun::prepareTable() const
{
    auto connection = DatabaseConfig::open(databaseName);
    QSqlQuery create(connection->database());
    if (!create.exec(connection->engine().createTableSql(QStringLiteral("kq"), fields())))
        throw DatabaseError(create.lastError().text());
    // Releases the statement before the table works on the same connection.
    create.finish();
    Table table(dataSetName, fields(), databaseName, tableName);
    table.open(connection);
    // Inserted while the table is still empty, because the desks reach the shared rows by
    // position, from 0 up, and not by name.
    for (int i = 0; i < m_plan.sharedRows; ++i) {
        table.insertWithValues({{name, LoadPlan::sharedName(i)}});
        table.edit();
        table.setFieldValue(classStart, LoadPlan::sharedStart());
        table.setFieldValue(classEnd, LoadPlan::sharedEnd());
        // Starting from zero makes the expected total simply the number of acknowledged totals
        // times the shared length.
        table.setFieldValue(accumulated, QTime(0, 0));
        table.post();
    }
}

QList<QJsonObject> LoadRun::runDesks(const QString &program, double *seconds) const
{
    std::vector<std::unique_ptr<QProcess>> desks;
    // Desks count from 1. They are all started before any is waited for, so they open the table
    // side by side.
    for (int desk = 1; desk <= m_plan.desks; ++desk) {
        auto process = std::make_unique<QProcess>();
        // Only the error channel goes to the console; standard output stays in the pipe, where the
        // signals and the result are read.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, {QStringLiteral("--desk"), QString::number(desk), QStringLiteral("--rows"),
                                 QString::number(m_plan.rows), QStringLiteral("--shared"),
                                 QString::number(m_plan.sharedRows), QStringLiteral("--shared-totals"),
                                 QString::number(m_plan.sharedTotals), QStringLiteral("--deadline"),
                                 QString::number(m_plan.deadlineSeconds)});
        desks.push_back(std::move(process));
    }
    // The clock starts once every desk has opened its table, so starting the processes is not
    // measured. The wait for the second signal falls inside it, because the desks work on their
    // own rows until then.
    releaseTogether(desks, "ready");
    QElapsedTimer clock;
    clock.start();
    releaseTogether(desks, "shared");
    QList<QJsonObject> results;
    for (auto &desk : desks) {
        // A desk looks at its deadline only between rows or totals, so it gets 60 s more to end:
        // 360 s for a deadline of 300. One that is killed leaves no result line, and verify() then
        // finds too few desks.
        if (!desk->waitForFinished((m_plan.deadlineSeconds + 60) * 1000)) {
            desk->kill();
            desk->waitForFinished();
        }
        for (const QByteArray &line : desk->readAllStandardOutput().split('\n')) {
            // The prefix "result " is 7 characters long; what follows it is the JSON object.
            if (line.startsWith("result "))
                results << QJsonDocument::fromJson(line.mid(7)).object();
        }
    }
    *seconds = double(clock.nsecsElapsed()) / 1e9;
    return results;
}

void LoadRun::releaseTogether(const std::vector<std::unique_ptr<QProcess>> &desks, const QByteArray &line) const
{
    // Every desk must have reported before the first "go" is written, hence two loops. The inner
    // wait also ends on a timeout or when the desk exits; the line read is then empty or a
    // different one and the run stops. A desk that could not open its table is quoted here with
    // its "error" line.
    for (auto &desk : desks) {
        while (!desk->canReadLine() && desk->waitForReadyRead(m_plan.deadlineSeconds * 1000)) {
        }
        const QByteArray got = desk->readLine().trimmed();
        if (got != line)
            throw DatabaseError(QStringLiteral("A desk said '%1' instead of '%2'")
                                    .arg(QString::fromUtf8(got), QString::fromLatin1(line)));
    }
    // Written out at once: without an event loop QProcess sends only while waited on.
    for (auto &desk : desks) {
        desk->write("go\n");
        desk->waitForBytesWritten(10'000);
    }
}

// Trusts the desks only for what was acknowledged, and takes the values from the database over a
// connection opened after the desks are done.
bool LoadRun::verify(const QList<QJsonObject> &results) const
{
    bool ok = results.size() == m_plan.desks;
    if (!ok)
        say(QStringLiteral("  FAULT: %1 of %2 desks reported").arg(results.size()).arg(m_plan.desks));

    auto connection = DatabaseConfig::open(databaseName);
    QSqlQuery query(connection->database());
    query.setForwardOnly(true);
    const QString select = QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM kq")
                               .arg(Engine::quoteIdentifier(name), Engine::quoteIdentifier(classStart),
                                    Engine::quoteIdentifier(classEnd), Engine::quoteIdentifier(classLength),
                                    Engine::quoteIdentifier(accumulated), Engine::quoteIdentifier(major));
    if (!query.exec(select))
        throw DatabaseError(query.lastError().text());
    QHash<QString, QList<QVariant>> stored;
    // Counted separately because the hash keeps one entry per name, so a doubled row would go
    // unseen in it.
    QHash<QString, int> copies;
    // Turns the engine's stored form into a QTime. A value that cannot be converted becomes an
    // invalid time, which equals none of the expected ones and so counts as wrong.
    const auto asTime = [&](const QVariant &value) {
        return connection->engine().fromStorage(FieldKind::Time, value).value_or(QVariant()).toTime();
    };
    while (query.next()) {
        const QString rowName = query.value(0).toString();
        ++copies[rowName];
        // The name is the key, so the list starts one column later: 0 start, 1 end, 2 length, 3
        // accumulated, 4 major.
        stored.insert(rowName, {asTime(query.value(1)), asTime(query.value(2)), asTime(query.value(3)),
                                asTime(query.value(4)), query.value(5)});
    }

    int missing = 0;
    int wrong = 0;
    QList<int> sharedAcks(m_plan.sharedRows, 0);
    for (const QJsonObject &result : results) {
        const int desk = result.value(QStringLiteral("desk")).toInt();
        const QJsonArray stages = result.value(QStringLiteral("stages")).toArray();
        for (int i = 0; i < stages.size(); ++i) {
            const int row = i + 1;
            const int stage = stages.at(i).toInt();
            const QString rowName = LoadPlan::rowName(desk, row);
            // Nothing was acknowledged for this row, so it may be in the table or not.
            if (stage == 0)
                continue;
            if (!stored.contains(rowName) || copies.value(rowName) != 1) {
                ++missing;
                continue;
            }
            const auto &values = stored.value(rowName);
            const qint64 length = LoadPlan::classStart(row).msecsTo(LoadPlan::classEnd(row));
            // Length and total are compared only when the total was acknowledged. Row 5 lasts
            // 5,400,005 ms and had 35,005 ms before, so it must hold 01:30:00.005 and
            // 01:30:35.010. The major is compared from stage 1 on, since it is written by the
            // insert.
            const bool right = stage < 3
                || (values[2].toTime() == TimeOfDay::fromMilliseconds(length)
                    && values[3].toTime() == plus(LoadPlan::accumulatedBefore(row), length));
            if (!right || values[4].toString() != QStringLiteral("会计"))
                ++wrong;
        }
        const QJsonArray acks = result.value(QStringLiteral("sharedAcks")).toArray();
        for (int i = 0; i < acks.size() && i < sharedAcks.size(); ++i)
            sharedAcks[i] += acks.at(i).toInt();
    }
    for (int i = 0; i < m_plan.sharedRows; ++i) {
        // A total lost to another desk's write shows as a smaller sum. With 4 desks making 100
        // totals each on 5 rows, all acknowledged, each row has 80, and 80 * 61,123 ms is
        // 01:21:29.840.
        const QTime expected = plus(QTime(0, 0), sharedAcks[i] * LoadPlan::sharedLengthMs());
        const auto &values = stored.value(LoadPlan::sharedName(i));
        // A shared row that is not in the table gives an empty list, which counts as wrong and is
        // printed as "nothing".
        if (values.size() < 4 || values[3].toTime() != expected) {
            ++wrong;
            say(QStringLiteral("  FAULT: shared row %1 holds %2 after %3 acknowledged totals, expected %4")
                    .arg(i)
                    .arg(values.size() < 4 ? QStringLiteral("nothing") : values[3].toTime().toString(Qt::ISODateWithMs))
                    .arg(sharedAcks[i])
                    .arg(expected.toString(Qt::ISODateWithMs)));
        }
    }
    say(QStringLiteral("  check: %1 acknowledged rows missing or doubled, %2 totals wrong").arg(missing).arg(wrong));
    return ok && missing == 0 && wrong == 0;
}

void LoadRun::report(const QList<QJsonObject> &results, double seconds) const
{
    QList<double> latencies;
    int rows = 0;
    int totalled = 0;
    int sharedTotals = 0;
    int refusals = 0;
    int errors = 0;
    double ownSeconds = 0;
    QStringList firstErrors;
    for (const QJsonObject &result : results) {
        // The desks work at the same time, so the slowest one's time stands for all: 4,000 rows
        // totalled with a slowest desk of 20 s make 200 rows/s.
        ownSeconds = std::max(ownSeconds, result.value(QStringLiteral("ownSeconds")).toDouble());
        for (const auto &latency : result.value(QStringLiteral("registerMicroseconds")).toArray())
            latencies << latency.toDouble();
        for (const auto &stage : result.value(QStringLiteral("stages")).toArray()) {
            // Each comparison adds 1 when true: any stage above 0 is a registered row, and only
            // stage 3 is a totalled one.
            rows += stage.toInt() > 0;
            totalled += stage.toInt() == 3;
        }
        for (const auto &acks : result.value(QStringLiteral("sharedAcks")).toArray())
            sharedTotals += acks.toInt();
        refusals += result.value(QStringLiteral("refusals")).toInt();
        errors += result.value(QStringLiteral("errors")).toInt();
        for (const auto &error : result.value(QStringLiteral("firstErrors")).toArray())
            firstErrors << error.toString();
    }
    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted list. The index is rounded down and held to the last one: of 4,000
    // latencies p50 is index 2000. The values are microseconds, hence the division by 1000 where
    // they are printed.
    const auto percentile = [&](double p) {
        return latencies.isEmpty() ? 0.0 : latencies.at(std::min<qsizetype>(latencies.size() - 1, qsizetype(p * latencies.size())));
    };
    say(QStringLiteral("%1: %2 desks, %3 rows registered, %4 totalled in %5 s: %6 rows/s (register, stamp, total); "
                       "%7 s in all")
            .arg(m_driver)
            .arg(results.size())
            .arg(rows)
            .arg(totalled)
            .arg(ownSeconds, 0, 'f', 2)
            .arg(ownSeconds > 0 ? totalled / ownSeconds : 0.0, 0, 'f', 1)
            .arg(seconds, 0, 'f', 2));
    say(QStringLiteral("  register latency: p50 %1 ms, p99 %2 ms, max %3 ms")
            .arg(percentile(0.50) / 1000, 0, 'f', 2)
            .arg(percentile(0.99) / 1000, 0, 'f', 2)
            .arg(latencies.isEmpty() ? 0.0 : latencies.last() / 1000, 0, 'f', 2));
    say(QStringLiteral("  shared rows: %1 totals acknowledged, %2 posts refused as changed by another desk, %3 other errors")
            .arg(sharedTotals)
            .arg(refusals)
            .arg(errors));
    for (const QString &error : std::as_const(firstErrors))
        say(QStringLiteral("  error: %1").arg(error));
}
