// Benchmarks of the data layer on SQLite tables of 0, 10,000 and 1,000,000 rows:
// opening, the first 50 rows, the last row, and one insert with its commit; the same
// beside a history of 1,000,000 entries, and a register with and without the history.
// `kaoqin-data-bench --memory` instead prints the memory a walk over every row costs,
// `--history-size` the size of 1,000,000 history entries; `--postgresql` runs on a
// throwaway PostgreSQL server (durable commits) instead of SQLite.
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "HistoryChain.h"
#include "HistoryRecorder.h"
#include "HistorySchema.h"
#include "Engine.h"
#include "Table.h"
#include "TestDatabase.h"
#include "ThrowawayPostgres.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

enum History : qint64 { None = 0, Installed = 1, MillionEntries = 2 };

constexpr qint64 millionEntries = 1'000'000;

// As kaoqin seals an import's entries: in the transaction that wrote them.
void sealInOneTransaction()
{
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    HistoryRecorder recorder(*connection, AttendanceTable::sqlTableName());
    recorder.begin(QStringLiteral("seal"));
    recorder.commit(QStringLiteral("Cannot seal the history"));
}

// A day's changes to rows registered in bulk, through the triggers, with a desk: each row
// registered, stamped twice and totalled, four entries a row; then sealed as kaoqin does.
void fillHistory(TestDatabase &db, qint64 entries)
{
    const qint64 rows = entries / 4;
    const bool postgres = TestDatabase::isPostgres();
    const QString insert = postgres ? QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") "
                                                     "SELECT '学生' || i, '会计', '王老师' FROM generate_series(1, %1) AS i")
                                    : QStringLiteral("WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq "
                                                     "WHERE i < %1) INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") "
                                                     "SELECT '学生' || i, '会计', '王老师' FROM seq");
    const QList<std::pair<QString, QString>> steps{
        {QStringLiteral("register"), insert.arg(rows)},
        {QStringLiteral("stamp"), QStringLiteral("UPDATE kq SET \"该次上课时间\" = '08:00:00'")},
        {QStringLiteral("stamp"), QStringLiteral("UPDATE kq SET \"该次下课时间\" = '09:30:00'")},
        {QStringLiteral("total"), QStringLiteral("UPDATE kq SET \"本次上课共用时间\" = '01:30:00', \"累计时间\" = '01:30:00'")},
    };
    for (const auto &[action, sql] : steps) {
        if (postgres) {
            // One round of statements, one transaction: the setting holds for the change.
            db.exec(QStringLiteral("SELECT set_config('kaoqin.desk', %1, true); %2")
                        .arg(Engine::quoteName(HistoryRecorder::deskText(action)), sql));
        } else {
            db.exec(QStringLiteral("DELETE FROM kq_history_desk"));
            db.exec(QStringLiteral("INSERT INTO kq_history_desk (host, os_user, action) VALUES ('desk-1', 'operator', ?)"), {action});
            db.exec(sql);
        }
    }
    if (!postgres) {
        db.exec(QStringLiteral("DELETE FROM kq_history_desk"));
        sealInOneTransaction();
    } else {
        // Three bulk updates leave three dead versions of every row, which a day's
        // stamps spread over hours never pile up: the table is compared as freshly filled.
        db.exec(QStringLiteral("VACUUM FULL ANALYZE kq"));
    }
}

void installHistory()
{
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    HistorySchema(*connection, AttendanceTable::sqlTableName(), AttendanceTable::fields()).install();
}

// Dropped before the server stops and the application goes.
std::map<std::pair<qint64, qint64>, std::unique_ptr<TestDatabase>> &databases()
{
    static std::map<std::pair<qint64, qint64>, std::unique_ptr<TestDatabase>> made;
    return made;
}

// history MillionEntries: the rows come with the history (a quarter of its entries).
TestDatabase &databaseWith(qint64 rows, qint64 history = None)
{
    auto &db = databases()[{rows, history}];
    if (!db) {
        db = std::make_unique<TestDatabase>();
        if (history == MillionEntries) {
            installHistory();
            fillHistory(*db, millionEntries);
        } else {
            db->fillRows(rows);
            if (history == Installed)
                installHistory();
        }
    }
    db->activate();
    return *db;
}

void BM_Open(benchmark::State &state)
{
    databaseWith(state.range(0), state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(openAttendanceTable());
}

void BM_First50Rows(benchmark::State &state)
{
    databaseWith(state.range(0), state.range(1));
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
    databaseWith(state.range(0), state.range(1));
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
    databaseWith(state.range(0), state.range(1));
    auto table = openAttendanceTable();
    for (auto _ : state)
        table->insertWithValues({{AttendanceTable::name, QStringLiteral("张三")},
                                 {AttendanceTable::major, QStringLiteral("会计")},
                                 {AttendanceTable::teacher, QStringLiteral("李老师")}});
}

// What the window does, on tables without a history and on one of 250,000 rows beside
// 1,000,000 history entries (rows/history: 0 none, 1 installed, 2 a million entries).
void windowSizes(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"rows", "history"});
    for (const qint64 rows : {0, 10'000, 1'000'000})
        benchmark->Args({rows, None});
    benchmark->Args({millionEntries / 4, None})->Args({millionEntries / 4, MillionEntries});
}

// A register as the window's button makes it, with and without the history.
void BM_Register(benchmark::State &state)
{
    databaseWith(state.range(0), state.range(1));
    auto table = openAttendanceTable();
    for (auto _ : state)
        AttendanceCommands::registerEntry(*table, QStringLiteral("张三"), QStringLiteral("会计"), QStringLiteral("李老师"));
}

BENCHMARK(BM_Open)->Apply(windowSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_First50Rows)->UseManualTime()->Iterations(1000)->Apply(windowSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastRow)->UseManualTime()->Iterations(1000)->Apply(windowSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertAndCommit)->Apply(windowSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Register)
    ->ArgNames({"rows", "history"})
    ->Args({10'000, None})
    ->Args({10'000, Installed})
    ->Args({millionEntries / 4, None})
    ->Args({millionEntries / 4, MillionEntries})
    ->Unit(benchmark::kMicrosecond);

// check's walk along the chain of 1,000,000 entries: every hash computed again.
void BM_VerifyHistory(benchmark::State &state)
{
    databaseWith(millionEntries / 4, MillionEntries);
    const auto connection = DatabaseConfig::open(AttendanceTable::databaseName);
    for (auto _ : state) {
        const HistoryChain::Verdict verdict = HistoryChain(*connection, AttendanceTable::sqlTableName()).verify();
        if (!verdict.problems.isEmpty() || verdict.entries != millionEntries)
            state.SkipWithError("the chain of the filled history is not whole");
    }
}

BENCHMARK(BM_VerifyHistory)->Iterations(3)->Unit(benchmark::kMillisecond);

// The database's size for the history of 1,000,000 entries, and per entry.
int measureHistorySize()
{
    TestDatabase &db = databaseWith(millionEntries / 4, Installed);
    const auto size = [&] {
        if (TestDatabase::isPostgres())
            return db.scalar(QStringLiteral("SELECT pg_total_relation_size('kq_history')")).toLongLong();
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return QFileInfo(db.databasePath()).size();
    };
    const qint64 before = size();
    const auto start = std::chrono::steady_clock::now();
    // Through the triggers: the rows are stamped and totalled again, four entries a row.
    db.exec(QStringLiteral("UPDATE kq SET \"该次上课时间\" = '08:00:00'"));
    db.exec(QStringLiteral("UPDATE kq SET \"该次下课时间\" = '09:30:00'"));
    db.exec(QStringLiteral("UPDATE kq SET \"本次上课共用时间\" = '01:30:00'"));
    db.exec(QStringLiteral("UPDATE kq SET \"累计时间\" = '01:30:00'"));
    if (!TestDatabase::isPostgres())
        sealInOneTransaction();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const qint64 entries = db.scalar(QStringLiteral("SELECT count(*) FROM kq_history")).toLongLong();
    const qint64 bytes = size() - before;
    std::printf("%s: %lld history entries (each one field before and after) take %lld bytes (%.1f MB), %.0f bytes an "
                "entry; written and sealed in %.1f s\n",
                TestDatabase::isPostgres() ? "PostgreSQL" : "SQLite", static_cast<long long>(entries),
                static_cast<long long>(bytes), bytes / 1e6, double(bytes) / double(entries), seconds);
    return 0;
}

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
        databaseWith(0, None);
        auto table = openAttendanceTable();
        emptyRss = statusKb("VmRSS:");
    }
    auto &big = databaseWith(1'000'000, None);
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
    std::unique_ptr<ThrowawayPostgres> server;
    if (argc > 1 && qstrcmp(argv[1], "--postgresql") == 0) {
        ThrowawayPostgres::Options options;
        options.durable = true;
        server = std::make_unique<ThrowawayPostgres>(options);
        server->start();
        qputenv("KAOQIN_TEST_DRIVER", "postgresql");
        qputenv("KAOQIN_TEST_PGHOST", QFile::encodeName(server->folder()));
        qputenv("KAOQIN_TEST_PGPORT", QByteArray::number(server->port()));
        std::copy(argv + 2, argv + argc, argv + 1);
        --argc;
    }
    int result = 0;
    if (argc > 1 && qstrcmp(argv[1], "--memory") == 0) {
        result = measureMemory();
    } else if (argc > 1 && qstrcmp(argv[1], "--history-size") == 0) {
        result = measureHistorySize();
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    databases().clear();
    return result;
}
