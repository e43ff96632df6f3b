/*
 * Reads the same SQLite rows through QueryRowReader and SqliteRowReader and requires equal
 * results. One test stores a single value of each kind and compares the converted value or the
 * error text; the other walks both readers in step over more rows than two batches hold. Both
 * readers are used alike: next() moves to a row, and values() then gives its fields in the order
 * of AttendanceTable::fields().
 */
#include "AttendanceStore.h"
#include "AttendanceTable.h"
#include "ErrorOf.h"
#include "QueryRowReader.h"
#include "Engine.h"
#include "SqliteRowReader.h"
#include "TestDatabase.h"

#include <QTest>

namespace {

// Returns an empty list when there is no row. An error while reading leaves as an exception, which
// the caller collects with errorOf().
QList<QVariant> firstRow(AttendanceRowReader &reader)
{
    if (!reader.next())
        return {};
    return reader.values();
}

} // namespace

// The two ways an export reads SQLite rows: through Qt's driver and the engine, and
// through SQLite's own interface. Both must read every stored value alike.
class RowReadersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A skip in initTestCase() skips all the tests of the class, so none of them needs to ask for
    // the engine again.
    void initTestCase()
    {
        if (TestDatabase::isPostgres())
            QSKIP("SQLite's own reader only");
    }

    // A non-empty error is a part of the message that both readers must give, and the expected
    // value is then not looked at.
    void sameValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("error");

        const QString name = AttendanceTable::name;
        const QString date = AttendanceTable::date;
        const QString time = AttendanceTable::classStart;
        QTest::newRow("Chinese text") << name << QVariant("欧阳娜娜") << QVariant("欧阳娜娜") << "";
        // Empty text must come back as text; an invalid QVariant is kept for fields that hold no
        // value.
        QTest::newRow("empty text") << name << QVariant("") << QVariant("") << "";
        QTest::newRow("a number in a text field") << name << QVariant(42) << QVariant("42") << "";
        QTest::newRow("date") << date << QVariant("2024-02-29") << QVariant(QDate(2024, 2, 29)) << "";
        QTest::newRow("full time") << time << QVariant("23:59:59.999") << QVariant(QTime(23, 59, 59, 999)) << "";
        QTest::newRow("hours and minutes") << time << QVariant("08:05") << QVariant(QTime(8, 5)) << "";
        QTest::newRow("tenths") << time << QVariant("08:05:09.5") << QVariant(QTime(8, 5, 9, 500)) << "";
        // 2023 is no leap year, so this text has the form of a date but is refused, while
        // 2024-02-29 above is read.
        QTest::newRow("no such day") << date << QVariant("2023-02-29") << QVariant()
                                     << "Row 1 of the table kq.db: the field '日期' holds '2023-02-29', which is not a date";
        QTest::newRow("a number in a time field") << time << QVariant(0.5) << QVariant()
                                                  << "the field '该次上课时间' holds '0.5', which is not a time";
        QTest::newRow("long text in a time field") << time << QVariant("08:00:00.000 and then some more") << QVariant()
                                                   << "holds '08:00:00.000 and then some more'";
    }
    void sameValues()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, value);
        QFETCH(QString, error);
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO kq (%1) VALUES (?)").arg(Engine::quoteIdentifier(field)), {stored});
        const FieldDefs &fields = AttendanceTable::fields();
        // The position of the field in the table definition is also its index in values().
        const qsizetype column = std::find_if(fields.begin(), fields.end(),
                                              [&](const FieldDef &f) { return f.name == field; })
                                 - fields.begin();

        AttendanceStore store;
        // Checked before the reader is built, because SqliteRowReader depends on Qt's driver using
        // the same SQLite library.
        QVERIFY2(SqliteRowReader::canRead(store.database()), "Qt's SQLite driver does not share the SQLite library");
        QueryRowReader query(store);
        SqliteRowReader sqlite(store);
        QList<QVariant> fromQuery;
        QList<QVariant> fromSqlite;
        // Any text contains an empty one, so this passes for a row that expects no error. If the
        // query reader fails there anyway, fromQuery stays empty and the comparison of values
        // below does not hold.
        QCOMPARE(errorOf([&] { fromQuery = firstRow(query); }).contains(error), true);
        const QString sqliteError = errorOf([&] { fromSqlite = firstRow(sqlite); });
        QVERIFY2(sqliteError.contains(error), qPrintable(sqliteError));
        // Catches an unexpected error of the SQLite reader, which contains("") above would let
        // through.
        QCOMPARE(sqliteError.isEmpty(), error.isEmpty());
        if (error.isEmpty()) {
            QCOMPARE(fromSqlite, fromQuery);
            QCOMPARE(fromSqlite.at(column), value);
            // Looks at a field the INSERT did not name, the second if the value went into the
            // first: it must be invalid, not empty text.
            QVERIFY(!fromSqlite.at(column == 0 ? 1 : 0).isValid());
        }
    }

    // The query reader goes by batches of keys: every row once, in key order, across
    // batch ends and gaps in the keys.
    void batchesReadEveryRowOnce()
    {
        TestDatabase db;
        // With a batch size of B, 2B + 5 rows are filled and two deleted, leaving 2B + 3: two full
        // batches and a short one. If the keys count from 1, the missing B and B + 2 make the
        // first batch end at key B + 1 and the second start at B + 3, so a gap lies right on the
        // batch end.
        const qint64 rows = 2 * QueryRowReader::batchRows + 3;
        db.fillRows(rows + 2);
        const QString key = db.keyColumn();
        for (const qint64 gone : {qint64(QueryRowReader::batchRows), qint64(QueryRowReader::batchRows) + 2})
            db.exec(QStringLiteral("DELETE FROM kq WHERE %1 = ?").arg(key), {gone});
        const QVariantList stored = db.column(AttendanceTable::name);

        AttendanceStore store;
        AttendanceStore sqliteStore;
        QueryRowReader query(store);
        SqliteRowReader sqlite(sqliteStore);
        QVariantList read;
        // The readers advance together, so the first row that is skipped, repeated or out of order
        // fails at once.
        while (query.next()) {
            QVERIFY(sqlite.next());
            QCOMPARE(query.values(), sqlite.values());
            read << query.values().first();
        }
        // The SQLite reader must run out at the same point, and rowNumber() must equal the number
        // of rows read, whatever gaps the keys have.
        QVERIFY(!sqlite.next());
        QCOMPARE(query.rowNumber(), rows);
        QCOMPARE(read, stored);
    }
};

QTEST_GUILESS_MAIN(RowReadersTest)
#include "tst_rowreaders.moc"
