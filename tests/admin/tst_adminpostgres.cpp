/*
 * Runs kaoqin-admin against PostgreSQL and judges it by its exit code, its output and what it
 * leaves in databases.ini and the table kq. A test first makes a TestDatabase, whose configuration
 * the tool then works on; the init tests delete its databases.ini, so that a file found afterwards
 * can only be the tool's own. The encryption tests share one TLS server, which a data function
 * starts, so their order of declaration, which is the order Qt Test runs them in, has to stay.
 */
#include "AdminProcess.h"
#include "AttendanceTable.h"
#include "Table.h"
#include "TestDatabase.h"
#include "TlsTestServer.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace {

// The keys of the test's [kq] group as key=value arguments.
QStringList connectionKeys(const TestDatabase &db)
{
    // init takes bare key=value arguments and refuses anything else with exit code 2, so the group
    // header has to go. The driver line goes too, because --postgresql already says it. A group of
    // "[kq]", "driver=postgresql" and "host=/tmp" thus leaves just "host=/tmp".
    QStringList keys = db.aliasGroup().split(u'\n', Qt::SkipEmptyParts);
    keys.removeAll("[kq]");
    keys.removeAll("driver=postgresql");
    return keys;
}

} // namespace

// kaoqin-admin init --postgresql and check, run for real against the test server, and
// against a TLS server of the test's own for what they report on encryption.
class AdminPostgresTest : public QObject
{
    Q_OBJECT

private:
    // Null until initAndCheckReportEncryption_data() fills it; the encryption tests after that use
    // it without asking.
    std::unique_ptr<TlsTestServer> m_tlsServer;

private Q_SLOTS:
    // A skip in initTestCase() skips the whole class, so no test below has to ask for the driver
    // again.
    void initTestCase()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("runs against PostgreSQL only (KAOQIN_TEST_DRIVER=postgresql)");
    }

    // Ends the server while the test framework is still running; with no server started, resetting
    // the null pointer does nothing.
    void cleanupTestCase() { m_tlsServer.reset(); }

    void initCreatesTableThenGroupAndNeverOverwrites()
    {
        // Made without the table kq, because creating it is what init has to show here.
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        const QStringList keys = connectionKeys(db);
        QFile::remove(db.databasesIni());

        const AdminRun first = admin(QStringList{"init", "--postgresql"} + keys);
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(first.out.contains("Created the empty table kq in host="), qPrintable(first.out));
        QVERIFY2(first.out.contains(": not encrypted (a Unix socket on this machine)"), qPrintable(first.out));
        // The mask keeps the owner, group and other digits and leaves out 0x0700, Qt's bits for
        // the current user, which would repeat the owner's. What must remain is 0x6000: read and
        // write for the owner, nothing for anybody else.
        QCOMPARE(QFile::permissions(db.databasesIni()) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
        // This row is the witness for the second init: a table dropped and made anew would come
        // back empty.
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('张三')");

        // Finding everything in place already counts as success, so init can be repeated with the
        // same keys.
        const AdminRun again = admin(QStringList{"init", "--postgresql"} + keys);
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.contains("already defined") && again.out.contains("The table kq already exists"),
                 qPrintable(again.out));
        QCOMPARE(db.column("姓名"), QVariantList{"张三"});

        const AdminRun check = admin({"check"});
        QVERIFY2(check.out.contains("kq.db: 1 rows") && check.out.contains("not encrypted"),
                 qPrintable(check.out + check.err));
        auto table = openAttendanceTable();
        QCOMPARE(table->fieldValue(AttendanceTable::name), QVariant("张三"));
        // The table init made sends change notices: check has nothing to say of them.
        QVERIFY2(!check.out.contains("change notices"), qPrintable(check.out));
        // The watch method is asked for after followOthers(), and "notify" shows that the triggers
        // init made are really picked up by the application's own table class.
        table->followOthers();
        QCOMPARE(table->changeWatchMethod(), QStringLiteral("notify"));
    }

    // A table from before the change notices: check says so, upgrade adds them once, and
    // a bulk write then sends one notice that names no rows.
    void upgradeAddsChangeNotices()
    {
        TestDatabase db;
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('张三')");
        const AdminRun old = admin({"check"});
        QCOMPARE(old.exitCode, 0);
        // Missing notices are advice and no failure: the exit code above stays 0, unlike for a
        // table without its key column.
        QVERIFY2(old.out.contains("Not set up yet (kaoqin-admin upgrade adds it): change notices: the table kq "
                                  "sends no change notices"),
                 qPrintable(old.out));

        const AdminRun first = admin({"upgrade"});
        // The message says what is there after the step, not what was missing before.
        QVERIFY2(first.exitCode == 0 && first.out.contains("change notices: added")
                     && first.out.contains("there now: notices by which the desks") && !first.out.contains("sends no change notices"),
                 qPrintable(first.out + first.err));
        // The trigger names are internal, so no message that mentions them may get through to the
        // user.
        QVERIFY2(!first.err.contains("kaoqin_notify"), qPrintable(first.err));
        const AdminRun again = admin({"upgrade"});
        QVERIFY2(again.exitCode == 0 && again.out.contains("change notices: up to date"), qPrintable(again.out + again.err));
        QVERIFY2(!admin({"check"}).out.contains("change notices"), qPrintable(admin({"check"}).out));
        QCOMPARE(db.column(AttendanceTable::name), QVariantList{"张三"});
        // Still four triggers after two upgrades, so the second run added none. The cast to
        // regclass limits the count to this database's kq as the search path finds it.
        QCOMPARE(db.scalar("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'kq'::regclass AND tgname LIKE 'kaoqin_notify_%'")
                     .toInt(),
                 4);
    }

    void initRefusesAndWritesNothing_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Exit code 2 stands for arguments refused as they are written, 1 for a value or a server
        // that fails once init works with it.
        QTest::newRow("password") << QStringList{"host=127.0.0.1", "password=s3cret"} << 2
                                  << "passwords are never written to databases.ini";
        QTest::newRow("not a key") << QStringList{"127.0.0.1"} << 2 << "takes connection keys as key=value";
        QTest::newRow("key passphrase") << QStringList{"host=127.0.0.1", "sslpassword=s3cret"} << 2
                                        << "passwords are never written to databases.ini";
        // libpq separates the keys of a connection string by spaces, so this value, passed on as
        // it is, would end at ca.crt and smuggle in sslmode=disable as a second key. init has to
        // refuse it instead of connecting unencrypted.
        QTest::newRow("path that adds a key")
            << QStringList{"host=127.0.0.1", "sslrootcert=/etc/ca.crt sslmode=disable"} << 1
            << "has the sslrootcert '/etc/ca.crt sslmode=disable', which cannot be passed on";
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
        // The refusal may name the key but must not repeat its value, since terminal output ends
        // up in logs and scrollback.
        QVERIFY(!run.err.contains("s3cret"));
        QVERIFY(!QFile::exists(db.databasesIni()));
    }

    void initAndCheckReportEncryption_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("state");
        // The server starts here because the rows below need the path of its certificate, and a
        // data function runs once before all of its rows. An exception would end the whole test
        // program; caught, it becomes a failure with its reason.
        try {
            m_tlsServer = std::make_unique<TlsTestServer>();
        } catch (const std::runtime_error &error) {
            QFAIL(error.what());
        }
        // Relative to the tool's working folder, which it inherits from the test.
        const QString school = QDir::current().relativeFilePath(m_tlsServer->school().certificate());
        QTest::newRow("verify-full") << QStringList{"host=localhost", "sslmode=verify-full", "sslrootcert=" + school}
                                     << "the server's certificate verified (sslmode=verify-full)";
        QTest::newRow("verify-ca") << QStringList{"host=127.0.0.1", "sslmode=verify-ca", "sslrootcert=" + school}
                                   << "the server's certificate verified, not its host name (sslmode=verify-ca)";
        QTest::newRow("require") << QStringList{"host=localhost", "sslmode=require"}
                                 << "the server's certificate not verified (sslmode=require;";
        // With an authority file at hand libpq treats require like verify-ca, so the report has to
        // follow what was really checked and not the mode's name alone.
        QTest::newRow("require with an authority file")
            << QStringList{"host=127.0.0.1", "sslmode=require", "sslrootcert=" + school}
            << "the server's certificate verified, not its host name (sslmode=require)";
        QTest::newRow("libpq's default") << QStringList{"host=localhost"}
                                         << "the server's certificate not verified (sslmode=prefer;";
        QTest::newRow("disable") << QStringList{"host=localhost", "sslmode=disable"}
                                 << ": not encrypted (sslmode=disable)";
    }
    void initAndCheckReportEncryption()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, state);
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        QFile::remove(db.databasesIni());
        keys << "port=" + QString::number(m_tlsServer->port()) << "dbname=" + TlsTestServer::database << "user=postgres";

        const AdminRun init = admin(QStringList{"init", "--postgresql"} + keys);
        QCOMPARE(init.exitCode, 0);
        const AdminRun check = admin({"check"});
        QCOMPARE(check.exitCode, 0);
        // init and check must describe the same connection in the same words. Only the disable row
        // has "not encrypted" in its state, so there the cipher text must be missing, and in the
        // other five it must be present. TLS_ begins the names of the TLS 1.3 cipher suites.
        for (const QString &out : {init.out, check.out}) {
            QVERIFY2(out.contains(state), qPrintable(out));
            QCOMPARE(out.contains("encrypted with TLSv1.3 (TLS_"), !state.contains("not encrypted"));
        }
        // The rows give the certificate by a relative path, which would point elsewhere once the
        // tool runs from another folder, so init has to store it absolute. Rows without
        // sslrootcert read back empty and pass.
        const QString writtenRoot = QSettings(db.databasesIni(), QSettings::IniFormat).value("kq/sslrootcert").toString();
        QVERIFY2(writtenRoot.isEmpty() || QDir::isAbsolutePath(writtenRoot), qPrintable(writtenRoot));
        QVERIFY(writtenRoot.isEmpty() || QFile::exists(writtenRoot));
    }

    void initRefusesAServerItCannotVerify()
    {
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        QFile::remove(db.databasesIni());
        // The right authority with the wrong name: the chain can be verified, and only the host
        // name stands in the way.
        const AdminRun init = admin({"init", "--postgresql", "host=127.0.0.1",
                                     "port=" + QString::number(m_tlsServer->port()), "dbname=" + TlsTestServer::database,
                                     "user=postgres", "sslmode=verify-full",
                                     "sslrootcert=" + m_tlsServer->school().certificate()});
        QCOMPARE(init.exitCode, 1);
        QVERIFY2(init.err.contains("does not match host name \"127.0.0.1\""), qPrintable(init.err));
        QVERIFY(!QFile::exists(db.databasesIni()));
    }

    void checkReportsATableWithoutKey()
    {
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        // The nine attendance columns without id. Rows could not be told apart for changes, so
        // check fails here with exit code 1.
        db.exec("CREATE TABLE kq (\"姓名\" varchar(8), \"专业\" varchar(10), \"授课老师\" varchar(8), \"日期\" date, "
                "\"该次上课时间\" time, \"该次下课时间\" time, \"本次上课共用时间\" time, \"累计时间\" time, \"状态\" time)");
        const AdminRun check = admin({"check"});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.err.contains("has no usable key column id"), qPrintable(check.err));
    }
};

// The class needs no GUI application. Its moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AdminPostgresTest)
#include "tst_adminpostgres.moc"
