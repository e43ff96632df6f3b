/*
 * Builds Paradox tables of the attendance fields, imports them and compares the database with what
 * was written. A data function feeds rows to the test of the same name, which writes a file into
 * the test database's folder, may edit its bytes, and runs the import or the survey. Success is
 * judged by the returned count and the stored columns. Refusals are judged by the error text and,
 * in most tests, by an image of the database taken before and after, which must be equal. That
 * image has to be taken once the test's own rows and constraints are in place.
 */
#include "AttendanceTable.h"
#include "Connection.h"
#include "ErrorOf.h"
#include "FrozenServer.h"
#include "ParadoxFixture.h"
#include "ParadoxImport.h"
#include "RefusedInput.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <optional>

namespace {

using Field = ParadoxFixture::Field;
using Type = ParadoxFixture::Type;

// The old table's nine fields behind an extra first field: fields are found by name.
QList<Field> oldFields()
{
    // The field in front shifts the nine others by one, so an import that went by position would
    // read the wrong columns.
    return QList<Field>{{ParadoxFixture::gbk(QStringLiteral("编号")), Type::Long, 0}} + ParadoxFixture::attendanceFields();
}

// Looks a field up by the GBK bytes of its name and returns -1 if there is none. Callers use the
// result as an index without testing it, so the name must be in the list. A field already renamed
// to UTF-8 bytes is not found any more.
qsizetype indexOf(const QList<Field> &fields, const QString &name)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name == ParadoxFixture::gbk(name))
            return i;
    }
    return -1;
}

// A record of oldFields() that holds one value in one field.
QVariantList recordWith(const QList<Field> &fields, const QString &field, const QVariant &value)
{
    // The list starts out as invalid variants, one for each field, so a field that is not set
    // below is handed to the fixture without a value.
    QVariantList record(fields.size());
    record[0] = 7;
    record[indexOf(fields, field)] = value;
    return record;
}

// Returns the number of records imported and lets exceptions through; tests of refusals wrap the
// call in errorOf(). Without append, a target that already holds rows is refused.
qint64 import(const QString &path, const QString &encoding = QStringLiteral("GBK"), bool append = false)
{
    return ParadoxImport({path, encoding, append}).run();
}

// The stored state of the test's database: the SQLite file's bytes with its journal and
// write-ahead log, or on PostgreSQL every row of the table as the server prints it. A
// SQLite file is first put in write-ahead-log mode, as kaoqin keeps it once it has opened
// it for writing (the one change to the file that opening for the import makes).
QByteArray databaseImage(const TestDatabase &db)
{
    // Ordering by id makes equal tables give equal text. The coalesce is needed because string_agg
    // over no rows is NULL, which would turn the whole concatenation, count included, into NULL.
    if (TestDatabase::isPostgres())
        return db.scalar(QStringLiteral("SELECT count(*) || E'\\n' || coalesce(string_agg(t::text, E'\\n' ORDER BY t.id), '') "
                                        "FROM kq t"))
            .toString()
            .toUtf8();
    db.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
    QByteArray image;
    // All three files count: in write-ahead-log mode a committed row may still be in the log and
    // not in the main file. A file that cannot be opened adds "none", which differs from the hash
    // of an empty file, so a log that appears or vanishes changes the image too.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        QFile file(db.databasePath() + suffix);
        image += suffix.toUtf8() + (file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() : "none");
    }
    return image;
}

// A table of the nine fields holding 学1, 学2, ... in many blocks.
QVariantList writeNumberedTable(const QString &path, int records, const ParadoxFixture::Options &options)
{
    // The names are returned as the expected column. Record i is dated i days after 2024-01-01 and
    // starts at 08:00, so a test can work out the date of any record from its number. The fixture
    // lives only inside this function, so it is gone before a caller edits or imports the file.
    QVariantList names;
    ParadoxFixture table(path, ParadoxFixture::attendanceFields(), options);
    for (int i = 1; i <= records; ++i) {
        names << QStringLiteral("学%1").arg(i);
        table.append({names.last(), QStringLiteral("会计"), QString(), QDate(2024, 1, 1).addDays(i), QTime(8, 0)});
    }
    return names;
}

QVariantList writeNumberedTable(const QString &path, int records)
{
    return writeNumberedTable(path, records, ParadoxFixture::Options());
}

// Rewrites of a written table into layouts the old engine leaves, and into damage.
enum class Edit {
    // The test data carries these values as int, because that is the type of the column; the tests
    // cast them back before applying them.
    None,
    EmptiedBlockOffChain,
    EmptiedBlockInChain,
    ReversedBlocks,
    EmptiedAndReversed,
    PrimaryIndexBeside,
    // From here on the edits do damage, and damaged() expects a refusal for each. The ones above
    // leave a valid table that layouts() imports.
    ChainLoops,
    NextBeyondFile,
    FirstBeyondFile,
    TooManyRecords,
    NotWholeRecords,
    CountDoesNotAddUp,
    ShorterThanBlocks,
    VersionAfterSeven,
};

// Applies the edit; returns the records (numbers from 1) it emptied.
QList<qint64> applyEdit(const QString &path, Edit edit)
{
    using F = ParadoxFixture;
    // Read before any edit, so the sizes and counts used below are those of the intact table.
    const F::Layout layout = F::layout(path);
    switch (edit) {
    case Edit::None: break;
    case Edit::EmptiedBlockOffChain: F::appendEmptiedBlock(path); break;
    // The block stays in the chain without records, so the numbers of the records it held go back
    // to the caller, which must not expect them.
    case Edit::EmptiedBlockInChain: return F::emptyBlockInChain(path, 2);
    case Edit::ReversedBlocks: F::reverseBlocks(path); break;
    // Block 3 has to be emptied while it still has that number, so the reversal comes last. The
    // returned record numbers stay right afterwards, since they follow the chain and not the place
    // of a block in the file.
    case Edit::EmptiedAndReversed: {
        const QList<qint64> emptied = F::emptyBlockInChain(path, 3);
        F::appendEmptiedBlock(path);
        F::reverseBlocks(path);
        return emptied;
    }
    case Edit::PrimaryIndexBeside: F::writePrimaryIndex(path, F::attendanceFields().first()); break;
    // The chain becomes 1, 2, 3, 2 and so on. Only the link changes; the rest of the header is
    // written back as read, so the loop is the one thing wrong.
    case Edit::ChainLoops: {
        F::BlockHeader third = F::blockHeader(path, 3);
        third.next = 2;
        F::setBlockHeader(path, 3, third);
        break;
    }
    // Five past the number of blocks in the file is out of range however many blocks the table
    // takes.
    case Edit::NextBeyondFile: {
        F::BlockHeader second = F::blockHeader(path, 2);
        second.next = layout.fileBlocks + 5;
        F::setBlockHeader(path, 2, second);
        break;
    }
    case Edit::FirstBeyondFile: F::setHeaderWord(path, 0x0e, 999); break;
    // The added data size is the offset of the last record from the first, so n records are stored
    // as n - 1 record sizes. Storing the full capacity therefore claims one record too many. With
    // a block of 2048 bytes and records of 50, (2048 - 6) / 50 is 40 and the value 2000 stands for
    // 41 records. The 6 bytes are the block's own header.
    case Edit::TooManyRecords:
        F::setAddedDataSize(path, 2, (layout.blockSize - 6) / layout.recordSize * layout.recordSize);
        break;
    // The name field alone takes 8 bytes, so 7 cannot be a multiple of the record size.
    case Edit::NotWholeRecords: F::setAddedDataSize(path, 2, 7); break;
    // One more than the blocks hold: for 1000 records the header says 1001, while the chain stays
    // intact.
    case Edit::CountDoesNotAddUp: F::setHeaderLong(path, 0x06, quint32(layout.records + 1)); break;
    // The header claims three more blocks than were written, and the file keeps its length, so it
    // looks cut off.
    case Edit::ShorterThanBlocks: F::setHeaderWord(path, 0x0c, quint16(layout.fileBlocks + 3)); break;
    // Byte 13 is one past the 12 that layouts_data() uses for version 7.0. Opening for reading and
    // writing keeps the rest of the file; opening for writing alone would empty it.
    case Edit::VersionAfterSeven: {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(0x39) || file.write("\x0d", 1) != 1)
            throw std::runtime_error("cannot set the version byte");
        break;
    }
    }
    // Reached by the edits that take no records away, so the caller expects them all.
    return {};
}

} // namespace

// Paradox tables made with pxlib's writer, imported into the table of kq (SQLite, or
// PostgreSQL under KAOQIN_TEST_DRIVER=postgresql).
class ParadoxImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row declares one field with a type and length and gives the value put in the file and
    // the text expected in the database. An invalid variant stands for an empty field on the way
    // in and for NULL on the way out.
    void values_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("length");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");

        const QString name = AttendanceTable::name;
        const QString alpha = QString::number(int(Type::Alpha));
        const auto text = [](const char *utf8) { return QVariant(QString::fromUtf8(utf8)); };
        QTest::newRow("Chinese name") << name << int(Type::Alpha) << 8 << text("张三") << text("张三");
        // Five characters take 10 bytes in GBK and fit the field of 20, so it is the import that
        // cuts. The four that remain take 8 bytes.
        QTest::newRow("five characters cut to four") << name << int(Type::Alpha) << 20 << text("欧阳娜娜娜")
                                                     << text("欧阳娜娜");
        // The expected text takes 2 + 3 * 2 = 8 bytes in GBK, as the four-character name above
        // does, though it has five characters.
        QTest::newRow("cut between whole characters") << AttendanceTable::teacher << int(Type::Alpha) << 12
                                                      << text("Mr王老师xx") << text("Mr王老师");
        QTest::newRow("major of ten bytes") << AttendanceTable::major << int(Type::Alpha) << 10 << text("计算机应用")
                                            << text("计算机应用");
        // The third byte begins a two-byte character that the field has no room to finish. It is
        // dropped, unlike bad bytes in the middle of a text, which refusals_data() expects to be
        // refused.
        QTest::newRow("half a character at the end") << name << int(Type::Alpha) << 8
                                                     << QVariant(QByteArray("\xd5\xc5\xc8")) << text("张");
        QTest::newRow("tab, backslash and line end") << name << int(Type::Alpha) << 20 << text("a\tb\\c\r\nd")
                                                     << text("a\tb\\c\r\nd");
        QTest::newRow("empty text") << name << int(Type::Alpha) << 8 << QVariant() << QVariant();
        QTest::newRow("date") << AttendanceTable::date << int(Type::Date) << 0 << QVariant(QDate(2024, 3, 4))
                              << text("2024-03-04");
        QTest::newRow("date of a timestamp") << AttendanceTable::date << int(Type::Timestamp) << 0
                                             << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59)))
                                             << text("1999-12-31");
        QTest::newRow("empty date") << AttendanceTable::date << int(Type::Date) << 0 << QVariant() << QVariant();
        QTest::newRow("milliseconds") << AttendanceTable::classStart << int(Type::Time) << 0
                                      << QVariant(QTime(8, 0, 0, 123)) << text("08:00:00.123");
        // Midnight is zero milliseconds into the day and must not be taken for an empty field,
        // which is stored as NULL in the row "empty time".
        QTest::newRow("midnight is a time") << AttendanceTable::status << int(Type::Time) << 0 << QVariant(QTime(0, 0))
                                            << text("00:00:00.000");
        QTest::newRow("last millisecond") << AttendanceTable::accumulated << int(Type::Time) << 0
                                          << QVariant(QTime(23, 59, 59, 999)) << text("23:59:59.999");
        QTest::newRow("time of a timestamp") << AttendanceTable::classEnd << int(Type::Timestamp) << 0
                                             << QVariant(QDateTime(QDate(2024, 3, 4), QTime(9, 30, 0, 500)))
                                             << text("09:30:00.500");
        QTest::newRow("empty time") << AttendanceTable::classLength << int(Type::Time) << 0 << QVariant() << QVariant();
    }
    void values()
    {
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, length);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        QList<Field> fields = oldFields();
        // Replaces the field where it stands, so only its type and length differ from the old
        // table.
        fields[indexOf(fields, field)] = {ParadoxFixture::gbk(field), Type(type), length};
        {
            // The inner block ends the fixture's life before the import opens the file. The other
            // tests that build a table in braces do so for the same reason.
            ParadoxFixture table(path, fields);
            table.append(recordWith(fields, field, stored));
        }

        QCOMPARE(import(path), 1);
        const QVariantList column = db.column(field);
        QCOMPARE(column.size(), 1);
        // Compared on its own because a NULL and an empty text both give an empty string from
        // toString().
        QCOMPARE(column.first().isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(column.first().toString(), expected.toString());
        // The record left its date empty, so a date appearing here would have been made up by the
        // import.
        if (field != AttendanceTable::date)
            QVERIFY(db.column(AttendanceTable::date).first().isNull());
    }

    void everyRecordInOrderAcrossBlocks()
    {
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        // A thousand records spread over several blocks. The whole list is compared, so a record
        // that is lost, doubled or out of place fails the test.
        QVariantList names;
        {
            ParadoxFixture table(path, ParadoxFixture::attendanceFields());
            for (int i = 1; i <= 1000; ++i) {
                names << QStringLiteral("学%1").arg(i);
                table.append({names.last(), QStringLiteral("会计"), QString(), QDate(2024, 1, 1).addDays(i)});
            }
        }
        QCOMPARE(import(path), 1000);
        QCOMPARE(db.column(AttendanceTable::name), names);
        // 2024 is a leap year: 1000 days after its first day are 366 + 365 + 269, which ends on 27
        // September 2026.
        QCOMPARE(db.column(AttendanceTable::date).last().toString(), QStringLiteral("2026-09-27"));
    }

    void otherEncoding()
    {
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        QList<Field> fields = ParadoxFixture::attendanceFields();
        // The names in the file become UTF-8 as well, so the import finds the fields only if it
        // uses the encoding for names and not just for values. Each lookup still matches, as it is
        // made before that field is renamed.
        for (const FieldDef &declared : AttendanceTable::fields())
            fields[indexOf(fields, declared.name)].name = declared.name.toUtf8();
        // Field 1 is the major. Its seven characters take 21 bytes in UTF-8, so the field is
        // widened to hold them, and the import then cuts the text to five characters.
        fields[1].length = 30;
        {
            ParadoxFixture table(path, fields);
            table.append({QStringLiteral("张三").toUtf8(), QStringLiteral("计算机应用技术").toUtf8()});
        }
        QCOMPARE(import(path, QStringLiteral("UTF-8")), 1);
        QCOMPARE(db.column(AttendanceTable::name), QVariantList{QStringLiteral("张三")});
        QCOMPARE(db.column(AttendanceTable::major), QVariantList{QStringLiteral("计算机应用")});
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("message");

        // A type of -1 means that refusals() leaves the field out of the file.
        QTest::newRow("missing field") << AttendanceTable::status << -1 << QVariant() << "GBK"
                                       << "Table1: Field '状态' not found";
        // In this row and the next two the value is empty, so the refusal must come from the
        // declared type and not from the data.
        QTest::newRow("text where a time is declared")
            << AttendanceTable::classStart << int(Type::Alpha) << QVariant() << "GBK"
            << "Table1: Type mismatch for field '该次上课时间', expecting: Time actual: String";
        QTest::newRow("number where a date is declared")
            << AttendanceTable::date << int(Type::Long) << QVariant() << "GBK"
            << "Table1: Type mismatch for field '日期', expecting: Date actual: Integer";
        QTest::newRow("time where a date is declared")
            << AttendanceTable::date << int(Type::Time) << QVariant() << "GBK"
            << "Table1: Type mismatch for field '日期', expecting: Date actual: Time";
        QTest::newRow("unknown encoding") << AttendanceTable::name << int(Type::Alpha) << QVariant() << "NO-SUCH-CODE"
                                          << "Unknown encoding 'NO-SUCH-CODE'";
        // In GBK 0x81 opens a two-byte character, and 0x20 cannot close one. More text follows, so
        // this is not the cut-off last character that the import forgives.
        QTest::newRow("text that is not GBK") << AttendanceTable::name << int(Type::Alpha)
                                              << QVariant(QByteArray("ok\x81\x20x")) << "GBK"
                                              << "record 3: the field '姓名' is not GBK text";
        // A timestamp one day before 1 January of the year 1. Its type is accepted for a date, so
        // the value itself has to be refused.
        QTest::newRow("date before the first day") << AttendanceTable::date << int(Type::Timestamp)
                                                   << QVariant(QDateTime(QDate(1, 1, 1), QTime(0, 0)).addDays(-1))
                                                   << "GBK" << "record 3: the field '日期' holds no valid date";
    }
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(QVariant, stored);
        QFETCH(QString, encoding);
        QFETCH(QString, message);
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        QList<Field> fields = oldFields();
        const qsizetype index = indexOf(fields, field);
        // Changing the type keeps the field's place and length. A length of 0, as dates and times
        // have, becomes 8 so that a text type put there has some width.
        if (type < 0)
            fields.removeAt(index);
        else
            fields[index] = {ParadoxFixture::gbk(field), Type(type), fields.at(index).length ? fields.at(index).length : 8};
        {
            ParadoxFixture table(path, fields);
            // The major is not under test in any row, so these records are good whatever the
            // changed field is. The bad value comes third, which gives the messages "record 3" and
            // leaves two good rows that must not stay behind.
            const QVariantList good = recordWith(fields, AttendanceTable::major, QStringLiteral("好"));
            table.append(good);
            table.append(good);
            table.append(type < 0 ? good : recordWith(fields, field, stored));
        }

        // Taken before the import because it also switches a SQLite file to write-ahead logging;
        // made for the first time afterwards, it would differ for that reason alone.
        const QByteArray before = databaseImage(db);
        const QString error = errorOf([&] { import(path, encoding); });
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(databaseImage(db), before);
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("keep"); // bytes of a good 500-record table kept; -1 for the bytes given
        QTest::addColumn<QString>("message");

        QTest::newRow("empty file") << QByteArray() << qint64(-1) << "is not a Paradox table";
        QTest::newRow("text file") << QByteArray("姓名,专业\n张三,会计\n") << qint64(-1) << "is not a Paradox table";
        QTest::newRow("cut in the header") << QByteArray() << qint64(100) << "is truncated";
        QTest::newRow("cut after the header") << QByteArray() << qint64(2048) << "is truncated";
        QTest::newRow("cut in the data") << QByteArray() << qint64(9000) << "is truncated";
        // With -2 no file is written at all, so the path points to nothing.
        QTest::newRow("missing") << QByteArray() << qint64(-2) << "does not exist";
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, keep);
        QFETCH(QString, message);
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        // A good table is written first and its leading bytes are read into the fetched variable.
        // The file is then emptied and rewritten with just those, so both kinds of row end in the
        // same write below.
        if (keep >= 0) {
            {
                ParadoxFixture table(path, ParadoxFixture::attendanceFields());
                for (int i = 0; i < 500; ++i)
                    table.append({QStringLiteral("张三"), QStringLiteral("会计")});
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bytes = file.read(keep);
        }
        if (keep != -2) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }

        const QByteArray before = databaseImage(db);
        const QString error = errorOf([&] { import(path); });
        QVERIFY2(error.contains(path) && error.contains(message), qPrintable(error));
        QCOMPARE(databaseImage(db), before);
    }

    // Every valid layout imports every record on the chain, in chain order.
    void layouts_data()
    {
        // The version bytes sit at the edges of each range: 3 is 3.0, 4 is 3.5, 5 and 9 are 4.0,
        // 10 and 11 are 5.0, and 12 is 7.0.
        QTest::addColumn<int>("versionByte");
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("edit");

        QTest::newRow("7.0") << 12 << false << 1000 << int(Edit::None);
        QTest::newRow("5.0") << 11 << false << 1000 << int(Edit::None);
        QTest::newRow("5.0, first byte") << 10 << false << 100 << int(Edit::None);
        QTest::newRow("4.0") << 5 << false << 1000 << int(Edit::None);
        QTest::newRow("4.0, last byte") << 9 << false << 100 << int(Edit::None);
        QTest::newRow("3.5") << 4 << false << 1000 << int(Edit::None);
        QTest::newRow("3.0") << 3 << false << 1000 << int(Edit::None);
        // No records at all: the import must return 0 and not take the file for a damaged one.
        QTest::newRow("empty table") << 12 << false << 0 << int(Edit::None);
        QTest::newRow("emptied block off the chain") << 12 << false << 1000 << int(Edit::EmptiedBlockOffChain);
        QTest::newRow("emptied block in the chain") << 12 << false << 1000 << int(Edit::EmptiedBlockInChain);
        QTest::newRow("file order differs from chain order") << 12 << false << 1000 << int(Edit::ReversedBlocks);
        QTest::newRow("3.0, emptied blocks, reversed") << 3 << false << 1000 << int(Edit::EmptiedAndReversed);
        QTest::newRow("keyed, primary index beside") << 12 << true << 1000 << int(Edit::PrimaryIndexBeside);
        QTest::newRow("keyed, no primary index") << 12 << true << 1000 << int(Edit::None);
        QTest::newRow("keyed 4.0, emptied blocks, reversed") << 5 << true << 1000 << int(Edit::EmptiedAndReversed);
    }
    void layouts()
    {
        QFETCH(int, versionByte);
        QFETCH(bool, keyed);
        QFETCH(int, records);
        QFETCH(int, edit);
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        ParadoxFixture::Options options;
        options.versionByte = versionByte;
        options.keyed = keyed;
        QVariantList names = writeNumberedTable(path, records, options);
        const QList<qint64> emptied = applyEdit(path, Edit(edit));
        // Goes from the highest number down, so that a removal does not shift the ones still to
        // come. For records 21 and 22, index 21 goes first and then 20; the other way round the
        // second removal would hit record 23. The 1 is taken off because records count from 1.
        for (auto it = emptied.rbegin(); it != emptied.rend(); ++it)
            names.removeAt(*it - 1);

        QCOMPARE(import(path), qint64(names.size()));
        QCOMPARE(db.column(AttendanceTable::name), names);
        // An empty table gives empty columns, on which first() and last() may not be called. The
        // edits empty block 2 or 3 and not the end of the chain, so the last row still carries the
        // date of the last record.
        if (records > 0) {
            QCOMPARE(db.column(AttendanceTable::date).last().toString(), QDate(2024, 1, 1).addDays(records).toString(Qt::ISODate));
            QCOMPARE(db.column(AttendanceTable::classStart).first(), QVariant(QStringLiteral("08:00:00.000")));
        }
    }

    // A damaged file is refused with its reason, before anything is written.
    void damaged_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("message");

        QTest::newRow("chain loops") << int(Edit::ChainLoops)
                                     << "is damaged: its chain of data blocks loops (block 3 points back to block 2)";
        // The message is matched only up to the number, because the target block depends on how
        // many blocks the table takes.
        QTest::newRow("block number outside the file") << int(Edit::NextBeyondFile) << "is damaged: block 2 points to block";
        QTest::newRow("first block outside the file") << int(Edit::FirstBeyondFile)
                                                      << "is damaged: its header points to block 999, beyond the";
        QTest::newRow("block claims more records than fit") << int(Edit::TooManyRecords) << "but only";
        QTest::newRow("block's records not whole") << int(Edit::NotWholeRecords) << "not a whole number of";
        QTest::newRow("records do not add up") << int(Edit::CountDoesNotAddUp)
                                               << "its header counts 1001 records, its chain of data blocks holds 1000";
        QTest::newRow("shorter than its blocks") << int(Edit::ShorterThanBlocks) << "is truncated";
        QTest::newRow("version after 7") << int(Edit::VersionAfterSeven) << "a version after 7";
    }
    void damaged()
    {
        QFETCH(int, edit);
        QFETCH(QString, message);
        TestDatabase db;
        // The rows already there, with append set below, make sure that the file is the cause of
        // the refusal and not the filled target. They also give the import something it must leave
        // alone.
        db.fillRows(2);
        const QString path = db.folder() + QStringLiteral("/kq.db");
        writeNumberedTable(path, 1000);
        applyEdit(path, Edit(edit));
        const QByteArray before = databaseImage(db);

        const QString error = errorOf([&] { import(path, QStringLiteral("GBK"), true); });
        QVERIFY2(error.startsWith(QStringLiteral("The file %1 ").arg(path)) && error.contains(message), qPrintable(error));
        QCOMPARE(databaseImage(db), before);
    }

    void primaryIndexIsNotATable()
    {
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        ParadoxFixture::Options options;
        options.keyed = true;
        writeNumberedTable(path, 10, options);
        ParadoxFixture::writePrimaryIndex(path, ParadoxFixture::attendanceFields().first());
        // The index that writePrimaryIndex() puts beside the table, under the same base name.
        const QString index = db.folder() + QStringLiteral("/kq.PX");
        const QString error = errorOf([&] { import(index); });
        QVERIFY2(error == QStringLiteral("The file %1 is a Paradox index or other Paradox file, not a table (.db)").arg(index),
                 qPrintable(error));
    }

    void passwordProtectedTableIsRefused()
    {
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        ParadoxFixture::Options options;
        options.password = "secret";
        writeNumberedTable(path, 10, options);
        const QByteArray before = databaseImage(db);
        const QString error = errorOf([&] { import(path); });
        QVERIFY2(error.contains("is protected by a password; this import does not decrypt tables"), qPrintable(error));
        QCOMPARE(databaseImage(db), before);
    }

    // When the nine fields are not found, the message names the fields the file holds and
    // suggests --encoding: the one (the header's code page, GBK) that finds them, even
    // where the chosen one reads the names without an error; else when their names are
    // not text in the chosen one.
    void missingFieldsNameWhatTheFileHolds_data()
    {
        // The fixture writes the field names in GBK, and each row reads them in a chosen encoding.
        // The hint depends on whether another encoding would find all nine fields.
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<bool>("dropStatus");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("hint"); // empty: no encoding suggested
        QTest::addColumn<QString>("shownAs"); // how the first field's name is shown

        const QString header = QStringLiteral("; read as CP936 text they are the declared fields: give --encoding CP936.");
        // These bytes are not valid UTF-8, so the name is shown byte by byte in hexadecimal.
        QTest::newRow("names not text in the chosen code page")
            << "UTF-8" << false << "Table1: Field '姓名' not found. The file " << header << "'\\xd0\\xd5\\xc3\\xfb'";
        // BIG5 turns the bytes into other characters without an error, so only the comparison with
        // the declared names can tell that it is wrong. The expected name is left empty, and the
        // test then checks just the words before it.
        QTest::newRow("names read without error in the wrong code page")
            << "BIG5" << false << "Table1: Field '姓名' not found. The file " << header << "";
        // CP1252 has one character for each byte, so the two characters of the name show up as
        // four.
        QTest::newRow("names read as Latin-1")
            << "CP1252" << false << "Table1: Field '姓名' not found. The file " << header << "'ÐÕÃû'";
        QTest::newRow("a field missing") << "GBK" << true << "Table1: Field '状态' not found. The file " << ""
                                         << "'姓名', '专业', '授课老师', '日期'";
        // With the status field gone, GBK would not find all nine either, so no encoding may be
        // suggested even though BIG5 misreads the names.
        QTest::newRow("a field missing, read as BIG5") << "BIG5" << true << "Table1: Field '姓名' not found. The file "
                                                       << "" << "";
    }
    void missingFieldsNameWhatTheFileHolds()
    {
        QFETCH(QString, encoding);
        QFETCH(bool, dropStatus);
        QFETCH(QString, message);
        QFETCH(QString, hint);
        QFETCH(QString, shownAs);
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        QList<Field> fields = ParadoxFixture::attendanceFields();
        // The status is the last of the nine fields, the one the message then reports.
        if (dropStatus)
            fields.removeLast();
        {
            ParadoxFixture table(path, fields);
            table.append({QStringLiteral("张三")});
        }
        const QByteArray before = databaseImage(db);
        const QString error = errorOf([&] { import(path, encoding); });
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // An error without a hint must not contain its wording anywhere; one with a hint must end
        // in it.
        if (hint.isEmpty())
            QVERIFY2(!error.contains("read as"), qPrintable(error));
        else
            QVERIFY2(error.endsWith(hint), qPrintable(error));
        QVERIFY2(error.contains("holds the fields " + shownAs), qPrintable(error));
        QCOMPARE(databaseImage(db), before);
    }

    void dryRunReadsEverythingAndWritesNothing()
    {
        TestDatabase db;
        // The target holds a row and the survey below runs without append. An import would be
        // refused in that state, but the survey must still report.
        db.fillRows(1);
        const QString path = db.folder() + QStringLiteral("/kq.db");
        {
            // Version byte 5, keyed and without a password, which the survey has to report as
            // version 4.0 with a key.
            ParadoxFixture table(path, oldFields(), {5, true, {}});
            table.append(recordWith(oldFields(), AttendanceTable::name, QStringLiteral("张三")));
            // Records 2 and 3 are bad in different fields. Both must be listed, so the survey has
            // to go on after the first problem, where an import ends.
            table.append(recordWith(oldFields(), AttendanceTable::name, QVariant(QByteArray("\xff\xff"))));
            table.append(recordWith(oldFields(), AttendanceTable::teacher, QVariant(QByteArray("\x81\x20"))));
        }
        // A block off the chain adds no records, so the count stays at 3.
        ParadoxFixture::appendEmptiedBlock(path);
        const QByteArray before = databaseImage(db);

        const ParadoxImport::Survey survey = ParadoxImport({path, QStringLiteral("GBK"), false}).survey();
        QCOMPARE(survey.records, 3);
        QCOMPARE(survey.version, QStringLiteral("4.0"));
        QVERIFY(survey.keyed);
        QCOMPARE(survey.fields.size(), 10);
        QCOMPARE(survey.fields.first(), QStringLiteral("编号 (long, 4 bytes)"));
        QCOMPARE(survey.fields.at(1), QStringLiteral("姓名 (alpha, 8 bytes)"));
        QCOMPARE(survey.problems.size(), 2);
        QVERIFY2(survey.problems.at(0).contains("record 2: the field '姓名' is not GBK text"), qPrintable(survey.problems.at(0)));
        QVERIFY2(survey.problems.at(1).contains("record 3: the field '授课老师'"), qPrintable(survey.problems.at(1)));
        QCOMPARE(databaseImage(db), before);
    }

    // A server that stops answering during the import is given up within the statement
    // limit with a clear message, and the table stays as it was.
    void frozenServerDuringImport()
    {
        const QString cluster = qEnvironmentVariable("KAOQIN_TEST_PGDATA");
        if (!TestDatabase::isPostgres() || cluster.isEmpty())
            QSKIP("needs a PostgreSQL server this test may stop (KAOQIN_TEST_PGDATA)");
        TestDatabase db;
        db.fillRows(2);
        const QString path = db.folder() + QStringLiteral("/kq.db");
        // Enough for three statements of 10,000 rows, so the server freezes while there is still
        // much to send.
        writeNumberedTable(path, 30'000);
        const QByteArray before = databaseImage(db);

        // Declared outside the lambda so that the server stays frozen after the import has failed,
        // until the reset below.
        std::optional<FrozenServer> frozen;
        QElapsedTimer timer;
        const QString error = errorOf([&] {
            ParadoxImport({path, QStringLiteral("GBK"), true}).run([&](qint64, qint64) {
                // Only the first progress call freezes the server. The clock starts with it, so
                // the time measured is the wait and not the work before it.
                if (!frozen) {
                    frozen.emplace(cluster);
                    timer.start();
                }
            });
        });
        QVERIFY(frozen && frozen->isFrozen());
        // The limit of 5 s for a statement plus 1.5 s to spare for giving up and reporting.
        QVERIFY2(timer.elapsed() < 6500, qPrintable(QString::number(timer.elapsed())));
        // Has to come before the next databaseImage(), which needs an answer from the same server.
        frozen.reset();
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write records 1 to 10000 of %1: the connection").arg(path))
                     && error.contains("the server did not answer within 5 s"),
                 qPrintable(error));
        QCOMPARE(databaseImage(db), before);
    }

    // A row the database refuses ends the import with the records it was written with; on
    // PostgreSQL that shows when the next statement of rows is sent.
    void rowRefusedByTheDatabase()
    {
        TestDatabase db;
        db.fillRows(1);
        // Both branches refuse the same name and carry no_bad_name into the error text, by a check
        // constraint on PostgreSQL and by a trigger that aborts the insert on SQLite.
        if (TestDatabase::isPostgres())
            db.exec(QStringLiteral("ALTER TABLE kq ADD CONSTRAINT no_bad_name CHECK (\"姓名\" <> '坏')"));
        else
            db.exec(QStringLiteral("CREATE TRIGGER no_bad_name BEFORE INSERT ON kq WHEN NEW.\"姓名\" = '坏' "
                                   "BEGIN SELECT RAISE(ABORT, 'no_bad_name'); END"));
        const QString path = db.folder() + QStringLiteral("/kq.db");
        // PostgreSQL needs three statements of rows, the refused one in the second.
        const int records = TestDatabase::isPostgres() ? 25'000 : 100;
        // Record 12,345 lies in the second statement, records 10,001 to 20,000, and the error can
        // only name that range. On SQLite the expected message names record 50 itself.
        const int refused = TestDatabase::isPostgres() ? 12'345 : 50;
        {
            ParadoxFixture table(path, ParadoxFixture::attendanceFields());
            for (int i = 1; i <= records; ++i)
                table.append({i == refused ? QStringLiteral("坏") : QStringLiteral("好")});
        }
        const QByteArray before = databaseImage(db);
        const QString error = errorOf([&] { import(path, QStringLiteral("GBK"), true); });
        const QString where = TestDatabase::isPostgres() ? QStringLiteral("Cannot write records 10001 to 20000 of %1")
                                                         : QStringLiteral("Cannot insert record 50 of %1");
        QVERIFY2(error.startsWith(where.arg(path)) && error.contains("no_bad_name") && !error.contains("lost"), qPrintable(error));
        QCOMPARE(databaseImage(db), before);
    }

    void targetWithRowsNeedsAppend()
    {
        TestDatabase db;
        db.fillRows(2);
        const QString path = db.folder() + QStringLiteral("/kq.db");
        {
            ParadoxFixture table(path, ParadoxFixture::attendanceFields());
            table.append({QStringLiteral("李四")});
        }
        // Caught by type instead of through errorOf(), so the test also fixes that a filled target
        // raises RefusedInput; another exception would fail it.
        try {
            import(path);
            QFAIL("imported into a table that holds rows");
        } catch (const RefusedInput &refused) {
            QVERIFY2(refused.message().contains("already holds rows"), qPrintable(refused.message()));
        }
        QCOMPARE(db.rowCount(), 2);

        // The same file goes in once append is set, and its row comes after the two that were
        // there.
        QCOMPARE(import(path, QStringLiteral("GBK"), true), 1);
        QCOMPARE(db.column(AttendanceTable::name).last(), QVariant(QStringLiteral("李四")));
        QCOMPARE(db.rowCount(), 3);
    }

    void failureLeavesTargetAsItWas()
    {
        TestDatabase db;
        db.fillRows(3);
        const QString path = db.folder() + QStringLiteral("/kq.db");
        {
            ParadoxFixture table(path, ParadoxFixture::attendanceFields());
            // The loop stops at 899, so the bad text lands in record 900. By then many good
            // records have been read, and none of them may remain beside the three rows from
            // before.
            for (int i = 1; i < 900; ++i)
                table.append({QStringLiteral("王五")});
            table.append({QByteArray("\xff\xff")});
        }
        const QByteArray before = databaseImage(db);
        const QString error = errorOf([&] { import(path, QStringLiteral("GBK"), true); });
        QVERIFY2(error.contains("record 900"), qPrintable(error));
        QCOMPARE(databaseImage(db), before);
    }
};

// Supplies a main() with a core application and no window system. The moc file is included after
// the class because a Q_OBJECT class defined in a source file needs its generated code in the same
// file.
QTEST_GUILESS_MAIN(ParadoxImportTest)
#include "tst_paradoximport.moc"
