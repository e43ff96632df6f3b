#include "AttendanceTable.h"
#include "ChangeWatch.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "EditBuffer.h"
#include "OtherDesks.h"
#include "RowCounter.h"
#include "RowWindow.h"
#include "StoredTable.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QString name = QStringLiteral("姓名");

// The stored table kq of the test's database, read by its name column only.
struct Stored
{
    Stored()
        : connection(DatabaseConfig::open(QStringLiteral("kq")))
        , table(*connection, QStringLiteral("kq"), {name})
    {
    }
    std::shared_ptr<Connection> connection;
    StoredTable table;
};

// rows names "学生1".."学生<rows>" under keys 1..rows, and, with a gap, one more row
// named "末" under key lastKey: a key range far wider than the rows, so that the count
// opens as an estimate.
void fillWithGap(const TestDatabase &db, qint64 rows, qint64 lastKey)
{
    db.fillRows(rows);
    db.exec(QStringLiteral("INSERT INTO kq (rowid, \"姓名\") VALUES (?, '末')"), {lastKey});
}

// A change of the rows in words: "changed 1 改", "removed 4", "appended 2 up to 102".
QStringList words(const std::optional<RowChanges> &changes)
{
    if (!changes)
        return {QStringLiteral("everything")};
    QStringList result;
    for (const RowChange &change : *changes) {
        switch (change.kind) {
        case RowChange::Kind::Updated:
            result << QStringLiteral("changed %1 %2").arg(change.position).arg(change.row->values.value(0).toString());
            break;
        case RowChange::Kind::Removed:
            result << QStringLiteral("removed %1").arg(change.position);
            break;
        case RowChange::Kind::Appended:
            result << QStringLiteral("appended %1 up to %2").arg(change.rows).arg(change.maxKey);
            break;
        default:
            result << QStringLiteral("other");
        }
    }
    return result;
}

QStringList names(const QList<StoredRow> &rows)
{
    QStringList result;
    for (const StoredRow &row : rows)
        result << row.values.value(0).toString();
    return result;
}

} // namespace

// The parts a Table is made of, each alone over a small real SQLite table: the counter,
// the row window's reads from the end, the edit buffer, and the notices of other desks.
class TablePartsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settleTakesOnlyAFreshCount_data()
    {
        QTest::addColumn<QString>("before");   // what happened between the count's start and its end
        QTest::addColumn<qint64>("counted");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<qint64>("count");

        // The estimate is the key range: 1 .. 100000.
        QTest::newRow("fresh count") << "" << qint64(31) << true << true << qint64(31);
        QTest::newRow("fresh count equal to the estimate") << "" << qint64(100'000) << false << true << qint64(100'000);
        QTest::newRow("own insert came between") << "insert" << qint64(31) << false << false << qint64(100'001);
        QTest::newRow("own delete came between") << "remove" << qint64(31) << false << false << qint64(99'999);
        QTest::newRow("counted exactly meanwhile") << "count" << qint64(5) << false << true << qint64(31);
    }

    void settleTakesOnlyAFreshCount()
    {
        QFETCH(QString, before);
        QFETCH(qint64, counted);
        QFETCH(bool, changed);
        QFETCH(bool, exact);
        QFETCH(qint64, count);

        TestDatabase db;
        fillWithGap(db, 30, 100'000);
        Stored stored;
        RowCounter counter(stored.table);
        counter.open(stored.table.head(10), 10);
        QVERIFY(!counter.isExact());
        QCOMPARE(counter.count(), 100'000);

        const quint64 started = counter.generation();
        if (before == u"insert")
            counter.inserted(StoredTable::Inserted{100'001, 0, 0, 100'001, {}});
        else if (before == u"remove")
            counter.removed();
        else if (before == u"count")
            QVERIFY(counter.countExactly());

        QCOMPARE(counter.settle(StoredTable::Count{counted, 100'000}, started), changed);
        QCOMPARE(counter.isExact(), exact);
        QCOMPARE(counter.count(), count);
    }

    // Rows near the end are read by offset from the end at once, under an estimated count
    // too: the last row is at the last position, and the rows before it come with its page.
    void rowWindowReadsFromTheEnd_data()
    {
        QTest::addColumn<bool>("countFirst");
        QTest::addColumn<qint64>("lastPosition");

        QTest::newRow("exact count") << true << qint64(200);
        QTest::newRow("estimated count") << false << qint64(999'999);
    }

    void rowWindowReadsFromTheEnd()
    {
        QFETCH(bool, countFirst);
        QFETCH(qint64, lastPosition);

        TestDatabase db;
        fillWithGap(db, 200, 1'000'000);
        Stored stored;
        RowWindow rows(stored.table, 16, 4);
        rows.open();
        QVERIFY(!rows.isCountExact());
        if (countFirst)
            QVERIFY(rows.countExactly());
        QCOMPARE(rows.count() - 1, lastPosition);
        const auto last = rows.row(lastPosition);
        QVERIFY(last);
        QCOMPARE(last->values.value(0).toString(), QStringLiteral("末"));
        QCOMPARE(last->key, 1'000'000);
        QCOMPARE(rows.isCountExact(), countFirst);
        QVERIFY(!rows.takeCountChange());
        // Its page came from the end: the rows before it are there without another read.
        db.exec(QStringLiteral("DELETE FROM kq"));
        QCOMPARE(rows.row(lastPosition - 1)->values.value(0).toString(), QStringLiteral("学生200"));
        QCOMPARE(rows.cachedPosition(1'000'000), lastPosition);
    }

    // Under an estimate above the rows, pages placed from the start and from the end would
    // overlap: the pages held are placed from one end only, and the count moves the end's.
    void rowWindowPlacesFromOneEndUnderAnEstimate()
    {
        TestDatabase db;
        fillWithGap(db, 200, 1'000'000);
        Stored stored;
        RowWindow rows(stored.table, 16, 4);
        rows.open(); // holds the first page
        QCOMPARE(rows.cachedPosition(1), 0);
        QCOMPARE(rows.row(999'999)->key, 1'000'000);
        QCOMPARE(rows.cachedPosition(1), std::nullopt);
        QCOMPARE(rows.row(999'998)->key, 200);
        QCOMPARE(rows.row(0)->key, 1);
        QCOMPARE(rows.cachedPosition(1'000'000), std::nullopt);

        QVERIFY(rows.row(999'999));
        rows.settleCount(stored.table.countAll(), rows.countGeneration());
        QVERIFY(rows.takeCountChange());
        QCOMPARE(rows.count(), 201);
        QCOMPARE(rows.cachedPosition(1'000'000), std::nullopt);
        QCOMPARE(rows.row(200)->key, 1'000'000);
    }

    // A record's position is counted from the nearer end of the keys; a key not there
    // gives the position it would take.
    void rowWindowFindsPositionsOfKeys_data()
    {
        QTest::addColumn<qint64>("key");
        QTest::addColumn<qint64>("position");

        QTest::newRow("first") << qint64(1) << qint64(0);
        QTest::newRow("near the start") << qint64(10) << qint64(9);
        QTest::newRow("near the end") << qint64(190) << qint64(188);
        QTest::newRow("removed, near the end") << qint64(195) << qint64(193);
        QTest::newRow("last") << qint64(200) << qint64(197);
    }

    void rowWindowFindsPositionsOfKeys()
    {
        QFETCH(qint64, key);
        QFETCH(qint64, position);

        TestDatabase db;
        db.fillRows(200);
        db.exec(QStringLiteral("DELETE FROM kq WHERE rowid IN (50, 195)"));
        Stored stored;
        RowWindow rows(stored.table, 16, 4);
        rows.open();
        rows.countExactly();
        QCOMPARE(rows.count(), 198);
        QCOMPARE(rows.positionOfKey(key), position);
        QCOMPARE(stored.table.positionOfKey(key), position);
    }

    // Another desk appends rows the window has not been told of yet: a page read from the
    // end still holds the rows at the positions counted, not the newest rows.
    void rowWindowReadsFromTheEndItCounted()
    {
        TestDatabase db;
        db.fillRows(200);
        Stored stored;
        RowWindow rows(stored.table, 16, 4);
        rows.open();
        QVERIFY(rows.isCountExact());
        for (int n = 1; n <= 5; ++n)
            db.exec(QStringLiteral("INSERT INTO kq (\"姓名\") VALUES (?)"), {QStringLiteral("新%1").arg(n)});
        const auto last = rows.row(199);
        QVERIFY(last);
        QCOMPARE(last->key, 200);
        QCOMPARE(last->values.value(0).toString(), QStringLiteral("学生200"));
        QCOMPARE(rows.row(192)->values.value(0).toString(), QStringLiteral("学生193"));
    }

    void rowWindowReadsTheEndOfTheStoredTable()
    {
        TestDatabase db;
        db.fillRows(50);
        Stored stored;
        QCOMPARE(names(stored.table.rowsFromEnd(0, 3)), QStringList({"学生48", "学生49", "学生50"}));
        QCOMPARE(names(stored.table.rowsFromEnd(48, 5)), QStringList({"学生1", "学生2"}));
        QVERIFY(stored.table.rowsFromEnd(50, 5).isEmpty());
    }

    void noticePayloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("anything");
        QTest::addColumn<QList<qint64>>("inserted");
        QTest::addColumn<QList<qint64>>("updated");
        QTest::addColumn<QList<qint64>>("deleted");

        const QList<qint64> none;
        QTest::newRow("inserted") << "I 1,2" << false << QList<qint64>{1, 2} << none << none;
        QTest::newRow("updated") << "U 7" << false << none << QList<qint64>{7} << none;
        QTest::newRow("deleted, large key") << "D 9000000000" << false << none << none << QList<qint64>{9'000'000'000};
        QTest::newRow("no keys") << "I " << false << none << none << none;
        QTest::newRow("everything") << "*" << true << none << none << none;
        QTest::newRow("empty") << "" << true << none << none << none;
        QTest::newRow("unknown kind") << "X 1" << true << none << none << none;
        QTest::newRow("key that is no number") << "U 1,x" << true << none << none << none;
        QTest::newRow("lower case kind") << "i 1" << true << none << none << none;
    }

    void noticePayloads()
    {
        QFETCH(QString, payload);
        QFETCH(bool, anything);
        QFETCH(QList<qint64>, inserted);
        QFETCH(QList<qint64>, updated);
        QFETCH(QList<qint64>, deleted);

        const TableChanges changes = TableChanges::fromNotice(payload);
        QCOMPARE(changes.anything, anything);
        QCOMPARE(changes.inserted, inserted);
        QCOMPARE(changes.updated, updated);
        QCOMPARE(changes.deleted, deleted);
    }

    // Notices placed among the rows a window holds (100 rows, the first page of 64 held,
    // key 2 changed meanwhile): rows held are read again, deletes go from the last,
    // inserts after the last key are appended; whatever lands where no place is known
    // means reading everything again.
    void othersChangesArePlaced_data()
    {
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<QStringList>("placed");
        QTest::newRow("row held changed") << QStringList{"U 2"} << QStringList{"changed 1 改"};
        QTest::newRow("row not held changed") << QStringList{"U 2,80"} << QStringList{"changed 1 改"};
        QTest::newRow("rows held deleted") << QStringList{"D 3,5"} << QStringList{"removed 4", "removed 2"};
        QTest::newRow("row not held deleted") << QStringList{"D 80"} << QStringList{"everything"};
        QTest::newRow("rows after the last")
            << QStringList{"I 102,101"} << QStringList{"appended 1 up to 101", "appended 1 up to 102"};
        QTest::newRow("row held already (this desk's own)") << QStringList{"I 50"} << QStringList{};
        QTest::newRow("row among the others") << QStringList{"I 80"} << QStringList{"everything"};
        QTest::newRow("import after the last")
            << QStringList{"I+ 1000 101 1100"} << QStringList{"appended 1000 up to 1100"};
        QTest::newRow("import among the others") << QStringList{"I+ 10 90 99"} << QStringList{"everything"};
        QTest::newRow("unknown") << QStringList{"*"} << QStringList{"everything"};
        QTest::newRow("several")
            << QStringList{"I 101", "D 3", "U 2"} << QStringList{"changed 1 改", "removed 2", "appended 1 up to 101"};
    }

    void othersChangesArePlaced()
    {
        QFETCH(QStringList, notices);
        QFETCH(QStringList, placed);
        TestDatabase db;
        db.fillRows(100);
        Stored stored;
        RowWindow rows(stored.table);
        rows.open();
        QCOMPARE(rows.count(), 100);
        db.exec(QStringLiteral("UPDATE kq SET \"姓名\" = '改' WHERE rowid = 2"));
        TableChanges changes;
        for (const QString &notice : notices)
            changes.add(TableChanges::fromNotice(notice));
        QCOMPARE(words(OtherDesks::place(changes, rows, stored.table)), placed);
    }

    // The changes go one way, to the sink OtherDesks was given: from the event loop when
    // nothing holds them, at once when a command asks, never while held.
    void otherDesksHandChangesOn()
    {
        TestDatabase db;
        db.fillRows(3);
        Stored stored;
        RowWindow rows(stored.table);
        rows.open();
        QList<QStringList> shown;
        OtherDesks others(*stored.connection, QStringLiteral("kq"), rows, stored.table,
                          [&](const std::optional<RowChanges> &placed) { shown << words(placed); });
        const auto otherProgramWrites = [&](const QString &name) {
            db.exec(QStringLiteral("UPDATE kq SET \"姓名\" = ? WHERE rowid = 2"), {name});
        };

        others.hold();
        otherProgramWrites(QStringLiteral("改"));
        QVERIFY(!others.showNow());
        QTRY_VERIFY(others.hasChanges());
        QCoreApplication::processEvents();
        QVERIFY(shown.isEmpty());
        others.release();
        // SQLite says only that something changed: everything is read again.
        QTRY_COMPARE(shown, QList<QStringList>{{"everything"}});

        otherProgramWrites(QStringLiteral("又改"));
        QVERIFY(others.showNow());
        QCOMPARE(shown.size(), 2);
        QVERIFY(!others.hasChanges());
    }

    // The post is optimistic: it writes only where the store still holds what was read.
    void editBufferPosts_data()
    {
        QTest::addColumn<QString>("meanwhile"); // another program's statement before the post
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QString>("stored");    // the row's name afterwards
        QTest::addColumn<QString>("reverted");  // the buffer's name after revert()

        QTest::newRow("nobody else") << "" << true << "乙" << "乙";
        QTest::newRow("changed by another")
            << "UPDATE kq SET \"姓名\" = '丙'" << false << "丙" << "丙";
        QTest::newRow("changed to the same value by another")
            << "UPDATE kq SET \"姓名\" = '甲'" << true << "乙" << "乙";
        QTest::newRow("deleted by another") << "DELETE FROM kq" << false << "" << "甲";
    }

    void editBufferPosts()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, posted);
        QFETCH(QString, stored);
        QFETCH(QString, reverted);

        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO kq (\"姓名\") VALUES ('甲')"));
        Stored table;
        EditBuffer buffer;
        buffer.load(*table.table.fetch(1));
        QVERIFY(!buffer.isModified());
        buffer.set(0, QStringLiteral("乙"));
        QVERIFY(buffer.isModified());
        if (!meanwhile.isEmpty())
            db.exec(meanwhile);

        QCOMPARE(buffer.post(table.table), posted);
        QCOMPARE(db.column(name).value(0).toString(), stored);
        QCOMPARE(buffer.isModified(), !posted);
        const auto storedNow = buffer.revert();
        // After a refused post the row shows what the store holds now (a deleted row: no
        // row, the values read).
        QCOMPARE(storedNow.has_value(), !posted && !stored.isEmpty());
        QCOMPARE(buffer.value(0).toString(), reverted);
        QVERIFY(!buffer.isModified());
    }

    void sqlTableNames_data()
    {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("sql");

        QTest::newRow("file extension") << "kq.db" << "kq";
        QTest::newRow("extension in capitals") << "KQ.DB" << "KQ";
        QTest::newRow("plain") << "kq" << "kq";
        QTest::newRow("another extension") << "kq.dbf" << "kq.dbf";
        QTest::newRow("db inside") << "kq.db.old" << "kq.db.old";
    }

    // Only the name's rule: no data set is built for it (the report window asks on a
    // thread of its own).
    void sqlTableNames()
    {
        QFETCH(QString, tableName);
        QFETCH(QString, sql);
        QCOMPARE(Table::sqlTableName(tableName), sql);
    }

    void attendanceTableNameOnAnotherThread()
    {
        QString name;
        std::unique_ptr<QThread> thread(QThread::create([&name] { name = AttendanceTable::sqlTableName(); }));
        thread->start();
        QVERIFY(thread->wait(5000));
        QCOMPARE(name, QStringLiteral("kq"));
    }

    void editBufferUntouchedPostWritesNothing()
    {
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO kq (\"姓名\") VALUES ('甲')"));
        Stored table;
        EditBuffer buffer;
        buffer.load(*table.table.fetch(1));
        db.exec(QStringLiteral("DELETE FROM kq"));
        QVERIFY(buffer.post(table.table)); // nothing to write, nothing checked
        buffer.set(0, QStringLiteral("乙"));
        buffer.revert();
        QCOMPARE(buffer.value(0).toString(), QStringLiteral("甲"));
        QVERIFY(!buffer.isModified());
    }
};

QTEST_GUILESS_MAIN(TablePartsTest)
#include "tst_tableparts.moc"
