#include "CodeHash.h"
#include "UnlockCodes.h"

#include <benchmark/benchmark.h>

// One check of a four-byte entry against a code hashed with the limits set-code uses.
static void BM_CheckOneCode(benchmark::State &state)
{
    const QByteArray hash = CodeHash::create(QByteArrayLiteral("1234"));
    for (auto _ : state)
        benchmark::DoNotOptimize(CodeHash::verify(hash, QByteArrayLiteral("1235")));
}
BENCHMARK(BM_CheckOneCode)->Unit(benchmark::kMillisecond);

// The slowest entry the window sees: a wrong code checked against both configured codes.
static void BM_WrongEntryBothCodes(benchmark::State &state)
{
    const UnlockCodes codes(CodeHash::create(QByteArrayLiteral("1234")), CodeHash::create(QByteArrayLiteral("5678")));
    for (auto _ : state)
        benchmark::DoNotOptimize(codes.match(u"9999"));
}
BENCHMARK(BM_WrongEntryBothCodes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
