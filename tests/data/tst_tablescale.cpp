#include "AttendanceTable.h"
#include "BackgroundCount.h"
#include "DatabaseConfig.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using namespace AttendanceTable;

namespace {

// Counts the warnings that match, passing every message on to the test's own handler
// (which still checks the ignored ones).
class WarningCounter
{
public:
    explicit WarningCounter(QRegularExpression pattern)
    {
        s_pattern = std::move(pattern);
        s_count = 0;
        s_previous = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && s_pattern.match(message).hasMatch())
            ++s_count;
        s_previous(type, context, message);
    }

    static inline QRegularExpression s_pattern;
    static inline std::atomic<int> s_count{0};
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// Large tables are reached by position without reading them whole; the row count is
// estimated from the key range at first and counted on request.
class TableScaleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void positionsMapToRows_data()
    {
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("gapFrom"); // keys gapFrom .. gapFrom+99 deleted, 0: none
        QTest::newRow("small, counted at once") << qint64(500) << qint64(0);
        QTest::newRow("large, estimated") << qint64(60'000) << qint64(0);
        QTest::newRow("large with a gap") << qint64(60'000) << qint64(100);
    }
    void positionsMapToRows()
    {
        QFETCH(qint64, rows);
        QFETCH(qint64, gapFrom);
        TestDatabase db;
        db.fillRows(rows);
        if (gapFrom)
            db.exec("DELETE FROM kq WHERE " + db.keyColumn() + " BETWEEN ? AND ?", {gapFrom, gapFrom + 99});
        const qint64 stored = rows - (gapFrom ? 100 : 0);
        const auto nameAt = [&](qint64 pos) {
            const qint64 rowid = gapFrom && pos >= gapFrom - 1 ? pos + 101 : pos + 1;
            return QVariant(QStringLiteral("学生%1").arg(rowid));
        };

        auto table = openAttendanceTable();
        QCOMPARE(table->fieldValue(name), nameAt(0));
        table->last(); // reached from the end, whatever the count
        QCOMPARE(table->fieldValue(name), QVariant(QStringLiteral("学生%1").arg(rows)));

        table->countExactly();
        QVERIFY(table->isCountExact());
        QCOMPARE(table->rowCount(), stored);
        QCOMPARE(table->currentPosition(), stored - 1);
        QCOMPARE(table->fieldValue(name), QVariant(QStringLiteral("学生%1").arg(rows)));

        for (qint64 pos : {qint64(0), gapFrom, stored / 2, stored / 2 + 1, stored - 2, qint64(1), stored - 1})
            QCOMPARE(table->value(pos, 0), nameAt(pos));
        // A walk through every row in order meets each once.
        for (qint64 pos = 0; pos < stored; pos += 997)
            QCOMPARE(table->value(pos, 0), nameAt(pos));

        table->insertWithValues({{name, "最后"}});
        QCOMPARE(table->rowCount(), stored + 1);
        QCOMPARE(table->value(stored, 0), QVariant("最后"));
        QCOMPARE(table->value(stored - 1, 0), QVariant(QStringLiteral("学生%1").arg(rows)));
    }

    // While the count is an estimate above the stored rows, the end shows the last rows
    // at once, each once, at the estimated positions, and the last record is the last
    // position's; the exact count moves them to theirs and the views start again.
    void estimatedEndShowsTheLastRows()
    {
        TestDatabase db;
        db.fillRows(60'000);
        db.exec("DELETE FROM kq WHERE " + db.keyColumn() + " BETWEEN 100 AND 199");
        auto table = openAttendanceTable();
        QVERIFY(!table->isCountExact());
        QCOMPARE(table->rowCount(), 60'000);
        QSignalSpy reset(table.get(), &Table::rowsReset);

        QCOMPARE(table->value(59'999, 0), QVariant("学生60000"));
        QCOMPARE(table->value(59'950, 0), QVariant("学生59951"));
        QSet<QString> seen;
        for (qint64 pos = 59'999; pos >= 59'600; --pos) {
            const QString name = table->value(pos, 0).toString();
            QVERIFY2(!name.isEmpty() && !seen.contains(name), qPrintable(QString::number(pos)));
            seen.insert(name);
        }
        table->last();
        QVERIFY(!table->isCountExact());
        QCOMPARE(table->currentPosition(), 59'999);
        QCOMPARE(table->fieldValue(QStringLiteral("姓名")), QVariant("学生60000"));

        table->startCount();
        QTRY_VERIFY(table->isCountExact());
        QCOMPARE(table->rowCount(), 59'900);
        QTRY_COMPARE(reset.size(), 1);
        QCOMPARE(table->value(59'899, 0), QVariant("学生60000"));
        QCOMPARE(table->value(59'898, 0), QVariant("学生59999"));
        QCOMPARE(table->currentPosition(), 59'899);
        QCOMPARE(table->fieldValue(QStringLiteral("姓名")), QVariant("学生60000"));
    }

    // The count runs on a connection of its own: a view is told once when it differs, and
    // rows from the end are read meanwhile rather than holding the caller.
    void countingInTheBackground()
    {
        TestDatabase db;
        db.fillRows(60'000);
        db.exec("DELETE FROM kq WHERE " + db.keyColumn() + " BETWEEN 30000 AND 30999");
        auto table = openAttendanceTable();
        QSignalSpy reset(table.get(), &Table::rowsReset);
        QSignalSpy finished(table.get(), &Table::countFinished);
        table->startCount();
        QVERIFY(table->isCounting());
        QCOMPARE(table->value(59'999, 0), QVariant("学生60000")); // placed from the estimated end
        QVERIFY(!table->isCountExact());
        QTRY_VERIFY(table->isCountExact());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(table->rowCount(), 59'000);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(table->value(58'999, 0), QVariant("学生60000"));
        QCOMPARE(table->currentPosition(), 0);
    }

    // A row this program writes while the count runs is not lost from it: the count is
    // made again.
    void writeDuringTheCount()
    {
        TestDatabase db;
        db.fillRows(60'000);
        auto table = openAttendanceTable();
        table->startCount();
        table->insertWithValues({{name, "新"}}); // before the answer can come in
        QTRY_VERIFY(table->isCountExact());
        QCOMPARE(table->rowCount(), 60'001);
        table->last();
        QCOMPARE(table->fieldValue(name), QVariant("新"));
    }

    // A count that fails is reported once and tried again until it succeeds.
    void failedCountIsTriedAgain()
    {
        TestDatabase db;
        db.fillRows(60'000);
        auto table = openAttendanceTable();
        QSignalSpy failed(table.get(), &Table::countFailed);
        db.exec(QStringLiteral("ALTER TABLE kq RENAME TO kq_away"));
        const QRegularExpression warning(QStringLiteral("Table1 could not count the rows, tried again .*"));
        QTest::ignoreMessage(QtWarningMsg, warning);
        QTest::ignoreMessage(QtWarningMsg, warning);
        const WarningCounter attempts(warning);
        table->startCount();
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY2(failed[0][0].toString().startsWith(QStringLiteral("Cannot read the table: ")), qPrintable(failed[0][0].toString()));
        QTRY_COMPARE_WITH_TIMEOUT(attempts.count(), 2, 10'000); // a second attempt fails too, unreported
        QVERIFY(!table->isCountExact());
        db.exec(QStringLiteral("ALTER TABLE kq_away RENAME TO kq"));
        QTRY_VERIFY_WITH_TIMEOUT(table->isCountExact(), 10'000);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(table->rowCount(), 60'000);
    }

    // Closing the window during a count of a huge table stops the count's statement
    // instead of waiting for it on the window's thread.
    void closingDuringACountStopsIt()
    {
        TestDatabase db;
        const auto connection = DatabaseConfig::open(databaseName);
        // A count that would run for minutes.
        const QString slow = TestDatabase::isPostgres()
            ? QStringLiteral("SELECT 1, 1 FROM pg_sleep(600)")
            : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000000000) "
                             "SELECT count(*), max(i) FROM n");
        QElapsedTimer clock;
        {
            BackgroundCount count;
            QSignalSpy counted(&count, &BackgroundCount::counted);
            count.start(*connection, slow, 1);
            QTest::qWait(500); // the statement runs
            QVERIFY(count.isRunning() && counted.isEmpty());
            clock.start();
        }
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TableScaleTest)
#include "tst_tablescale.moc"
