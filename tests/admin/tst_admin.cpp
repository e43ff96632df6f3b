/*
 * Runs the admin program as a separate process against temporary configuration and data folders,
 * and checks its exit code, its output and the files it leaves. Most tests prepare a TestDatabase,
 * run one command, then look at the result through the program's own classes, such as
 * DatabaseConfig, Table and UnlockCodes, so that what the tool writes is proved readable by them.
 * Exit code 0 stands for success, 1 for a problem found in the setup and 2 for wrong usage or a
 * refused code. Tests with a _data function run once per row of it.
 */
#include "AdminProcess.h"
#include "AttendanceTable.h"
#include "DatabaseConfig.h"
#include "ErrorOf.h"
#include "Gbk.h"
#include "PageDamage.h"
#include "ScopedEnvironment.h"
#include "Table.h"
#include "TestDatabase.h"
#include "UnlockCodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so tests that care
// about the difference check for existence separately.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The folder may not exist yet, and QFile does not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // On failure QVERIFY returns from this helper alone; the calling test is marked failed but
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Compared after masking with 0x7077, which keeps the owner, group and other bits and drops Qt's
// separate bits for the current user (0x0700). Owner-only then reads 0x6000 for a file and 0x7000
// for a folder.
const auto ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
const auto ownerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Opens the attendance table in the test's own process; callers take an empty string to mean that
// it opened.
QString openError()
{
    return errorOf([] { std::unique_ptr<Table>(AttendanceTable::create())->open(); });
}

QString unlockIni(const TestDatabase &db)
{
    return db.configFolder() + QStringLiteral("/kaoqin.ini");
}

} // namespace

// The real kaoqin-admin over temporary configuration and data folders.
class AdminTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When this fails, Qt Test skips all the test functions, so a program that was not built gives
    // one clear message.
    void initTestCase() { QVERIFY2(QFileInfo(adminProgram()).isExecutable(), qPrintable(adminProgram())); }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");

        QTest::newRow("help") << QStringList{"--help"} << 0 << "set-second-code";
        // Help wins over a command given before it: the usage text is printed and init does not
        // run.
        QTest::newRow("help after a command") << QStringList{"init", "-h"} << 0 << "clear-second-code";
        QTest::newRow("no command") << QStringList{} << 2 << "no command given";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command 'frobnicate'";
        QTest::newRow("extra argument") << QStringList{"check", "now"} << 2 << "check does not take 'now'";
        QTest::newRow("argument after --if-undefined") << QStringList{"init", "--if-undefined", "now"} << 2
                                                       << "init takes no arguments: 'now'";
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        TestDatabase db(TestDatabase::Create::NothingButConfig);

        const AdminRun run = admin(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Help is expected on standard output, complaints about the arguments on standard error.
        QVERIFY2((exitCode == 0 ? run.out : run.err).contains(output), qPrintable(run.out + run.err));
        // Holds for the help rows too, and shows that "init -h" created nothing.
        QVERIFY(!QFileInfo::exists(db.databasePath()));
    }

    void initCreatesWhatIsMissing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expectedDatabase");

        // The second column is relative to the test folder. Where kq is already defined, init must
        // use the path given there; where it is not, the default place under data/kaoqin.
        QTest::newRow("nothing yet") << "nothing" << "data/kaoqin/kq.sqlite";
        QTest::newRow("alias without its file") << "alias" << "kq.sqlite";
        QTest::newRow("database without the table") << "empty database" << "kq.sqlite";
        QTest::newRow("ini with other groups") << "other groups" << "data/kaoqin/kq.sqlite";
    }
    void initCreatesWhatIsMissing()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expectedDatabase);
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        // Ends without a line break on purpose: init must finish this line before adding its own
        // group, which the startsWith check with '\n' proves below.
        const QByteArray otherGroups = "; set up by hand\n[zsb]\ndriver=sqlite\ndatabase=zsb.sqlite";
        // The "alias" case has no branch, because the fixture as created, an alias whose database
        // file does not exist, is already that case.
        if (setup == u"nothing")
            QVERIFY(QDir(db.folder()).removeRecursively());
        else if (setup == u"empty database")
            db.exec(QStringLiteral("CREATE TABLE other (x)"));
        else if (setup == u"other groups")
            writeFile(db.databasesIni(), otherGroups);
        const QString database = db.folder() + u'/' + expectedDatabase;

        const AdminRun run = admin({QStringLiteral("init")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(database), qPrintable(run.out));

        // Reads the alias back through the program's own lookup, so the ini must be valid and lead
        // to the expected file.
        QCOMPARE(DatabaseConfig::resolvePath(DatabaseConfig::lookup(QStringLiteral("kq")).keys.value("database")),
                 database);
        QCOMPARE(openError(), QString());
        if (setup == u"other groups")
            QVERIFY(contents(db.databasesIni()).startsWith(otherGroups + '\n'));
        // Permissions are checked in the one case where init had to create the folders as well as
        // the files.
        if (setup == u"nothing") {
            QCOMPARE(QFile::permissions(db.databasesIni()) & 0x7077, ownerOnlyFile);
            QCOMPARE(QFile::permissions(database) & 0x7077, ownerOnlyFile);
            QCOMPARE(QFile::permissions(db.configFolder()) & 0x7077, ownerOnlyFolder);
            QCOMPARE(QFile::permissions(QFileInfo(database).absolutePath()) & 0x7077, ownerOnlyFolder);
        }
    }

    void initLeavesWhatExists()
    {
        TestDatabase db;
        db.fillRows(3);
        // The extra column would be lost if init created the table anew, so the column count below
        // shows that the old table was kept.
        db.exec(QStringLiteral("ALTER TABLE kq ADD COLUMN note TEXT"));
        const QByteArray ini = contents(db.databasesIni());

        const AdminRun run = admin({QStringLiteral("init")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("The database name kq is already defined")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("The table kq already exists")), qPrintable(run.out));
        QCOMPARE(contents(db.databasesIni()), ini);
        QCOMPARE(db.rowCount(), 3);
        // Its key, the nine fields and the column added.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM pragma_table_info('kq')")).toInt(), 11);
    }

    void initRefusesAFileThatIsNotADatabase()
    {
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        // A page full of 'x' lacks SQLite's file header. init must name the file, fail and leave
        // its bytes alone.
        writeFile(db.databasePath(), QByteArray(4096, 'x'));

        const AdminRun run = admin({QStringLiteral("init")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(db.databasePath()), qPrintable(run.err));
        QCOMPARE(contents(db.databasePath()), QByteArray(4096, 'x'));
    }

    // What the menu entry runs before kaoqin: init while kq is undefined, and not a look at a
    // kq that is defined, even one whose database has gone.
    void initIfUndefined_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("creates");

        QTest::newRow("nothing yet") << "nothing" << true;
        QTest::newRow("ini with other groups") << "other groups" << true;
        QTest::newRow("kq names a missing file") << "missing file" << false;
        QTest::newRow("kq on a server") << "postgresql" << false;
    }
    void initIfUndefined()
    {
        QFETCH(QString, setup);
        QFETCH(bool, creates);
        TestDatabase db(TestDatabase::Create::NothingButConfig);
        // "missing file" needs no branch: the fixture already defines kq without a database behind
        // it.
        if (setup == u"nothing")
            QVERIFY(QDir(db.folder()).removeRecursively());
        else if (setup == u"other groups")
            db.writeAlias(QStringLiteral("[zsb]\ndriver=sqlite\ndatabase=zsb.sqlite\n"));
        else if (setup == u"postgresql")
            db.writeAlias(QStringLiteral("[kq]\ndriver=postgresql\nhost=db.invalid\n"));
        const QByteArray ini = contents(db.databasesIni());
        const QString defaultDatabase = db.folder() + QStringLiteral("/data/kaoqin/kq.sqlite");

        const AdminRun run = admin({QStringLiteral("init"), QStringLiteral("--if-undefined")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        if (creates) {
            QVERIFY2(run.out.contains(defaultDatabase), qPrintable(run.out));
            QCOMPARE(openError(), QString());
        } else {
            // With kq defined the command must be silent, leave the ini byte for byte as it was,
            // and create neither the database that kq names nor the default one.
            QCOMPARE(run.out, QString());
            QCOMPARE(contents(db.databasesIni()), ini);
            QVERIFY(!QFileInfo::exists(db.databasePath()));
            QVERIFY(!QFileInfo::exists(defaultDatabase));
        }
    }

    void checkReportsTheTable_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("exitCode");

        QTest::newRow("three rows") << "rows" << 0;
        QTest::newRow("kq not defined") << "no alias" << 1;
        QTest::newRow("database missing") << "no file" << 1;
        QTest::newRow("table missing") << "no table" << 1;
        QTest::newRow("field missing") << "no field" << 1;
    }
    void checkReportsTheTable()
    {
        QFETCH(QString, setup);
        QFETCH(int, exitCode);
        TestDatabase db;
        if (setup == u"rows")
            db.fillRows(3);
        else if (setup == u"no alias")
            db.writeAlias(QStringLiteral("[zsb]\ndriver=sqlite\ndatabase=zsb.sqlite\n"));
        else if (setup == u"no file")
            QVERIFY(QFile::remove(db.databasePath()));
        else if (setup == u"no table")
            db.exec(QStringLiteral("DROP TABLE kq"));
        else if (setup == u"no field")
            db.exec(QStringLiteral("ALTER TABLE kq DROP COLUMN \"状态\""));
        // Taken after the damage is set up and before the tool runs, so both meet the same state.
        // Each failing case must give the tool the same message as the program itself.
        const QString programError = openError();

        const AdminRun run = admin({QStringLiteral("check")});
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            QVERIFY2(run.out.startsWith(QStringLiteral("kq.db: 3 rows\n")), qPrintable(run.out));
            QCOMPARE(run.err, QString());
        } else {
            QVERIFY(!programError.isEmpty());
            // Splitting into lines demands the message as a whole line; a longer line that merely
            // contains it would not pass.
            QVERIFY2(run.err.split(u'\n').contains(programError), qPrintable(run.err + u'|' + programError));
        }
    }

    // The data layer's refusals reach the clerk in the locale's language, the settings and
    // the server's own words as they are.
    void dataLayerInChinese_data()
    {
        // An empty alias stands for the case that drops the table instead of rewriting the ini.
        // CONFIG and DATABASE in the expected text are replaced by the real paths when the test
        // runs.
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("said");

        QTest::newRow("database file missing") << "[kq]\ndriver=sqlite\ndatabase=gone.sqlite\n"
                                               << "的数据库文件 CONFIG/gone.sqlite 不存在";
        QTest::newRow("unknown key") << "[kq]\ndriver=postgresql\nhost=127.0.0.1\nsslmod=require\n"
                                     << "CONFIG/databases.ini 中的数据库名“kq”有未知的键“sslmod”（可用的键：driver、service, ";
        QTest::newRow("ports for neither one nor each host")
            << "[kq]\ndriver=postgresql\nhost=db1,db2,db3\nport=5432,5433\n"
            << "中的数据库名“kq”为 3 个主机给了 2 个端口（port=5432,5433，host=db1,db2,db3）";
        QTest::newRow("path that is not one") << "[kq]\ndriver=postgresql\nsslcert=/etc/it's.crt\n"
                                              << "的 sslcert“/etc/it's.crt”无法传给 PostgreSQL 客户端";
        QTest::newRow("server not answering") << "[kq]\ndriver=postgresql\nport=1\ndbname=kq\n"
                                              << "无法连接数据库名“kq”的 PostgreSQL 服务器（host=（本机套接字） port=1 "
                                                 "dbname=kq）：";
        // The test's own database without its table (no alias written).
        QTest::newRow("table missing") << QString() << "Table1：DATABASE 中不存在表“kq”";
    }
    void dataLayerInChinese()
    {
        QFETCH(QString, alias);
        QFETCH(QString, said);
        TestDatabase db;
        if (alias.isEmpty())
            db.exec(QStringLiteral("DROP TABLE kq"));
        else
            db.writeAlias(alias);
        // LANGUAGE outranks LC_ALL in the choice of message language, so a value inherited from
        // the tester's session must not take effect.
        const ScopedEnvironment language("LANGUAGE", QByteArray());
        const ScopedEnvironment all("LC_ALL", "zh_CN.UTF-8");
        // Both commands open the table and must refuse it with the same words.
        for (const QString &command : {QStringLiteral("check"), QStringLiteral("report")}) {
            const AdminRun run = admin({command});
            QCOMPARE(run.exitCode, 1);
            // replace changes the string in place, so it works on a copy and the second command
            // starts from the placeholders again.
            const QString expected = QString(said)
                                         .replace(QStringLiteral("CONFIG"), QFileInfo(db.databasesIni()).path())
                                         .replace(QStringLiteral("DATABASE"), db.databasePath());
            QVERIFY2(run.err.contains(expected), qPrintable(run.err + u'|' + expected));
        }
    }

    // SQLite's quick check finds a damaged page, also one that reading the rows never meets.
    void checkFindsADamagedPage_data()
    {
        // The damaged page of rows makes the count fail as well, so no rows line is expected.
        // Damage to the free list leaves the three rows readable, and the quick check alone
        // notices it.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("rowsLine"); // on standard output, or "" when the rows cannot be read
        QTest::addColumn<QString>("problem");

        QTest::newRow("page of rows") << "rows" << "" << "Page %1: ";
        QTest::newRow("list of free pages") << "free" << "kq.db: 3 rows" << "freelist";
    }
    void checkFindsADamagedPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, rowsLine);
        QFETCH(QString, problem);
        TestDatabase db;
        if (page == u"rows") {
            db.fillRows(2000);
        } else {
            db.fillRows(3);
            // Joining the three rows with themselves five-fold gives 3^5 = 243 rows. Dropping that
            // table puts its pages on the free list, which three rows alone would leave empty.
            db.exec(QStringLiteral("CREATE TABLE dropped AS SELECT * FROM kq, kq AS a, kq AS b, kq AS c, kq AS d"));
            db.exec(QStringLiteral("DROP TABLE dropped"));
        }
        const PageDamage damage = page == u"rows" ? PageDamage::inMiddle(db.databasePath())
                                                  : PageDamage::inFreeList(db.databasePath());

        const AdminRun run = admin({QStringLiteral("check")});
        QCOMPARE(run.exitCode, 1);
        // contains is true for an empty rowsLine whatever was printed, so the second half does the
        // work there: no line with "kq.db:" may appear.
        QVERIFY2(run.out.contains(rowsLine) && (!rowsLine.isEmpty() || !run.out.contains(QStringLiteral("kq.db:"))),
                 qPrintable(run.out));
        const QString damaged = QStringLiteral("The database file %1 is damaged (SQLite's quick check): ").arg(db.databasePath());
        const qsizetype at = run.err.indexOf(damaged);
        QVERIFY2(at >= 0, qPrintable(run.err));
        // The search starts at the heading, so the detail must follow it. "freelist" has no %1 and
        // passes through arg unchanged.
        QVERIFY2(run.err.indexOf(problem.arg(damage.page), at) > at, qPrintable(run.err));
    }

    void checkReportsABadUnlockSetting()
    {
        TestDatabase db;
        // A plain code where a hash belongs. The table must still be reported, and the complaint
        // must not repeat the code, as the last check shows.
        writeFile(unlockIni(db), "[unlock]\ncode=4321\n");

        const AdminRun run = admin({QStringLiteral("check")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(QStringLiteral("kq.db: 0 rows")), qPrintable(run.out));
        QVERIFY2(run.err.contains(QStringLiteral("[unlock] code is not an Argon2id hash")), qPrintable(run.err));
        QVERIFY(!run.err.contains(QStringLiteral("4321")));
    }

    void setCode_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("exitCode");

        // The length rule is four bytes in GBK, not four characters: a digit takes one and a
        // Chinese character two. So "口令" (2 + 2) and "口12" (2 + 1 + 1) pass, while "口1" (2 + 1) is
        // refused.
        QTest::newRow("four digits") << QByteArray("2468\n") << "2468" << 0;
        // The line ending, LF or CRLF, is not part of the code; the row after this one shows that
        // it may also be absent.
        QTest::newRow("letters, CRLF") << QByteArray("aB3x\r\n") << "aB3x" << 0;
        QTest::newRow("two Chinese characters") << QByteArray("口令") << "口令" << 0;
        QTest::newRow("a Chinese character and two digits") << QByteArray("口12\n") << "口12" << 0;
        QTest::newRow("three bytes") << QByteArray("246\n") << "246" << 2;
        QTest::newRow("five bytes") << QByteArray("24680\n") << "24680" << 2;
        QTest::newRow("a Chinese character and a digit") << QByteArray("口1\n") << "口1" << 2;
        // These three bytes are the UTF-8 form of U+E81E: valid input, but refused for want of a
        // GBK form.
        QTest::newRow("a character without GBK bytes") << QByteArray("\xee\xa0\x9e\n") << "\uE81E" << 2;
        QTest::newRow("empty line") << QByteArray("\n") << "" << 2;
        QTest::newRow("no input") << QByteArray() << "" << 2;
    }
    void setCode()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, code);
        QFETCH(int, exitCode);
        TestDatabase db;

        const AdminRun run = admin({QStringLiteral("set-code")}, input);
        QCOMPARE(run.exitCode, exitCode);
        // A refusal must not even create the ini file.
        if (exitCode != 0) {
            QVERIFY(!QFileInfo::exists(unlockIni(db)));
            QVERIFY2(run.err.contains(QStringLiteral("nothing was changed")), qPrintable(run.err));
            return;
        }
        QCOMPARE(QFile::permissions(unlockIni(db)) & 0x7077, ownerOnlyFile);
        const QByteArray ini = contents(unlockIni(db));
        // The code must not be readable in the file in either encoding, nor appear in what the
        // tool prints.
        QVERIFY(!ini.contains(code.toUtf8()));
        QVERIFY(!ini.contains(Gbk::encode(code)));
        QVERIFY(!(run.out + run.err).contains(code));

        const UnlockCodes codes = UnlockCodes::load();
        QCOMPARE(codes.problems(), QStringList());
        QCOMPARE(codes.match(code), UnlockCodes::Match::Code);
        // Matching is case-sensitive: after "aB3x" is set, "AB3X" must not match. Codes that upper
        // case leaves unchanged, such as "2468", skip this check.
        if (const QString upper = code.toUpper(); upper != code)
            QCOMPARE(codes.match(upper), UnlockCodes::Match::None);
    }

    // On a terminal the code is asked twice and never echoed.
    void setCodeOnATerminal()
    {
        TestDatabase db;
        // The entries differ in the last digit alone. The prompts and the error are both looked
        // for in out, the text collected from the terminal.
        const AdminRun differ = adminOnTerminal({QStringLiteral("set-code")}, {"1357\n", "1358\n"});
        QCOMPARE(differ.exitCode, 2);
        QVERIFY2(differ.out.contains(QStringLiteral("the two entries differ")), qPrintable(differ.out));
        QVERIFY(!QFileInfo::exists(unlockIni(db)));

        const AdminRun run = adminOnTerminal({QStringLiteral("set-code")}, {"1357\n", "1357\n"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("New unlock code: ")), qPrintable(run.out));
        // An echoing terminal would have put the typed digits into this output.
        QVERIFY2(!run.out.contains(QStringLiteral("1357")), qPrintable(run.out));
        QCOMPARE(UnlockCodes::load().match(u"1357"), UnlockCodes::Match::Code);
    }

    void refusedCodeKeepsTheOldOne()
    {
        TestDatabase db;
        QCOMPARE(admin({QStringLiteral("set-code")}, "1357\n").exitCode, 0);
        // Five bytes, so it is refused; the hash stored by the first call must still match its
        // code.
        QCOMPARE(admin({QStringLiteral("set-code")}, "13579\n").exitCode, 2);
        QCOMPARE(UnlockCodes::load().match(u"1357"), UnlockCodes::Match::Code);
    }

    // The steps build on each other: a first code, a second one, and the removal of the second,
    // after which the first must still work.
    void secondCode()
    {
        TestDatabase db;
        QCOMPARE(admin({QStringLiteral("set-code")}, "1357\n").exitCode, 0);
        const AdminRun same = admin({QStringLiteral("set-second-code")}, "1357\n");
        QCOMPARE(same.exitCode, 2);
        QVERIFY2(same.err.contains(QStringLiteral("must differ")), qPrintable(same.err));

        QCOMPARE(admin({QStringLiteral("set-second-code")}, "8642\n").exitCode, 0);
        QCOMPARE(UnlockCodes::load().match(u"8642"), UnlockCodes::Match::SecondCode);
        // The two codes must differ whichever is set later, so the first may not take the value of
        // the second either.
        QCOMPARE(admin({QStringLiteral("set-code")}, "8642\n").exitCode, 2);

        QCOMPARE(admin({QStringLiteral("clear-second-code")}).exitCode, 0);
        const UnlockCodes codes = UnlockCodes::load();
        QCOMPARE(codes.match(u"8642"), UnlockCodes::Match::None);
        QCOMPARE(codes.match(u"1357"), UnlockCodes::Match::Code);
        QVERIFY(!contents(unlockIni(db)).contains("second-code"));

        // Removing a second code that is not there counts as success, so the command can be
        // repeated.
        const AdminRun again = admin({QStringLiteral("clear-second-code")});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.contains(QStringLiteral("nothing to remove")), qPrintable(again.out));
    }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(AdminTest)
#include "tst_admin.moc"
