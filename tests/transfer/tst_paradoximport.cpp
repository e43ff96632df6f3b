#include "AttendanceTable.h"
#include "ErrorOf.h"
#include "ParadoxFixture.h"
#include "ParadoxImport.h"
#include "RefusedInput.h"
#include "TestDatabase.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

namespace {

using Field = ParadoxFixture::Field;
using Type = ParadoxFixture::Type;

// The old table's nine fields behind an extra first field: fields are found by name.
QList<Field> oldFields()
{
    return QList<Field>{{ParadoxFixture::gbk(QStringLiteral("编号")), Type::Long, 0}} + ParadoxFixture::attendanceFields();
}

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
    QVariantList record(fields.size());
    record[0] = 7;
    record[indexOf(fields, field)] = value;
    return record;
}

qint64 import(const QString &path, const QString &encoding = QStringLiteral("GBK"), bool append = false)
{
    return ParadoxImport({path, encoding, append}).run();
}

} // namespace

// Paradox tables made with pxlib's writer, imported into the table of kq (SQLite, or
// PostgreSQL under KAOQIN_TEST_DRIVER=postgresql).
class ParadoxImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("five characters cut to four") << name << int(Type::Alpha) << 20 << text("欧阳娜娜娜")
                                                     << text("欧阳娜娜");
        QTest::newRow("cut between whole characters") << AttendanceTable::teacher << int(Type::Alpha) << 12
                                                      << text("Mr王老师xx") << text("Mr王老师");
        QTest::newRow("major of ten bytes") << AttendanceTable::major << int(Type::Alpha) << 10 << text("计算机应用")
                                            << text("计算机应用");
        QTest::newRow("half a character at the end") << name << int(Type::Alpha) << 8
                                                     << QVariant(QByteArray("\xd5\xc5\xc8")) << text("张");
        QTest::newRow("empty text") << name << int(Type::Alpha) << 8 << QVariant() << QVariant();
        QTest::newRow("date") << AttendanceTable::date << int(Type::Date) << 0 << QVariant(QDate(2024, 3, 4))
                              << text("2024-03-04");
        QTest::newRow("date of a timestamp") << AttendanceTable::date << int(Type::Timestamp) << 0
                                             << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59)))
                                             << text("1999-12-31");
        QTest::newRow("empty date") << AttendanceTable::date << int(Type::Date) << 0 << QVariant() << QVariant();
        QTest::newRow("milliseconds") << AttendanceTable::classStart << int(Type::Time) << 0
                                      << QVariant(QTime(8, 0, 0, 123)) << text("08:00:00.123");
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
        fields[indexOf(fields, field)] = {ParadoxFixture::gbk(field), Type(type), length};
        {
            ParadoxFixture table(path, fields);
            table.append(recordWith(fields, field, stored));
        }

        QCOMPARE(import(path), 1);
        const QVariantList column = db.column(field);
        QCOMPARE(column.size(), 1);
        QCOMPARE(column.first().isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(column.first().toString(), expected.toString());
        if (field != AttendanceTable::date)
            QVERIFY(db.column(AttendanceTable::date).first().isNull());
    }

    void everyRecordInOrderAcrossBlocks()
    {
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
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
        QCOMPARE(db.column(AttendanceTable::date).last().toString(), QStringLiteral("2026-09-27"));
    }

    void otherEncoding()
    {
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
        QList<Field> fields = ParadoxFixture::attendanceFields();
        for (const FieldDef &declared : AttendanceTable::fields())
            fields[indexOf(fields, declared.name)].name = declared.name.toUtf8();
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

        QTest::newRow("missing field") << AttendanceTable::status << -1 << QVariant() << "GBK"
                                       << "Table1: Field '状态' not found";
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
        QTest::newRow("text that is not GBK") << AttendanceTable::name << int(Type::Alpha)
                                              << QVariant(QByteArray("ok\x81\x20x")) << "GBK"
                                              << "record 3: the field '姓名' is not GBK text";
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
        if (type < 0)
            fields.removeAt(index);
        else
            fields[index] = {ParadoxFixture::gbk(field), Type(type), fields.at(index).length ? fields.at(index).length : 8};
        {
            ParadoxFixture table(path, fields);
            const QVariantList good = recordWith(fields, AttendanceTable::major, QStringLiteral("好"));
            table.append(good);
            table.append(good);
            table.append(type < 0 ? good : recordWith(fields, field, stored));
        }

        const QString error = errorOf([&] { import(path, encoding); });
        QVERIFY2(error.contains(message), qPrintable(error));
        QCOMPARE(db.rowCount(), 0);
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
        QTest::newRow("missing") << QByteArray() << qint64(-2) << "does not exist";
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, keep);
        QFETCH(QString, message);
        TestDatabase db;
        const QString path = db.folder() + QStringLiteral("/kq.db");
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

        const QString error = errorOf([&] { import(path); });
        QVERIFY2(error.contains(path) && error.contains(message), qPrintable(error));
        QCOMPARE(db.rowCount(), 0);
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
        try {
            import(path);
            QFAIL("imported into a table that holds rows");
        } catch (const RefusedInput &refused) {
            QVERIFY2(refused.message().contains("already holds rows"), qPrintable(refused.message()));
        }
        QCOMPARE(db.rowCount(), 2);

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
            for (int i = 1; i < 900; ++i)
                table.append({QStringLiteral("王五")});
            table.append({QByteArray("\xff\xff")});
        }
        const QString error = errorOf([&] { import(path, QStringLiteral("GBK"), true); });
        QVERIFY2(error.contains("record 900"), qPrintable(error));
        QCOMPARE(db.rowCount(), 3);
    }
};

QTEST_GUILESS_MAIN(ParadoxImportTest)
#include "tst_paradoximport.moc"
