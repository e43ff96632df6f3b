/*
 * Drives an attendance Table against real storage and compares what the Table reports with what
 * TestDatabase reads back from the store. A test makes its TestDatabase first, since that sets up
 * the alias the Table opens by, and then opens one or more Tables; two Tables in one process play
 * two desks. Expected failures go through errorOf, which turns them into text to compare, and the
 * state and values afterwards are checked too. The two sync functions near the top share a counter
 * with commitsDurably, which uses it to see whether a write reached the disk.
 */
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "ErrorOf.h"
#include "Table.h"
#include "TestDatabase.h"
#include "UnwritableFile.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

#include <dlfcn.h>
#include <unistd.h>

using namespace AttendanceTable;

namespace {

// Holds eight definitions and ends in a comma and a space, so that a caller can append the ninth,
// 状态, in whatever form the case needs. A caller that wants no ninth column has to cut those last
// two characters off.
const QString nineColumns = QStringLiteral(
    "\"姓名\" VARCHAR(8), \"专业\" VARCHAR(10), \"授课老师\" VARCHAR(8), \"日期\" DATE, "
    "\"该次上课时间\" TIME, \"该次下课时间\" TIME, \"本次上课共用时间\" TIME, \"累计时间\" TIME, ");

// A file that is not there or not a database, and a column without a type, exist only in SQLite.
const QStringList sqliteOnlySetups{"missing-file", "garbage-file", "create:" + nineColumns + "\"状态\""};

// Every sync of a file to the disk that SQLite (or anything in this process) asks for:
// this executable's fsync and fdatasync take the place of the C library's and count.
std::atomic<int> fileSyncs{0};

} // namespace

extern "C" int fsync(int fd)
{
    // RTLD_NEXT looks for the symbol in the objects loaded after this one and so finds the C
    // library's function; calling fsync by name here would call this function again without end.
    // The static keeps the pointer after the first lookup.
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++fileSyncs;
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    // Counted in the same fileSyncs as fsync, so the durability test need not know which of the
    // two calls SQLite uses.
    ++fileSyncs;
    return real(fd);
}

// The attendance data set over real SQLite files, or a PostgreSQL server when
// KAOQIN_TEST_DRIVER says so: opening, the row states, writes and what several programs
// on one table see.
class TableTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openFails_data()
    {
        // The setup is a keyword that openFails turns into files or statements; after "create:"
        // comes the column list of the table to make. The message is only a part of the error
        // expected, as it is looked for with contains().
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");

        // %ini stands for the test's databases.ini.
        QTest::newRow("no databases.ini")
            << "no-ini" << "The database name 'kq' is not defined: %ini does not exist; kaoqin-admin init defines it";
        QTest::newRow("kq not defined")
            << "other-alias" << "The database name 'kq' is not defined in %ini; kaoqin-admin init defines it";
        QTest::newRow("unknown driver") << "driver-oracle" << "unknown driver 'oracle'";
        QTest::newRow("missing file") << "missing-file" << "does not exist";
        QTest::newRow("not a database") << "garbage-file" << "is not a database";
        QTest::newRow("no table") << "no-table" << "Table1: Table 'kq' does not exist";
        // chopped(2) takes off the closing comma and space, which leaves a valid list of eight
        // columns without 状态.
        QTest::newRow("missing field") << "create:" + nineColumns.chopped(2) << "Table1: Field '状态' not found";
        // replace() changes the string it is called on, so it works on a copy and nineColumns
        // stays as it is for the other rows.
        QTest::newRow("text where a date is declared")
            << "create:" + QString(nineColumns).replace("\"日期\" DATE", "\"日期\" TEXT") + "\"状态\" TIME"
            << "Table1: Type mismatch for field '日期', expecting: Date actual: String";
        QTest::newRow("integer where text is declared")
            << "create:" + QString(nineColumns).replace("\"姓名\" VARCHAR(8)", "\"姓名\" INTEGER") + "\"状态\" TIME"
            << "Table1: Type mismatch for field '姓名', expecting: String actual: Integer";
        QTest::newRow("untyped time")
            << "create:" + nineColumns + "\"状态\""
            << "Table1: Type mismatch for field '状态', expecting: Time actual: Unknown";
        QTest::newRow("boolean where a time is declared")
            << "create:" + nineColumns + "\"状态\" BOOLEAN"
            << "Table1: Type mismatch for field '状态', expecting: Time actual: Unknown";
    }
    void openFails()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        if (TestDatabase::isPostgres() && sqliteOnlySetups.contains(setup))
            QSKIP("a database file and untyped columns are SQLite's");
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        // "missing-file" has no branch here: with NothingButConfig there is no database file yet,
        // and leaving it so is the whole setup.
        if (setup == "no-ini")
            QFile::remove(db.databasesIni());
        else if (setup == "other-alias")
            db.writeAlias("[zsb]\ndriver=sqlite\ndatabase=" + db.databasePath() + "\n");
        else if (setup == "driver-oracle")
            db.writeAlias("[kq]\ndriver=oracle\n");
        else if (setup == "garbage-file") {
            // 4096 bytes of x lack the header an SQLite file begins with. The file object goes out
            // of scope with this block, which flushes and closes it before the Table opens the
            // same path.
            QFile file(db.databasePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        } else if (setup == "no-table")
            db.exec("CREATE TABLE other (a TEXT)");
        else if (setup.startsWith("create:"))
            db.createTable(setup.mid(7));

        // create() gives a Table that is not open yet, so the error of open() can be caught and
        // the same object asked afterwards whether it stayed closed.
        std::unique_ptr<Table> table(AttendanceTable::create());
        const QString error = errorOf([&] { table->open(); });
        // The path of databases.ini is known only once db exists, so the place marker is filled in
        // here and not in the data rows.
        QVERIFY2(error.contains(message.replace("%ini", db.databasesIni())), qPrintable(error));
        QVERIFY(!table->isOpen());
        // SQLite by default creates a database file that is not there. A mistyped path would then
        // leave an empty database behind instead of just an error.
        if (setup == "missing-file")
            QVERIFY2(!QFile::exists(db.databasePath()), "opening created the missing database file");
    }

    void relativeDatabasePathAndExtraColumns()
    {
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        if (!TestDatabase::isPostgres())
            db.writeAlias("[kq]\ndriver=sqlite\ndatabase=../../kq.sqlite\n");
        // A tenth column, and a date-and-time column where a time is declared: both accepted.
        const QString dateTime = TestDatabase::isPostgres() ? "TIMESTAMP" : "DATETIME";
        db.createTable(nineColumns + "\"状态\" " + dateTime + ", \"备注\" TEXT");
        db.exec("INSERT INTO kq (\"姓名\", \"备注\") VALUES ('张三', 'x')");
        auto table = openAttendanceTable();
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->fieldValue(name), QVariant("张三"));
        // An extra column does not stop the open, but it does not become a field either: asking
        // for it by name fails like any unknown name.
        QCOMPARE(errorOf([&] { table->fieldValue("备注"); }), "Table1: Field '备注' not found");
    }

    void registerWritesAtOnce_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QVariantList>("stored");
        QTest::newRow("plain") << QStringList{"张三", "会计", "李老师"} << QVariantList{"张三", "会计", "李老师"};
        // Empty text is stored as NULL, not as an empty string.
        QTest::newRow("all empty") << QStringList{"", "", ""} << QVariantList{QVariant(), QVariant(), QVariant()};
        // The results fit sizes of 8, 10 and 8 in which a Chinese character takes two places and a
        // Latin letter one: 欧阳建国 is 4 × 2 = 8, 计算机应用 is 5 × 2 = 10, and ab欧阳建 is 2 + 3 × 2 = 8. A
        // character that would not fit whole is dropped whole.
        QTest::newRow("cut to sizes whole characters")
            << QStringList{"欧阳建国家", "计算机应用技术", "ab欧阳建国"}
            << QVariantList{"欧阳建国", "计算机应用", "ab欧阳建"};
    }
    void registerWritesAtOnce()
    {
        QFETCH(QStringList, entries);
        QFETCH(QVariantList, stored);
        TestDatabase db;
        db.fillRows(2);
        auto table = openAttendanceTable();
        table->insertWithValues({{name, entries[0]}, {major, entries[1]}, {teacher, entries[2]}});
        // No post() is called: insertWithValues has already written the row and left editing.
        // Positions count from 0, so after two filled rows the new one is at 2.
        QCOMPARE(table->state(), Table::State::Browse);
        QCOMPARE(table->currentPosition(), 2);
        QCOMPARE(db.rowCount(), 3);
        // A null QVariant may still carry a type such as string and then differs from a plain
        // QVariant(). Mapping every null to the plain one makes the comparison depend on the value
        // alone.
        const auto orNull = [](const QVariant &v) { return v.isNull() ? QVariant() : v; };
        QCOMPARE(orNull(db.column(name).last()), stored[0]);
        QCOMPARE(orNull(db.column(major).last()), stored[1]);
        QCOMPARE(orNull(db.column(teacher).last()), stored[2]);
        QVERIFY(db.column(classStart).last().isNull());
        QCOMPARE(orNull(table->fieldValue(name)), stored[0]);
    }

    void registerTwiceAddsTwoRows()
    {
        TestDatabase db;
        auto table = openAttendanceTable();
        table->insertWithValues({{name, "张三"}, {major, "会计"}, {teacher, "李"}});
        table->insertWithValues({{name, "张三"}, {major, "会计"}, {teacher, "李"}});
        // Equal entries are not merged or refused: a second registration of the same student is a
        // row of its own.
        QCOMPARE(db.rowCount(), 2);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->currentPosition(), 1);
    }

    void registerPostsPendingRowFirst()
    {
        TestDatabase db;
        db.fillRows(1);
        auto table = openAttendanceTable();
        table->edit();
        table->setFieldValue(teacher, "赵老师");
        // Nothing posts the edited teacher explicitly. The insert has to write the pending row
        // first, or the change would be lost when the current row moves on to the new one.
        table->insertWithValues({{name, "新"}});
        QCOMPARE(db.column(teacher).first(), QVariant("赵老师"));
        QCOMPARE(db.rowCount(), 2);

        table->edit(); // untouched: abandoned, nothing written
        table->insertWithValues({{name, "又"}});
        QCOMPARE(db.rowCount(), 3);
    }

    void editOnEmptyTableStartsRow()
    {
        TestDatabase db;
        auto table = openAttendanceTable();
        QCOMPARE(table->currentPosition(), -1);
        table->edit();
        // With no row to edit, edit() starts a new one, so the state is Insert and not Edit. The
        // pending row counts in rowCount() at once, while the store gets it only at post().
        QCOMPARE(table->state(), Table::State::Insert);
        QCOMPARE(table->rowCount(), 1);
        // The locale is given so that reading the text does not depend on the settings of the
        // machine running the test.
        table->setFieldText(classStart, "08:00:00", QLocale(QLocale::Chinese, QLocale::China));
        table->post();
        QCOMPARE(db.rowCount(), 1);
        QCOMPARE(db.column(classStart).first(), QVariant("08:00:00.000"));
        QVERIFY(db.column(name).first().isNull());
        QCOMPARE(table->currentPosition(), 0);
    }

    void editPostAndCancel()
    {
        TestDatabase db;
        db.fillRows(3);
        auto table = openAttendanceTable();
        table->next();
        table->edit();
        table->edit(); // already editing: nothing changes
        table->setFieldValue(accumulated, QTime(1, 2, 3, 4));
        QCOMPARE(table->fieldValue(accumulated), QVariant(QTime(1, 2, 3, 4)));
        table->cancel();
        QCOMPARE(table->state(), Table::State::Browse);
        // cancel() drops the value set above and the stored null shows again, so the second edit
        // below starts from the stored row.
        QVERIFY(table->fieldValue(accumulated).isNull());

        table->edit();
        table->setFieldValue(accumulated, QTime(1, 2, 3, 4));
        table->post();
        // Index 1 is the row next() moved to. The milliseconds come back too: QTime(1, 2, 3, 4) is
        // stored as 01:02:03.004.
        QCOMPARE(db.column(accumulated)[1], QVariant("01:02:03.004"));
        QCOMPARE(errorOf([&] { table->setFieldValue(name, "x"); }), "Table1: Dataset not in edit or insert mode");
    }

    void unreadableTimeTextLeavesRowEditing()
    {
        TestDatabase db;
        db.fillRows(1);
        auto table = openAttendanceTable();
        table->edit();
        QCOMPARE(errorOf([&] { table->setFieldText(classEnd, "25:61:00"); }),
                 "Invalid value for field '该次下课时间'");
        // The refused text neither ends the edit nor touches the field, so the user can correct
        // the entry and go on.
        QCOMPARE(table->state(), Table::State::Edit);
        QVERIFY(table->fieldValue(classEnd).isNull());
    }

    void insertAndAppendPlaceRows()
    {
        TestDatabase db;
        db.fillRows(3);
        auto table = openAttendanceTable();
        table->moveTo(1);
        table->insert();
        QCOMPARE(table->rowCount(), 4);
        // The pending row takes the current position, 1, and pushes the stored rows from there
        // down by one: 学生2, which was at 1, is now found at 2.
        QCOMPARE(table->insertPosition(), 1);
        QCOMPARE(table->value(2, 0), QVariant("学生2"));
        table->moveTo(3); // untouched row abandoned; row 3 of four is stored row 2
        QCOMPARE(table->state(), Table::State::Browse);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->fieldValue(name), QVariant("学生3"));

        table->moveTo(0);
        table->insert();
        table->setFieldValue(name, "插入");
        table->post(); // written at the end of the table's order
        QCOMPARE(table->rowCount(), 4);
        QCOMPARE(table->currentPosition(), 3);
        QCOMPARE(db.column(name).last(), QVariant("插入"));

        table->append();
        // Four stored rows fill positions 0 to 3, so the appended one waits at 4. cancel() goes
        // back to 3, the row that was current before, and the store still has four.
        QCOMPARE(table->insertPosition(), 4);
        table->cancel();
        QCOMPARE(table->currentPosition(), 3);
        QCOMPARE(db.rowCount(), 4);
    }

    void removeRows()
    {
        TestDatabase db;
        db.fillRows(2);
        auto table = openAttendanceTable();
        table->last();
        table->remove();
        QCOMPARE(db.column(name), QVariantList{"学生1"});
        // Removing the last row leaves no row at its position, so the one before becomes current.
        // Removing that too empties the table and gives -1, from where a further remove() is an
        // error.
        QCOMPARE(table->currentPosition(), 0);
        table->remove();
        QCOMPARE(table->currentPosition(), -1);
        QCOMPARE(errorOf([&] { table->remove(); }), "Table1: Cannot perform this operation on an empty dataset");
    }

    void readOnlyFileChangesNothing()
    {
        if (TestDatabase::isPostgres())
            QSKIP("a read-only database file is SQLite's; tst_postgres covers read-only roles");
        TestDatabase db;
        db.fillRows(1);
        // The guard comes after fillRows, which still has to write, and before the Table opens,
        // which is when the file is found to be read-only.
        UnwritableFile guard(db.databasePath());
        // Permission bits do not bind every user: root, for one, can write regardless of them. The
        // test would then check nothing, so it is skipped.
        if (!guard.isUnwritable())
            QSKIP("cannot make the database file unwritable here");
        auto table = openAttendanceTable();
        QVERIFY(table->isReadOnly());
        QCOMPARE(table->fieldValue(name), QVariant("学生1"));
        QCOMPARE(errorOf([&] { table->insertWithValues({{name, "张三"}}); }),
                 "Table1: Cannot modify a read-only dataset");
        QCOMPARE(errorOf([&] { table->edit(); }), "Table1: Cannot modify a read-only dataset");
        QCOMPARE(table->state(), Table::State::Browse);
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(db.rowCount(), 1);
    }

    void storedValueOfWrongKindIsAnError()
    {
        if (TestDatabase::isPostgres())
            QSKIP("PostgreSQL's column types refuse such values");
        TestDatabase db;
        // SQLite does not enforce declared column types, so both the impossible time and the bare
        // number are stored as given.
        db.exec("INSERT INTO kq (\"姓名\", \"该次上课时间\", \"日期\") VALUES ('张三', '25:99', 45000)");
        auto table = openAttendanceTable();
        // The open succeeded with this row in the table; the bad value is reported only when its
        // field is read.
        QCOMPARE(errorOf([&] { table->fieldValue(classStart); }),
                 "Table1: The value '25:99' stored in field '该次上课时间' is not a valid time");
        QCOMPARE(errorOf([&] { table->fieldValue(date); }),
                 "Table1: The value '45000' stored in field '日期' is not a valid date");
        // rawText gives the stored text without turning it into a time, so a value that fieldValue
        // refuses can still be shown. Column 4, counted from 0, is 该次上课时间.
        QCOMPARE(table->rawText(0, 4), QStringLiteral("25:99"));
        QCOMPARE(table->fieldValue(name), QVariant("张三"));
    }

    void commitsDurably()
    {
        if (TestDatabase::isPostgres())
            QSKIP("the journal is SQLite's; a PostgreSQL server commits each statement itself");
        TestDatabase db;
        auto table = openAttendanceTable();
        // Each write that returned has reached the disk: a power cut right after it keeps it.
        for (const auto &write : std::initializer_list<std::pair<const char *, std::function<void()>>>{
                 {"insert", [&] { table->insertWithValues({{name, QStringLiteral("张三")}}); }},
                 {"edit", [&] { table->edit(); table->setFieldValue(major, QStringLiteral("会计")); table->post(); }},
                 {"delete", [&] { table->remove(); }}}) {
            // Taken anew for each write, so that the syncs of one step cannot stand in for those
            // of the next. How many syncs a commit takes is left open; one more than before is
            // enough. The steps build on each other: the edit changes the inserted row and the
            // delete removes it.
            const int before = fileSyncs;
            write.second();
            QVERIFY2(fileSyncs > before, write.first);
        }
        QCOMPARE(db.rowCount(), 0);
    }

    void postRefusedWhenAnotherProgramChangedTheRow()
    {
        TestDatabase db;
        db.fillRows(1);
        auto desk1 = openAttendanceTable();
        auto desk2 = openAttendanceTable();
        // Desk 1 reads the row before desk 2 writes it, so at its post the store no longer holds
        // the values it started from.
        desk1->edit();
        desk1->setFieldValue(accumulated, QTime(1, 0));

        desk2->edit();
        desk2->setFieldValue(accumulated, QTime(2, 0));
        desk2->post();

        const QString error = errorOf([&] { desk1->post(); });
        QVERIFY2(error.startsWith("Table1: The record was changed or deleted by another user"), qPrintable(error));
        // The refused post leaves the row in editing with desk 1's own value, and the store keeps
        // the 02:00 of desk 2.
        QCOMPARE(desk1->state(), Table::State::Edit);
        QCOMPARE(desk1->fieldValue(accumulated), QVariant(QTime(1, 0)));
        QCOMPARE(db.column(accumulated).first(), QVariant("02:00:00.000"));

        desk1->cancel(); // a new edit reads what desk 2 wrote
        desk1->edit();
        QCOMPARE(desk1->fieldValue(accumulated), QVariant(QTime(2, 0)));
    }

    // Both desks total one row: the later post is refused, so the class length is added
    // once; dates and millisecond times take part in the check exactly.
    void totalOnTwoDesksAddsOnce()
    {
        TestDatabase db;
        db.fillRows(1);
        auto desk1 = openAttendanceTable();
        desk1->edit();
        desk1->setFieldValue(date, QDate(2024, 2, 29));
        desk1->setFieldValue(classStart, QTime(8, 0, 0, 1));
        desk1->setFieldValue(classEnd, QTime(9, 30, 0, 999));
        desk1->setFieldValue(accumulated, QTime(10, 0));
        desk1->post();
        // Opened after desk 1's post, so both desks start from the same stored row with an
        // accumulated time of 10:00.
        auto desk2 = openAttendanceTable();

        const auto total = [](Table &desk) {
            desk.edit();
            // From 08:00:00.001 to 09:30:00.999 is 5,400,998 ms, or 01:30:00.998. Added to 10:00
            // this gives 11:30:00.998, and the second desk's retry makes it 13:00:01.996.
            const int length = desk.fieldValue(classStart).toTime().msecsTo(desk.fieldValue(classEnd).toTime());
            desk.setFieldValue(classLength, QTime::fromMSecsSinceStartOfDay(length));
            desk.setFieldValue(accumulated, desk.fieldValue(accumulated).toTime().addMSecs(length));
        };
        // Both desks work out their totals before either posts. If desk 2 began only after desk
        // 1's post, it would read the new total and nothing would clash.
        total(*desk1);
        total(*desk2);
        desk1->post();
        const QString error = errorOf([&] { desk2->post(); });
        QVERIFY2(error.startsWith("Table1: The record was changed or deleted by another user"), qPrintable(error));
        QCOMPARE(desk2->state(), Table::State::Edit);
        QCOMPARE(db.column(classLength).first(), QVariant("01:30:00.998"));
        QCOMPARE(db.column(accumulated).first(), QVariant("11:30:00.998"));
        QCOMPARE(db.column(date).first(), QVariant("2024-02-29"));

        desk2->cancel(); // tried again, it adds to desk 1's total
        total(*desk2);
        desk2->post();
        QCOMPARE(db.column(accumulated).first(), QVariant("13:00:01.996"));
    }

    // Rows another desk registered since this one counted come before its own new row:
    // the new row is still the current one, at its place in key order.
    void registerAmongAnotherProgramsRows()
    {
        TestDatabase db;
        auto desk1 = openAttendanceTable();
        auto desk2 = openAttendanceTable();
        desk2->insertWithValues({{name, "乙一"}});
        desk2->insertWithValues({{name, "乙二"}});
        QSignalSpy reset(desk1.get(), &Table::rowsReset);
        desk1->insertWithValues({{name, "甲"}});
        // Desk 1 gains three rows by one insert, two of them not its own, so a single inserted
        // position could not describe the change. It sends one reset instead.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(desk1->rowCount(), 3);
        QCOMPARE(desk1->currentPosition(), 2);
        QCOMPARE(desk1->fieldValue(name), QVariant("甲"));
        QCOMPARE(desk1->value(0, 0), QVariant("乙一"));

        // Edits the row just registered to show that the current position leads to the right
        // record: the change must land in the last stored row, not in one of desk 2's.
        desk1->edit();
        desk1->setFieldValue(teacher, "甲老师");
        desk1->post();
        QCOMPARE(db.column(teacher).last(), QVariant("甲老师"));
        QVERIFY(db.column(teacher).first().isNull());
    }

    void rowDeletedByAnotherProgram()
    {
        TestDatabase db;
        db.fillRows(2);
        auto desk1 = openAttendanceTable();
        auto desk2 = openAttendanceTable();
        desk2->remove();
        // The post finds the row gone; the row stays in editing until cancelled.
        desk1->edit();
        // The value has to change, because an untouched row is abandoned without a check and the
        // missing row would go unnoticed.
        desk1->setFieldValue(teacher, "x");
        const QString error = errorOf([&] { desk1->post(); });
        QVERIFY2(error.startsWith("Table1: The record was changed or deleted by another user"), qPrintable(error));
        QCOMPARE(desk1->state(), Table::State::Edit);
        desk1->cancel();
        desk1->refresh();
        QCOMPARE(desk1->rowCount(), 1);
        QCOMPARE(desk1->fieldValue(name), QVariant("学生2"));
    }

    void refreshShowsOtherRowsAndKeepsCurrentRecord()
    {
        TestDatabase db;
        db.fillRows(3);
        auto desk1 = openAttendanceTable();
        auto desk2 = openAttendanceTable();
        desk1->moveTo(2);
        desk2->first();
        desk2->remove();
        desk2->insertWithValues({{name, "新生"}});
        desk1->refresh();
        // One row went and one came, so the count is 3 as before although the rows differ. 学生3
        // moved from position 2 to 1; keeping the position instead of the record would have landed
        // on 新生.
        QCOMPARE(desk1->rowCount(), 3);
        QCOMPARE(desk1->fieldValue(name), QVariant("学生3"));
        QCOMPARE(desk1->currentPosition(), 1);
    }

    void signalsFollowChanges()
    {
        TestDatabase db;
        db.fillRows(2);
        auto table = openAttendanceTable();
        QSignalSpy current(table.get(), &Table::currentChanged);
        QSignalSpy inserted(table.get(), &Table::rowInserted);
        QSignalSpy state(table.get(), &Table::stateChanged);
        table->insertWithValues({{name, "x"}});
        QCOMPARE(inserted.size(), 1);
        // The signal carries the new row's position: 2, after the filled rows at 0 and 1.
        QCOMPARE(inserted.first().first().toLongLong(), 2);
        QCOMPARE(current.last().first().toLongLong(), 2);
        table->edit();
        QCOMPARE(state.last().first().value<Table::State>(), Table::State::Edit);
    }

    // A row comes or goes between a "before" and an "after" signal at the same position,
    // and the Table's rows are as they were at the first and as they are at the second
    // (what a view and Qt's model tester rely on). Each entry: the signal, the position,
    // the rows the Table had then. Three rows, the second current.
    void ownWritesTellViewsAroundTheChange_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("register") << "register" << QStringList{"before+ 3 @3", "after+ 3 @4"};
        QTest::newRow("append and post")
            << "append,set,post" << QStringList{"before+ 3 @3", "after+ 3 @4", "changed 3 @4", "changed 3 @4"};
        // The row is first shown at 1, where the user inserted it, but the store adds it at the
        // end. The post therefore takes it out at 1 and puts it in at 3, and the row count goes 4,
        // 3, 4 on the way.
        QTest::newRow("insert and post")
            << "insert,set,post"
            << QStringList{"before+ 1 @3", "after+ 1 @4", "changed 1 @4", "before- 1 @4", "after- 1 @3",
                           "before+ 3 @3", "after+ 3 @4", "changed 3 @4"};
        QTest::newRow("insert and cancel")
            << "insert,cancel" << QStringList{"before+ 1 @3", "after+ 1 @4", "before- 1 @4", "after- 1 @3"};
        QTest::newRow("delete") << "delete" << QStringList{"before- 1 @3", "after- 1 @2"};
        QTest::newRow("edit and post") << "edit,set,post" << QStringList{"changed 1 @3", "changed 1 @3"};
        // The other program's row makes 4 and the own one 5. Both arrive in a single reset, with
        // no before or after signals.
        QTest::newRow("register after another program's row")
            << "other,register" << QStringList{"reset @5"};
    }

    void ownWritesTellViewsAroundTheChange()
    {
        QFETCH(QString, write);
        QFETCH(QStringList, told);
        TestDatabase db;
        db.fillRows(3);
        auto table = openAttendanceTable();
        table->moveTo(1);
        QStringList heard;
        // Builds one slot per signal. rowCount() is asked while the signal is being delivered, so
        // a row added or removed too early or too late shows up as a wrong number after the @.
        // what is captured by value because it is a parameter that is gone once hear returns.
        const auto hear = [&](const char *what) {
            return [&heard, &table, what](qint64 pos) {
                heard << QStringLiteral("%1 %2 @%3").arg(what).arg(pos).arg(table->rowCount());
            };
        };
        connect(table.get(), &Table::rowAboutToBeInserted, this, hear("before+"));
        connect(table.get(), &Table::rowInserted, this, hear("after+"));
        connect(table.get(), &Table::rowAboutToBeRemoved, this, hear("before-"));
        connect(table.get(), &Table::rowRemoved, this, hear("after-"));
        connect(table.get(), &Table::rowChanged, this, hear("changed"));
        connect(table.get(), &Table::rowsReset, this,
                [&] { heard << QStringLiteral("reset @%1").arg(table->rowCount()); });

        // The steps run from left to right on the same Table, except "other", which writes through
        // a second Table that lives only for that statement.
        for (const QString &step : write.split(u',')) {
            if (step == u"register")
                table->insertWithValues({{name, "新"}});
            else if (step == u"other")
                openAttendanceTable()->insertWithValues({{name, "别处"}});
            else if (step == u"append")
                table->append();
            else if (step == u"insert")
                table->insert();
            else if (step == u"edit")
                table->edit();
            else if (step == u"set")
                table->setFieldValue(name, "新");
            else if (step == u"post")
                table->post();
            else if (step == u"cancel")
                table->cancel();
            else if (step == u"delete")
                table->remove();
        }
        // The whole lists are compared, so a signal that is extra, missing or out of order fails
        // the test as much as a wrong position does.
        QCOMPARE(heard, told);
    }
};

QTEST_GUILESS_MAIN(TableTest)
#include "tst_table.moc"
