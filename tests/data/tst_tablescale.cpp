#include "AttendanceTable.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace AttendanceTable;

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

    // While the count is an estimate above the stored rows, a view that looks at the
    // end must not meet the last rows a second time there: the count is finished first,
    // and the views start again with the exact one.
    void estimatedEndShowsNoRowTwice()
    {
        TestDatabase db;
        db.fillRows(60'000);
        db.exec("DELETE FROM kq WHERE " + db.keyColumn() + " BETWEEN 100 AND 199");
        auto table = openAttendanceTable();
        QVERIFY(!table->isCountExact());
        QCOMPARE(table->rowCount(), 60'000);
        QSignalSpy reset(table.get(), &Table::rowsReset);

        QCOMPARE(table->value(59'999, 0), QVariant());
        QVERIFY(table->isCountExact());
        QCOMPARE(table->rowCount(), 59'900);
        QTRY_COMPARE(reset.size(), 1);
        QCOMPARE(table->value(59'899, 0), QVariant("学生60000"));
        QCOMPARE(table->value(59'898, 0), QVariant("学生59999"));
        QCOMPARE(table->currentPosition(), 0);
    }

    // Counting in steps reaches the exact count, and a view is told once when it differs.
    void countingInSteps()
    {
        TestDatabase db;
        db.fillRows(60'000);
        db.exec("DELETE FROM kq WHERE " + db.keyColumn() + " BETWEEN 30000 AND 30999");
        auto table = openAttendanceTable();
        QSignalSpy reset(table.get(), &Table::rowsReset);
        int steps = 0;
        while (!table->countSome())
            QVERIFY(++steps < 10'000);
        QCOMPARE(table->rowCount(), 59'000);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(table->value(58'999, 0), QVariant("学生60000"));
    }
};

QTEST_GUILESS_MAIN(TableScaleTest)
#include "tst_tablescale.moc"
