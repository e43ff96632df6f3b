#include "AdminProcess.h"
#include "AttendanceTable.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QFile>
#include <QTest>

#include <memory>

namespace {

// The keys of the test's [kq] group as key=value arguments.
QStringList connectionKeys(const TestDatabase &db)
{
    QStringList keys = db.aliasGroup().split(u'\n', Qt::SkipEmptyParts);
    keys.removeAll("[kq]");
    keys.removeAll("driver=postgresql");
    return keys;
}

} // namespace

// kaoqin-admin init --postgresql and check, run for real against the test server.
class AdminPostgresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("runs against PostgreSQL only (KAOQIN_TEST_DRIVER=postgresql)");
    }

    void initCreatesTableThenGroupAndNeverOverwrites()
    {
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        const QStringList keys = connectionKeys(db);
        QFile::remove(db.databasesIni());

        const AdminRun first = admin(QStringList{"init", "--postgresql"} + keys);
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(first.out.contains("Created the empty table kq in host="), qPrintable(first.out));
        QCOMPARE(QFile::permissions(db.databasesIni()) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('张三')");

        const AdminRun again = admin(QStringList{"init", "--postgresql"} + keys);
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.contains("already defined") && again.out.contains("The table kq already exists"),
                 qPrintable(again.out));
        QCOMPARE(db.column("姓名"), QVariantList{"张三"});

        const AdminRun check = admin({"check"});
        QVERIFY2(check.out.contains("kq.db: 1 rows"), qPrintable(check.out + check.err));
        auto table = openAttendanceTable();
        QCOMPARE(table->fieldValue(AttendanceTable::name), QVariant("张三"));
    }

    void initRefusesAndWritesNothing_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("password") << QStringList{"host=127.0.0.1", "password=s3cret"} << 2
                                  << "passwords are never written to databases.ini";
        QTest::newRow("not a key") << QStringList{"127.0.0.1"} << 2 << "takes connection keys as key=value";
        QTest::newRow("server not reachable") << QStringList{"host=127.0.0.1", "port=1"} << 1
                                              << "Cannot connect to the PostgreSQL server";
    }
    void initRefusesAndWritesNothing()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        QFile::remove(db.databasesIni());
        const AdminRun run = admin(QStringList{"init", "--postgresql"} + keys);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!run.err.contains("s3cret"));
        QVERIFY(!QFile::exists(db.databasesIni()));
    }

    void checkReportsATableWithoutKey()
    {
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        db.exec("CREATE TABLE kq (\"姓名\" varchar(8), \"专业\" varchar(10), \"授课老师\" varchar(8), \"日期\" date, "
                "\"该次上课时间\" time, \"该次下课时间\" time, \"本次上课共用时间\" time, \"累计时间\" time, \"状态\" time)");
        const AdminRun check = admin({"check"});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.err.contains("has no usable key column id"), qPrintable(check.err));
    }
};

QTEST_GUILESS_MAIN(AdminPostgresTest)
#include "tst_adminpostgres.moc"
