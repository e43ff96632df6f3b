/*
 * Drives the data layer against one TLS PostgreSQL server that is started before the first test
 * and shared by all rows. Each row supplies connection keys; the test adds the server's port and
 * database, writes them as the alias kq and connects through the normal open calls. The accepted
 * rows write a record, read it back and ask the server whether the connection is encrypted. The
 * refused rows check the error text and that the table stays closed.
 */
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "ErrorOf.h"
#include "ScopedEnvironment.h"
#include "Table.h"
#include "TestDatabase.h"
#include "TlsTestServer.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace AttendanceTable;

// The data layer over TLS against a server of the test's own whose certificate names
// "localhost" only: verify-full accepts it there and refuses a wrong host name, a
// certificate from another authority and a missing authority file with a clear message.
class TlsTest : public QObject
{
    Q_OBJECT

private:
    // Empty until initTestCase has run. The _data slots already use it for certificate paths,
    // which works because Qt Test calls initTestCase before them.
    std::unique_ptr<TlsTestServer> m_server;

    QString port() const { return QString::number(m_server->port()); }

private Q_SLOTS:
    void initTestCase()
    {
        // A start-up failure becomes a failed initTestCase, after which Qt Test skips the test
        // slots, so none of them meets the empty pointer.
        try {
            m_server = std::make_unique<TlsTestServer>();
        } catch (const std::runtime_error &error) {
            QFAIL(error.what());
        }
    }

    // Called even when initTestCase failed; resetting the empty pointer then does nothing.
    void cleanupTestCase() { m_server.reset(); }

    // Each row registers a different student. The rows write to the same server, so a shared name
    // could let a record left by an earlier row pass for the new one.
    void dataLayerOverVerifiedTls_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("relativePaths");
        QTest::addColumn<bool>("throughServiceFile");
        QTest::addColumn<QString>("student");
        const QString school = "sslmode=verify-full\nsslrootcert=" + m_server->school().certificate() + "\n";
        const auto &client = m_server->clientCertificate();
        QTest::newRow("verify-full, host named by the certificate")
            << "host=localhost\nuser=postgres\n" + school << false << false << "甲";
        QTest::newRow("client certificate")
            << "host=localhost\nuser=" + TlsTestServer::certificateUser + "\n" + school + "sslcert=" + client.certificate
                   + "\nsslkey=" + client.key + "\n"
            << false << false << "乙";
        QTest::newRow("paths relative to databases.ini")
            << "host=localhost\nuser=" + TlsTestServer::certificateUser + "\n" + school + "sslcert=" + client.certificate
                   + "\nsslkey=" + client.key + "\n"
            << true << false << "丙";
        QTest::newRow("service file") << "host=localhost\nuser=postgres\n" + school << false << true << "丁";
    }
    void dataLayerOverVerifiedTls()
    {
        QFETCH(QString, keys);
        QFETCH(bool, relativePaths);
        QFETCH(bool, throughServiceFile);
        QFETCH(QString, student);
        TestDatabase config(TestDatabase::Create::NothingButConfig);
        // Added before the branches below, so that the service file receives the port and database
        // as well.
        keys += "port=" + port() + "\ndbname=" + TlsTestServer::database + "\n";
        if (relativePaths) {
            const QDir configFolder(config.configFolder());
            // The equals sign ties the replacement to the start of a value, turning each absolute
            // path into one relative to the configuration folder.
            for (const QString &file : {m_server->school().certificate(), m_server->clientCertificate().certificate,
                                        m_server->clientCertificate().key})
                keys.replace("=" + file, "=" + configFolder.relativeFilePath(file));
            // Without this check a replacement that matched nothing would leave absolute paths,
            // and the row would pass without testing relative ones.
            QVERIFY(!keys.contains(m_server->school().certificate()));
        }
        // Declared outside the branch so that the variable stays set for every connection opened
        // further down.
        std::unique_ptr<ScopedEnvironment> services;
        if (throughServiceFile) {
            // libpq finds this file through PGSERVICEFILE and takes the section named by the
            // service key. The alias then holds just the driver and service=school, so host, user
            // and TLS settings can come from nowhere else in it.
            QFile file(config.folder() + "/pg_service.conf");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(("[school]\n" + keys).toUtf8());
            file.close();
            services = std::make_unique<ScopedEnvironment>("PGSERVICEFILE", QFile::encodeName(file.fileName()));
            keys = "service=school\n";
        }
        config.writeAlias("[kq]\ndriver=postgresql\n" + keys);

        {
            // The inner scope destroys this table before the next one opens, so the record below
            // is read from the server and not from what the first table held.
            auto table = openAttendanceTable();
            AttendanceCommands::registerEntry(*table, student, "会计", "王老师");
        }
        auto table = openAttendanceTable();
        table->last();
        QCOMPARE(table->fieldValue(name), QVariant(student));
        QCOMPARE(table->fieldValue(major), QVariant("会计"));

        const auto connection = DatabaseConfig::open(databaseName);
        QSqlQuery query(connection->database());
        // pg_stat_ssl has a row per server process; the filter picks the one serving this
        // connection, which was opened through the same alias as the tables.
        QVERIFY(query.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()") && query.next());
        QVERIFY(query.value(0).toBool());
    }

    // Every text in the message column must occur in the error, in any order.
    void unverifiedServerRefused_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("message");
        const QString school = m_server->school().certificate();
        // The address reaches the same server, but the certificate names localhost, so just the
        // host name check fails. The first text also fixes how the settings are listed in the
        // error.
        QTest::newRow("host not named by the certificate")
            << "host=127.0.0.1\nuser=postgres\nsslmode=verify-full\nsslrootcert=" + school + "\n"
            << QStringList{"(host=127.0.0.1 port=" + port() + " dbname=kaoqin user=postgres sslmode=verify-full)",
                           "server certificate for \"localhost\"", "does not match host name \"127.0.0.1\"",
                           "names the host given as host="};
        // Here the host name is right and the authority file exists, but that authority did not
        // sign the server's certificate.
        QTest::newRow("certificate of another authority")
            << "host=localhost\nuser=postgres\nsslmode=verify-full\nsslrootcert=" + m_server->stranger().certificate() + "\n"
            << QStringList{"certificate verify failed", "signed by the certificate authority in sslrootcert"};
        QTest::newRow("authority file missing")
            << "host=localhost\nuser=postgres\nsslmode=verify-full\nsslrootcert=" + school + ".missing\n"
            << QStringList{"root certificate file \"" + school + ".missing\" does not exist"};
        // The server's certificate is accepted in this row; it is the server that turns the client
        // away, because this user must present a certificate.
        QTest::newRow("client certificate missing")
            << "host=localhost\nuser=" + TlsTestServer::certificateUser + "\nsslmode=verify-full\nsslrootcert=" + school + "\n"
            << QStringList{"connection requires a valid client certificate"};
    }
    void unverifiedServerRefused()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, message);
        TestDatabase config(TestDatabase::Create::NothingButConfig);
        config.writeAlias("[kq]\ndriver=postgresql\n" + keys + "port=" + port() + "\ndbname=" + TlsTestServer::database
                          + "\n");
        std::unique_ptr<Table> table(AttendanceTable::create());
        // The table is created unopened, so the connection is first tried inside errorOf, which
        // hands back the error's text for the checks below.
        const QString error = errorOf([&] { table->open(); });
        QVERIFY2(error.startsWith("Cannot connect to the PostgreSQL server of the database name 'kq' ("), qPrintable(error));
        for (const QString &part : message)
            QVERIFY2(error.contains(part), qPrintable(error));
        QVERIFY(!table->isOpen());
    }
};

QTEST_GUILESS_MAIN(TlsTest)
#include "tst_tls.moc"
