#include "AttendanceTable.h"
#include "Connection.h"
#include "DatabaseConfig.h"
#include "ErrorOf.h"
#include "HistoryChain.h"
#include "HistorySchema.h"
#include "Iconv.h"
#include "KaoqinError.h"
#include "SmallDisk.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace AttendanceTable;

namespace {

// The attendance database moved onto a small disk of its own.
std::unique_ptr<Table> openOnSmallDisk(const TestDatabase &db, const SmallDisk &disk)
{
    const QString path = disk.path() + "/kq.sqlite";
    if (!QFile::copy(db.databasePath(), path))
        return nullptr;
    db.writeAlias("[kq]\ndriver=sqlite\ndatabase=" + path + "\n");
    return openAttendanceTable();
}

QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Refuses every read of the row id (named by its column "id" where it has one): SQLite's
// own answer to a statement it may not run.
int refuseRowid(void *, int action, const char *table, const char *column, const char *, const char *)
{
    const bool rowid = action == SQLITE_READ && qstrcmp(table, "kq") == 0
                       && (qstricmp(column, "rowid") == 0 || qstricmp(column, "id") == 0);
    return rowid ? SQLITE_DENY : SQLITE_OK;
}

} // namespace

// The data set when the store fails under it: a full disk, a failed read after a write.
class FaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each register on a full disk fails with the store's words and adds nothing; the
    // first one after space is freed is stored, and the data set shows what is stored.
    // With the history, a refused register leaves no entry either.
    void fullDiskRefusesRegisters_data()
    {
        QTest::addColumn<bool>("history");
        QTest::newRow("plain") << false;
        QTest::newRow("with history") << true;
    }
    void fullDiskRefusesRegisters()
    {
        QFETCH(bool, history);
        SmallDisk disk(512 * 1024);
        if (!disk.available())
            QSKIP("needs root to mount a small tmpfs");
        TestDatabase db;
        if (history) {
            const auto connection = DatabaseConfig::open(databaseName);
            HistorySchema(*connection, sqlTableName(), fields()).install();
        }
        auto table = openOnSmallDisk(db, disk);
        QVERIFY(table);
        table->insertWithValues({{name, "before"}});

        disk.fill();
        for (int i = 0; i < 2; ++i) {
            const QString message = errorOf([&] { table->insertWithValues({{name, "full"}}); });
            if (i == 0)
                qInfo("register on a full disk: %s", qPrintable(message));
            QVERIFY2(message.startsWith("Table1: ") && message.contains("full"), qPrintable(message));
            QCOMPARE(table->state(), Table::State::Browse);
            QCOMPARE(table->rowCount(), 1);
            QCOMPARE(table->fieldValue(name).toString(), "before");
        }
        disk.release();
        table->insertWithValues({{name, "after"}});
        QCOMPARE(table->rowCount(), 2);
        auto reopened = openAttendanceTable();
        QCOMPARE(reopened->rowCount(), 2);
        QCOMPARE(reopened->value(0, 0), QVariant("before"));
        QCOMPARE(reopened->value(1, 0), QVariant("after"));
        if (history) {
            const auto connection = DatabaseConfig::open(databaseName);
            const HistoryChain::Verdict verdict = HistoryChain(*connection, sqlTableName()).verify();
            QCOMPARE(verdict.entries, 2);
            QVERIFY2(verdict.problems.isEmpty() && verdict.unsealed == 0, qPrintable(verdict.problems.join("; ")));
        }
    }

    // A post on a full disk keeps the row in editing with everything typed; once space
    // is freed, the same post stores it.
    void fullDiskKeepsPendingRow_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("edited row") << false;
        QTest::newRow("inserted row") << true;
    }
    void fullDiskKeepsPendingRow()
    {
        QFETCH(bool, inserting);
        SmallDisk disk(512 * 1024);
        if (!disk.available())
            QSKIP("needs root to mount a small tmpfs");
        TestDatabase db;
        auto table = openOnSmallDisk(db, disk);
        QVERIFY(table);
        table->insertWithValues({{name, "张三"}});
        const Table::State pending = inserting ? Table::State::Insert : Table::State::Edit;
        inserting ? table->append() : table->edit();
        table->setFieldValue(teacher, "王老师");

        disk.fill();
        const QString message = errorOf([&] { table->post(); });
        QVERIFY2(message.startsWith("Table1: ") && message.contains("full"), qPrintable(message));
        QCOMPARE(table->state(), pending);
        QCOMPARE(table->fieldValue(teacher), QVariant("王老师"));

        disk.release();
        table->post();
        QCOMPARE(table->state(), Table::State::Browse);
        auto reopened = openAttendanceTable();
        reopened->last();
        QCOMPARE(reopened->rowCount(), inserting ? 2 : 1);
        QCOMPARE(reopened->fieldValue(teacher), QVariant("王老师"));
    }

    // SQLite keeps its log beside the database: a folder it may not write is said at
    // once, and the file is left as it was.
    void unwritableFolderIsSaid()
    {
        TestDatabase db;
        db.exec("PRAGMA journal_mode=DELETE");
        const QString folder = QFileInfo(db.databasePath()).absolutePath();
        const QByteArray before = checksum(db.databasePath());
        if (QProcess::execute("chattr", {"+i", folder}) != 0)
            QSKIP("needs chattr (root) to make a folder unwritable");
        const QString message = errorOf([&] { openAttendanceTable(); });
        QProcess::execute("chattr", {"-i", folder});
        QVERIFY2(message.contains("cannot keep its journal in the folder " + folder), qPrintable(message));
        QCOMPARE(checksum(db.databasePath()), before);
    }

    // Text sizes and unlock codes depend on the conversion to GB18030: without it there
    // is an error, never a quiet guess.
    void missingConversionIsAnError()
    {
        try {
            Iconv converter("NO-SUCH-CHARSET", "UTF-8");
            QFAIL("a conversion that does not exist was opened");
        } catch (const EncodingError &error) {
            QVERIFY2(error.message().contains("from UTF-8 to NO-SUCH-CHARSET is not available"),
                     qPrintable(error.message()));
        }
    }

    // The row id probe says "no row id" only for a table that has none; any other failure
    // is reported with the store's words.
    void rowIdProbe_data()
    {
        QTest::addColumn<bool>("withoutRowid");
        QTest::addColumn<QString>("message");
        QTest::newRow("table without row id") << true << "has no row id and cannot be used";
        QTest::newRow("read refused") << false << "Cannot read the table 'kq' in %1: access to kq.id is prohibited";
    }
    void rowIdProbe()
    {
        QFETCH(bool, withoutRowid);
        QFETCH(QString, message);
        TestDatabase db(withoutRowid ? TestDatabase::Create::NothingButConfig : TestDatabase::Create::AttendanceTable);
        if (withoutRowid)
            db.exec("CREATE TABLE kq (\"姓名\" VARCHAR(8) PRIMARY KEY, \"专业\" VARCHAR(10), \"授课老师\" VARCHAR(8), "
                    "\"日期\" DATE, \"该次上课时间\" TIME, \"该次下课时间\" TIME, \"本次上课共用时间\" TIME, "
                    "\"累计时间\" TIME, \"状态\" TIME) WITHOUT ROWID");
        const auto connection = DatabaseConfig::open("kq");
        if (!withoutRowid) {
            const QVariant handle = connection->database().driver()->handle();
            QCOMPARE(handle.typeName(), "sqlite3*");
            sqlite3_set_authorizer(*static_cast<sqlite3 *const *>(handle.data()), refuseRowid, nullptr);
        }
        std::unique_ptr<Table> table(AttendanceTable::create());
        const QString error = errorOf([&] { table->open(connection); });
        QVERIFY2(error.contains(QString(message).replace("%1", db.databasePath())), qPrintable(error));
        QVERIFY(!table->isOpen());
    }
};

QTEST_GUILESS_MAIN(FaultsTest)
#include "tst_faults.moc"
