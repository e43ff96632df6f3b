#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "ErrorOf.h"
#include "ChangeWatch.h"
#include "PostgresChangeTrigger.h"
#include "PostgresChangeWatch.h"
#include "FrozenServer.h"
#include "KaoqinError.h"
#include "ScopedEnvironment.h"
#include "Engine.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <memory>

using namespace AttendanceTable;

namespace {

const QString nineColumns = QStringLiteral(
    "\"姓名\" varchar(8), \"专业\" varchar(10), \"授课老师\" varchar(8), \"日期\" date, \"该次上课时间\" time(3), "
    "\"该次下课时间\" time(3), \"本次上课共用时间\" time(3), \"累计时间\" time(3), \"状态\" time(3)");

QString lastName(Table &table)
{
    return table.rowCount() > 0 ? table.value(table.rowCount() - 1, 0).toString() : QString();
}

// As a grid paints it: a read that fails shows nothing.
QString shownLastName(Table &table)
{
    try {
        return lastName(table);
    } catch (const KaoqinError &) {
        return {};
    }
}

void installNotices()
{
    const auto connection = DatabaseConfig::open(databaseName);
    PostgresChangeTrigger(*connection, sqlTableName()).install();
}

QString uniqueRole()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("kaoqin_desk_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

// What only a PostgreSQL server has: the key column, connection settings and failures,
// roles that may not write, and connections lost while the program runs.
class PostgresTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("runs against PostgreSQL only (KAOQIN_TEST_DRIVER=postgresql)");
    }

    void tableNeedsUsableKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("usable");
        QTest::newRow("no key column") << "" << false;
        QTest::newRow("id not unique") << "id bigint generated always as identity, " << false;
        QTest::newRow("id of text") << "id text primary key, " << false;
        QTest::newRow("id the server does not fill") << "id bigint primary key, " << false;
        QTest::newRow("serial key") << "id serial primary key, " << true;
        QTest::newRow("identity key") << "id bigint generated always as identity primary key, " << true;
    }
    void tableNeedsUsableKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, usable);
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        db.exec("CREATE TABLE kq (" + key + nineColumns + ")");
        std::unique_ptr<Table> table(AttendanceTable::create());
        const QString error = errorOf([&] { table->open(); });
        if (usable) {
            QCOMPARE(error, QString());
            table->insertWithValues({{name, "张三"}});
            QCOMPARE(db.column(name), QVariantList{"张三"});
            return;
        }
        QVERIFY2(error.startsWith("The table 'kq' in host=") && error.contains("has no usable key column id"),
                 qPrintable(error));
        QVERIFY(!table->isOpen());
    }

    void columnKindsFromTheServersTypes()
    {
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        db.exec("CREATE DOMAIN short_text AS varchar(4)");
        const QList<std::pair<QString, StoredKind>> columns{
            {"varchar(8)", StoredKind::String},   {"char(4)", StoredKind::String},
            {"text", StoredKind::String},         {"short_text", StoredKind::String},
            {"date", StoredKind::Date},           {"time(3)", StoredKind::Time},
            {"time", StoredKind::Time},           {"timestamp(3)", StoredKind::DateTime},
            {"timestamptz", StoredKind::DateTime}, {"smallint", StoredKind::Integer},
            {"integer", StoredKind::Integer},     {"bigint", StoredKind::Integer},
            {"numeric(5,2)", StoredKind::Float},  {"real", StoredKind::Float},
            {"double precision", StoredKind::Float}, {"bytea", StoredKind::Blob},
            {"boolean", StoredKind::Unknown},     {"timetz", StoredKind::Unknown},
            {"interval", StoredKind::Unknown},
        };
        QStringList definitions;
        for (int i = 0; i < columns.size(); ++i)
            definitions << QStringLiteral("c%1 %2").arg(i).arg(columns[i].first);
        db.exec("CREATE TABLE kq (" + definitions.join(", ") + ")");
        db.exec("ALTER TABLE kq DROP COLUMN c0"); // a dropped column is not seen

        const auto connection = DatabaseConfig::open(databaseName);
        const auto described = connection->engine().describe(*connection, "kq");
        QVERIFY(described);
        QCOMPARE(described->columns.size(), columns.size() - 1);
        for (int i = 1; i < columns.size(); ++i) {
            QCOMPARE(described->columns.at(i - 1).name, QStringLiteral("c%1").arg(i));
            QVERIFY2(described->columns.at(i - 1).kind == columns[i].second, qPrintable(columns[i].first));
        }
        QVERIFY(!connection->engine().describe(*connection, "nosuch"));
    }

    void connectionSettingsRefused_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("message");
        QTest::newRow("server not reachable")
            << "host=127.0.0.1\nport=1\ndbname=kq\n"
            << "Cannot connect to the PostgreSQL server of the database name 'kq' (host=127.0.0.1 port=1 dbname=kq): "
               "connection to server at \"127.0.0.1\", port 1 failed: Connection refused";
        QTest::newRow("password in databases.ini")
            << "host=127.0.0.1\npassword=s3cret\n" << "passwords are not kept there: put it in ~/.pgpass";
        QTest::newRow("unknown key") << "host=127.0.0.1\nsslmod=require\n" << "has the unknown key 'sslmod'";
        QTest::newRow("port not a number") << "port=54x\n" << "has the port '54x', which is not a port number";
        QTest::newRow("more keys hidden in the service")
            << "service=kaoqin password=s3cret\n" << "has a service name that is not one";
        QTest::newRow("unknown service") << "service=nosuch\n" << "definition of service \"nosuch\" not found";
        QTest::newRow("sslmode not one of libpq's")
            << "host=127.0.0.1\nsslmode=verify\n" << "has the sslmode 'verify', which is not one of disable, allow, "
                                                      "prefer, require, verify-ca, verify-full";
        QTest::newRow("key passphrase") << "host=127.0.0.1\nsslpassword=s3cret\n"
                                        << "holds the passphrase of a key (key sslpassword=)";
        QTest::newRow("another key hidden in a path")
            << "host=127.0.0.1\nsslrootcert=\"/etc/ca.crt sslmode=disable\"\n"
            << "has the sslrootcert '/etc/ca.crt sslmode=disable', which cannot be passed on to the PostgreSQL client";
        QTest::newRow("quote in a path") << "host=127.0.0.1\nsslcert=/etc/it's.crt\n" << "which cannot be passed on";
        QTest::newRow("empty host in a list")
            << "host=db1,,db2\n" << "has the host list 'db1,,db2', which is not one: host names or addresses separated by commas";
        QTest::newRow("quote in a host list") << "host=db1,'db2'\n" << "has the host list 'db1,'db2'', which is not one";
        QTest::newRow("ports for neither one nor each host")
            << "host=db1,db2,db3\nport=5432,5433\n" << "has 2 ports for 3 hosts (port=5432,5433, host=db1,db2,db3)";
        QTest::newRow("port list with a bad entry")
            << "host=db1,db2\nport=5432,54x\n" << "has the port '5432,54x', which is not a port number";
        QTest::newRow("target_session_attrs not one of libpq's")
            << "host=db1,db2\ntarget_session_attrs=write\n"
            << "has the target_session_attrs 'write', which is not one of any, read-write, read-only, primary, standby, "
               "prefer-standby";
        QTest::newRow("timeout not a number") << "host=db1\nconnect_timeout=5s\n"
                                              << "has the connect_timeout '5s', which is not a whole number";
        QTest::newRow("key text instead of a path")
            << "host=127.0.0.1\nsslkey=\"-----BEGIN PRIVATE KEY-----s3cret-----END PRIVATE KEY-----\"\n"
            << "holds certificate or key text in sslkey=; sslkey takes the path of a file";
    }
    void connectionSettingsRefused()
    {
        QFETCH(QString, keys);
        QFETCH(QString, message);
        TestDatabase db;
        QFile serviceFile(db.folder() + "/pg_service.conf");
        QVERIFY(serviceFile.open(QIODevice::WriteOnly));
        serviceFile.write("[other]\nhost=127.0.0.1\n");
        serviceFile.close();
        const ScopedEnvironment services("PGSERVICEFILE", QFile::encodeName(serviceFile.fileName()));
        db.writeAlias("[kq]\ndriver=postgresql\n" + keys);
        std::unique_ptr<Table> table(AttendanceTable::create());
        const QString error = errorOf([&] { table->open(); });
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY2(!error.contains("s3cret"), qPrintable(error));
        QVERIFY(!table->isOpen());
    }

    // A list of hosts: libpq takes the first that answers and takes writes; the connection
    // names the one that answered.
    void hostListReachesTheServerThatAnswers()
    {
        TestDatabase db;
        db.fillRows(1);
        const QString socketFolder = qEnvironmentVariable("KAOQIN_TEST_PGHOST");
        const QString port = qEnvironmentVariable("KAOQIN_TEST_PGPORT");
        QString keys = db.aliasGroup();
        keys.replace(QRegularExpression("\nhost=[^\n]*"), "\nhost=127.0.0.1," + socketFolder);
        keys.replace(QRegularExpression("\nport=[^\n]*"), "\nport=1," + port);
        db.writeAlias(keys + "target_session_attrs=read-write\nconnect_timeout=2\n");
        auto table = openAttendanceTable();
        QCOMPARE(table->fieldValue(name), QVariant("学生1"));
        QCOMPARE(table->connection()->answeringServer(), "host=" + socketFolder + " (local socket) port=" + port);
        QVERIFY2(table->connection()->description().contains("host=127.0.0.1," + socketFolder + " port=1," + port),
                 qPrintable(table->connection()->description()));
    }

    void serviceFileSuppliesTheKeys()
    {
        TestDatabase db;
        db.fillRows(1);
        // The keys of the test's own group are libpq's keys: they make the service.
        QString service = db.aliasGroup();
        service.replace("[kq]\ndriver=postgresql\n", "[kaoqin]\n");
        QFile file(db.folder() + "/pg_service.conf");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(service.toUtf8());
        file.close();
        const ScopedEnvironment services("PGSERVICEFILE", QFile::encodeName(file.fileName()));
        db.writeAlias("[kq]\ndriver=postgresql\nservice=kaoqin\n");
        auto table = openAttendanceTable();
        QCOMPARE(table->fieldValue(name), QVariant("学生1"));
    }

    void roleThatMayNotWrite_data()
    {
        QTest::addColumn<QString>("grants");
        QTest::addColumn<QString>("afterOpening");
        QTest::addColumn<bool>("readOnlyAtOpening");
        QTest::newRow("select only") << "SELECT" << "" << true;
        QTest::newRow("read-only database")
            << "SELECT, INSERT, UPDATE"
            << "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET default_transaction_read_only = on', "
               "current_database()); END $$"
            << true;
        QTest::newRow("privileges taken away after opening")
            << "SELECT, INSERT, UPDATE" << "REVOKE INSERT, UPDATE ON kq FROM %1" << false;
    }
    void roleThatMayNotWrite()
    {
        QFETCH(QString, grants);
        QFETCH(QString, afterOpening);
        QFETCH(bool, readOnlyAtOpening);
        TestDatabase db;
        db.fillRows(1);
        const QString role = uniqueRole();
        db.exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
        db.exec(QStringLiteral("GRANT %1 ON kq TO %2").arg(grants, role));
        if (readOnlyAtOpening && !afterOpening.isEmpty())
            db.exec(afterOpening);
        db.writeAlias(QString(db.aliasGroup()).replace("user=postgres", "user=" + role));
        auto table = openAttendanceTable();
        if (!readOnlyAtOpening)
            db.exec(afterOpening.arg(role));
        QCOMPARE(table->isReadOnly(), readOnlyAtOpening);

        const QString refused = "Table1: Cannot modify a read-only dataset";
        QCOMPARE(errorOf([&] { table->insertWithValues({{name, "张三"}}); }), refused);
        QCOMPARE(table->state(), Table::State::Browse);
        QCOMPARE(table->rowCount(), 1);
        if (readOnlyAtOpening) {
            QCOMPARE(errorOf([&] { table->edit(); }), refused);
        } else {
            table->edit();
            table->setFieldValue(teacher, "赵老师");
            QCOMPARE(errorOf([&] { table->post(); }), refused);
            QCOMPARE(table->state(), Table::State::Edit);
            QCOMPARE(table->fieldValue(teacher), QVariant("赵老师"));
        }
        QCOMPARE(db.column(teacher), QVariantList{"王老师"});
    }

    void lostConnectionIsReportedAndTheNextCommandConnects_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("byRegister");
        QTest::newRow("connection ended, post") << false << false;
        QTest::newRow("connection ended, register") << false << true;
        QTest::newRow("server restarted, post") << true << false;
        QTest::newRow("server restarted, register") << true << true;
    }
    void lostConnectionIsReportedAndTheNextCommandConnects()
    {
        QFETCH(bool, restart);
        QFETCH(bool, byRegister);
        const QString script = qEnvironmentVariable("KAOQIN_TEST_PGSERVER");
        const QString cluster = qEnvironmentVariable("KAOQIN_TEST_PGDATA");
        if (restart && (script.isEmpty() || cluster.isEmpty()))
            QSKIP("KAOQIN_TEST_PGSERVER and KAOQIN_TEST_PGDATA name no server this test may restart");
        // Statements prepared on the lost connection are not freed on the new one.
        QTest::failOnWarning(QRegularExpression("Unable to free statement"));
        TestDatabase db;
        db.fillRows(1);
        auto table = openAttendanceTable();
        table->insertWithValues({{name, "张三"}}); // acknowledged before the connection goes
        table->first();
        if (!byRegister) {
            table->edit();
            table->setFieldValue(accumulated, QTime(1, 2, 3, 4));
        }

        if (restart)
            QCOMPARE(QProcess::execute("sh", {script, "restart", cluster}), 0);
        else
            db.exec("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                    "WHERE datname = current_database() AND pid <> pg_backend_pid()");

        const auto command = [&] {
            if (byRegister)
                table->insertWithValues({{name, "李四"}});
            else
                table->post();
        };
        const QString error = errorOf(command);
        QVERIFY2(error.startsWith("Table1: ") && error.contains("the connection to the database host=")
                     && error.contains("was lost") && error.endsWith("the next command connects again"),
                 qPrintable(error));
        QCOMPARE(table->state(), byRegister ? Table::State::Browse : Table::State::Edit);
        QCOMPARE(table->rowCount(), 2);
        if (!byRegister)
            QCOMPARE(table->fieldValue(accumulated), QVariant(QTime(1, 2, 3, 4)));

        command();
        QCOMPARE(table->state(), Table::State::Browse);
        if (byRegister) {
            QCOMPARE(db.column(name), QVariantList({"学生1", "张三", "李四"}));
        } else {
            QCOMPARE(db.column(name), QVariantList({"学生1", "张三"}));
            QCOMPARE(db.column(accumulated).first(), QVariant("01:02:03.004"));
        }
    }

    // What the server says outside an answer (a notice, or a FATAL with a closed connection)
    // goes to the data log, not to the console, on the first connection and on one made again.
    void serverMessagesGoToTheLog()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("kaoqin.data.info=true"));
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        TestDatabase db;
        const auto connection = DatabaseConfig::open(databaseName);
        for (const char *word : {"初次", "再次"}) {
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^The server says: NOTICE: +%1$").arg(QString::fromUtf8(word))));
            QSqlQuery query(connection->database());
            QVERIFY(query.exec(QStringLiteral("DO $$BEGIN RAISE NOTICE '%1'; END$$").arg(QString::fromUtf8(word))));
            connection->reconnect();
        }
    }

    // An idle desk notices by itself that the server closed its connection, connects
    // again after a pause, listens again and shows what was written meanwhile, with no
    // command and no box.
    void idleDeskFollowsAgainAfterTheServerRestarted()
    {
        const QString script = qEnvironmentVariable("KAOQIN_TEST_PGSERVER");
        const QString cluster = qEnvironmentVariable("KAOQIN_TEST_PGDATA");
        if (script.isEmpty() || cluster.isEmpty())
            QSKIP("KAOQIN_TEST_PGSERVER and KAOQIN_TEST_PGDATA name no server this test may restart");
        TestDatabase db;
        db.fillRows(2);
        installNotices();
        auto table = openAttendanceTable();
        table->followOthers();
        QCOMPARE(table->changeWatchMethod(), QStringLiteral("notify"));
        QSignalSpy failedCounts(table.get(), &Table::countFailed);

        QCOMPARE(QProcess::execute("sh", {script, "restart", cluster}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(table->isConnectionLost(), 5000);
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('重启后')");
        // The first try is 1 s after the loss was noticed, a 20 % spread at most.
        QTRY_COMPARE_WITH_TIMEOUT(lastName(*table), QStringLiteral("重启后"), 5000);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->changeWatchMethod(), QStringLiteral("notify"));
        QVERIFY(failedCounts.isEmpty());

        // Listening again: the next change comes by notice.
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('再来')");
        QTRY_COMPARE_WITH_TIMEOUT(lastName(*table), QStringLiteral("再来"), 2000);
    }

    // A notice that comes with the connection's end waits until the desk follows again,
    // however the notice, the closed socket and the watch's look meet in the event loop.
    void noticeAtTheLossIsShownOnceConnectedAgain()
    {
        TestDatabase db;
        db.fillRows(1);
        installNotices();
        auto table = openAttendanceTable();
        table->followOthers();
        for (int round = 1; round <= 3; ++round) {
            const QString name = QStringLiteral("断开%1").arg(round);
            db.exec(QStringLiteral("INSERT INTO kq (\"姓名\") VALUES ('%1')").arg(name));
            db.exec("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                    "WHERE datname = current_database() AND pid <> pg_backend_pid()");
            // Both wait on the socket, and the watch's look is due, by the next pass.
            QThread::msleep(1100);
            QTRY_COMPARE_WITH_TIMEOUT(shownLastName(*table), name, 8000);
        }
    }

    // A command during the outage gets one box with the server's reason, never an empty one.
    void commandDuringTheOutageSaysWhy()
    {
        TestDatabase db;
        db.fillRows(1);
        installNotices();
        auto table = openAttendanceTable();
        table->followOthers();
        db.exec("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                "WHERE datname = current_database() AND pid <> pg_backend_pid()");
        QTRY_VERIFY_WITH_TIMEOUT(table->isConnectionLost(), 5000);
        // Nothing answers at the table's address for now: the next command fails at once.
        QVERIFY(table->connection());
        const QString cause = table->connection()->lostCause();
        QVERIFY2(!cause.trimmed().isEmpty(), qPrintable(cause));
        QTRY_VERIFY_WITH_TIMEOUT(!table->isConnectionLost(), 5000);
        table->insertWithValues({{name, "之后"}});
        QCOMPARE(db.column(name), QVariantList({"学生1", "之后"}));
    }

    // An import of more rows than a notice names tells the desks how many and which
    // keys: they count on without reading the table again.
    void bulkInsertIsCountedFromTheNotice()
    {
        TestDatabase db;
        db.fillRows(3);
        installNotices();
        auto table = openAttendanceTable();
        table->followOthers();
        QSignalSpy reset(table.get(), &Table::rowsReset);
        db.exec("INSERT INTO kq (\"姓名\") SELECT 'B' || i FROM generate_series(1, 500) AS i");
        QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 503, 3000);
        QVERIFY(table->isCountExact());
        QCOMPARE(lastName(*table), QStringLiteral("B500"));
        QCOMPARE(table->value(3, 0), QVariant("B1"));
        QCOMPARE(table->currentPosition(), 0);
        QCOMPARE(table->fieldValue(name), QVariant("学生1"));

        QCOMPARE(TableChanges::fromNotice("I+ 500 4 503").insertedInBulk.size(), 1);
        QVERIFY(TableChanges::fromNotice("I+ 500 503 4").anything);
        QVERIFY(TableChanges::fromNotice("I+ 500 4").anything);
    }

    // Notices removed while the desks run: within a minute they poll instead, and they
    // listen again once the notices are back.
    void removedNoticesTurnTheDeskToPolling()
    {
        TestDatabase db;
        db.fillRows(1);
        installNotices();
        auto table = openAttendanceTable();
        table->followOthers();
        QCOMPARE(table->changeWatchMethod(), QStringLiteral("notify"));
        db.exec("DROP TRIGGER kaoqin_notify_kq_insert ON kq");
        const int minute = int(PostgresChangeWatch::noticeCheck.count());
        QTRY_COMPARE_WITH_TIMEOUT(table->changeWatchMethod(), QStringLiteral("poll"), minute + 2000);
        db.exec("INSERT INTO kq (\"姓名\") VALUES ('轮询')");
        QTRY_COMPARE_WITH_TIMEOUT(lastName(*table), QStringLiteral("轮询"), 5000);
    }

    // A row being inserted when the connection goes stays in the inserting state with what
    // was typed; the next post connects again and stores it once, where the views show it.
    void insertedRowPostedAfterLoss()
    {
        TestDatabase db;
        db.fillRows(2);
        auto table = openAttendanceTable();
        table->append();
        table->setFieldValue(name, "王五");
        db.exec("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                "WHERE datname = current_database() AND pid <> pg_backend_pid()");
        QVERIFY(errorOf([&] { table->post(); }).contains("was lost"));
        QCOMPARE(table->state(), Table::State::Insert);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->fieldValue(name), QVariant("王五"));

        table->post();
        QCOMPARE(table->state(), Table::State::Browse);
        const QVariantList stored = db.column(name);
        QCOMPARE(stored, QVariantList({"学生1", "学生2", "王五"}));
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->currentPosition(), 2);
        for (int pos = 0; pos < stored.size(); ++pos)
            QCOMPARE(table->value(pos, 0), stored[pos]);
    }

    // A server that stops answering is given up within the statement limit, with one
    // clear message; a later command during the outage tries to connect once, the next
    // fails at once. Once the server is back the next command works, and the rows shown
    // are what is stored: the register given up for lost shows if it was stored after
    // all, and nothing is doubled.
    void frozenServerIsGivenUpInTime()
    {
        const QString cluster = qEnvironmentVariable("KAOQIN_TEST_PGDATA");
        if (cluster.isEmpty())
            QSKIP("KAOQIN_TEST_PGDATA names no server this test may stop");
        TestDatabase db;
        db.fillRows(2);
        auto table = openAttendanceTable();
        table->insertWithValues({{name, "学生3"}}); // the register's statement is ready on the server
        QElapsedTimer timer;
        {
            FrozenServer frozen(cluster);
            QVERIFY(frozen.isFrozen());
            timer.start();
            const QString first = errorOf([&] { table->insertWithValues({{name, "张三"}}); });
            QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
            QVERIFY2(first.startsWith("Table1: Cannot write the new row: the connection to the database")
                         && first.contains("the server did not answer within 5 s")
                         && first.contains("whether the change was stored"),
                     qPrintable(first));
            QCOMPARE(table->rowCount(), 3);
            QCOMPARE(table->value(2, 0), QVariant("学生3")); // rows already read still show

            timer.restart();
            QVERIFY(!errorOf([&] { table->insertWithValues({{name, "李四"}}); }).isEmpty());
            QVERIFY2(timer.elapsed() < 6000, qPrintable(QString::number(timer.elapsed())));
            timer.restart();
            const QString third = errorOf([&] { table->insertWithValues({{name, "王五"}}); });
            QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
            QVERIFY2(third.contains("is lost"), qPrintable(third));
        }
        QTest::qWait(int(Connection::reconnectPause.count()) + 100);
        table->insertWithValues({{name, "赵六"}});
        const QVariantList stored = db.column(name);
        QCOMPARE(stored.count(QVariant("赵六")), 1);
        QVERIFY(stored.count(QVariant("张三")) <= 1);
        QVERIFY(!stored.contains(QVariant("李四")) && !stored.contains(QVariant("王五")));
        QCOMPARE(table->rowCount(), stored.size());
        for (int pos = 0; pos < stored.size(); ++pos)
            QCOMPARE(table->value(pos, 0), stored[pos]);
        QCOMPARE(table->fieldValue(name), QVariant("赵六"));
    }
};

QTEST_GUILESS_MAIN(PostgresTest)
#include "tst_postgres.moc"
