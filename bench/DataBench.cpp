// Benchmarks of the data layer on SQLite tables of 0, 10,000 and 1,000,000 rows:
// opening, the first 50 rows, the last row, and one insert with its commit.
// `kaoqin-data-bench --memory` instead prints the memory a walk over every row costs.
#include "AttendanceTable.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

TestDatabase &databaseWith(qint64 rows)
{
    static std::map<qint64, std::unique_ptr<TestDatabase>> databases;
    auto &db = databases[rows];
    if (!db) {
        db = std::make_unique<TestDatabase>();
        db->fillRows(rows);
    }
    db->activate();
    return *db;
}

void BM_Open(benchmark::State &state)
{
    databaseWith(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(openAttendanceTable());
}

void BM_First50Rows(benchmark::State &state)
{
    databaseWith(state.range(0));
    for (auto _ : state) {
        auto table = openAttendanceTable();
        const auto start = std::chrono::steady_clock::now();
        for (qint64 pos = 0; pos < std::min<qint64>(50, table->rowCount()); ++pos)
            for (int field = 0; field < table->fields().size(); ++field)
                benchmark::DoNotOptimize(table->value(pos, field));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_LastRow(benchmark::State &state)
{
    databaseWith(state.range(0));
    for (auto _ : state) {
        auto table = openAttendanceTable();
        const auto start = std::chrono::steady_clock::now();
        table->last();
        benchmark::DoNotOptimize(table->fieldValue(AttendanceTable::name));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_InsertAndCommit(benchmark::State &state)
{
    databaseWith(state.range(0));
    auto table = openAttendanceTable();
    for (auto _ : state)
        table->insertWithValues({{AttendanceTable::name, QStringLiteral("张三")},
                                 {AttendanceTable::major, QStringLiteral("会计")},
                                 {AttendanceTable::teacher, QStringLiteral("李老师")}});
}

BENCHMARK(BM_Open)->Arg(0)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_First50Rows)->UseManualTime()->Iterations(1000)->Arg(0)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastRow)->UseManualTime()->Iterations(1000)->Arg(0)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertAndCommit)->Arg(0)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Resident memory after walking every row of a table, against an empty table's.
int measureMemory()
{
    qint64 emptyRss = 0;
    {
        databaseWith(0);
        auto table = openAttendanceTable();
        emptyRss = statusKb("VmRSS:");
    }
    auto &big = databaseWith(1'000'000);
    Q_UNUSED(big)
    auto table = openAttendanceTable();
    table->countExactly();
    const qint64 afterOpen = statusKb("VmRSS:");
    for (qint64 pos = 0; pos < table->rowCount(); ++pos)
        for (int field = 0; field < table->fields().size(); ++field)
            benchmark::DoNotOptimize(table->value(pos, field));
    const qint64 afterWalk = statusKb("VmRSS:");
    std::printf("rows %lld\nRSS empty table %lld kB\nRSS 1M rows opened %lld kB\nRSS after walking every row %lld kB"
                "\ngrowth over the empty table %lld kB\n",
                static_cast<long long>(table->rowCount()), static_cast<long long>(emptyRss),
                static_cast<long long>(afterOpen), static_cast<long long>(afterWalk),
                static_cast<long long>(afterWalk - emptyRss));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--memory") == 0)
        return measureMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
