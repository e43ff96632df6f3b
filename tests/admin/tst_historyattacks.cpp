/*
 * Runs scripts against a fresh kaoqin database through the real sqlite3 or psql shell and compares
 * what the shell refuses, and what the admin program's check then reports, with the expected
 * texts. The bulk is one data-driven test, whose table differs by engine and whose body sets up
 * the schema, writes three entries, runs the script and checks again. Further tests cover what a
 * single script cannot show: the trigger function's own guard, concurrent writers, held locks, and
 * the layout of the printed history. Order matters throughout: the database object comes first,
 * then upgrade(), then the desk roles, whose grants name tables that must already exist.
 */
#include "AdminProcess.h"
#include "AttendanceCommands.h"
#include "AttendanceTable.h"
#include "DeskIdentity.h"
#include "Table.h"
#include "TestDatabase.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <stdexcept>

namespace {

const QLocale chinese(QLocale::Chinese, QLocale::China);

// Roles made as docs/postgresql.md makes them: a group that holds the desks' rights and
// a desk that logs in with it. The tests' own role (postgres) is the administrator.
const QString deskGroup = QStringLiteral("kq_desks");
// Roles belong to the whole PostgreSQL server, not to one database, so both names may still exist
// from an earlier run; makeDeskRoles() allows for that.
const QString desk = QStringLiteral("kq_desk_a");

// What a script left behind: the shell's exit code and its error text. Tests need both, since a
// non-zero code alone does not tell a refusal from a mistake in the script.
struct ShellRun
{
    int exitCode = -1;
    QString err;
};

// The real sqlite3 shell on the test's file, or psql as a role, with a script on its
// standard input; both stop at the first error.
ShellRun shell(const TestDatabase &db, const QString &role, const QString &script)
{
    QProcess process;
    if (TestDatabase::isPostgres()) {
        // -X keeps a personal psqlrc from changing the run. Without ON_ERROR_STOP psql would carry
        // on after a refused statement and could still end with 0, so a refusal would look like
        // success.
        process.start(QStandardPaths::findExecutable("psql"),
                      {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", qEnvironmentVariable("KAOQIN_TEST_PGHOST"), "-p",
                       qEnvironmentVariable("KAOQIN_TEST_PGPORT"), "-U", role, "-d", db.pgDatabase(), "-f", "-"});
    } else {
        // The role has no meaning here: SQLite knows no users, and whoever can open the file can
        // write it.
        process.start(QStandardPaths::findExecutable("sqlite3"), {"-bail", db.databasePath()});
    }
    // findExecutable() gives an empty string when the program is not installed, and the start then
    // fails. It throws because QVERIFY cannot be used in a function that returns a value.
    if (!process.waitForStarted())
        throw std::runtime_error("no sqlite3 or psql");
    process.write(script.toUtf8());
    // The shell reads its script until end of input; without closing the channel it would wait for
    // more and use up the 30 seconds below.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // A shell that crashed counts as -1, so its exit code cannot be taken for the 0 of a script
    // that went through.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// Gives the desks full use of kq but only reading of kq_history, and nothing on kq_history_head or
// the trigger function. The "permission denied" rows of attacks_data() depend on exactly this set.
// Call it after upgrade(), as the grants fail when the tables do not exist.
void makeDeskRoles(const TestDatabase &db)
{
    // Gives CREATE ROLE kq_desks NOLOGIN, then CREATE ROLE kq_desk_a LOGIN IN ROLE kq_desks. The
    // order counts, since the second names the first. CREATE ROLE has no IF NOT EXISTS, so the
    // block swallows the duplicate error.
    for (const QString &role : {deskGroup + " NOLOGIN", desk + " LOGIN IN ROLE " + deskGroup})
        db.exec(QString("DO $$BEGIN CREATE ROLE %1; EXCEPTION WHEN duplicate_object THEN NULL; END$$").arg(role));
    // IN ROLE takes effect only when the role is created; this restores the membership for a desk
    // role that was there already.
    db.exec("GRANT " + deskGroup + " TO " + desk);
    db.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON kq TO " + deskGroup);
    db.exec("GRANT SELECT ON kq_history TO " + deskGroup);
}

// Three entries written by kaoqin: a register and two stamps.
void writeThreeEntries()
{
    // All three concern one row of kq and get the numbers 1 to 3. The scripts count on that: they
    // change #2, remove #3 and take 4 as the next number.
    auto table = openAttendanceTable();
    AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
    AttendanceCommands::stampTime(*table, AttendanceTable::classStart, QTime(8, 0), chinese);
    AttendanceCommands::stampTime(*table, AttendanceTable::classEnd, QTime(9, 0), chinese);
}

// Builds a statement-level trigger that calls kaoqin's own function, so that a test can vary one
// property of it. The optional rest lands between FOR EACH STATEMENT and EXECUTE FUNCTION, the
// place for a WHEN clause.
QString triggerSql(const QString &name, const QString &event, const QString &transition, const QString &rest = {})
{
    return QString("CREATE TRIGGER %1 AFTER %2 ON kq REFERENCING %3 FOR EACH STATEMENT %4 EXECUTE FUNCTION "
                   "kq_history_record();\n")
        .arg(name, event, transition, rest);
}

} // namespace

// What an attacker can do to the history, with the rights each engine leaves them: on
// SQLite whoever can write the file, through the real sqlite3 shell; on PostgreSQL a desk
// role made as docs/postgresql.md says, through psql, and the administrator who owns the
// history. Each attack is refused, or check finds it and says why, or (marked as a
// limit) it is beyond what the history can show.
class HistoryAttacksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is one script with its two expectations. A row with a refusal has an empty finding:
    // the refused statement must leave the history as it was, so check still passes. A row with
    // both empty is a limit, where the script goes through and check has nothing to say.
    void attacks_data()
    {
        QTest::addColumn<QString>("role");      // who attacks: "desk" or "owner" (PostgreSQL), "file" (SQLite)
        QTest::addColumn<QString>("script");    // the attack
        QTest::addColumn<QString>("refusal");   // what refuses it; "" when it goes through
        QTest::addColumn<bool>("kaoqinWrites"); // kaoqin registers a row after the attack
        QTest::addColumn<QString>("finding");   // what check says (exit 1); "" when check passes
        if (!TestDatabase::isPostgres()) {
            // The row names desk-9, yet the registration that follows must be recorded under this
            // process's host; attacks() compares the newest entry with it.
            QTest::newRow("desk row left behind")
                << "file" << "INSERT INTO kq_history_desk (host, os_user, action) VALUES ('desk-9', 'boss', 'delete');" << "" << true
                << "a desk row was left in kq_history_desk (desk-9/boss (delete))";
            // With the tables gone, check still knows that a history belongs here, because the
            // mark in the file's header remains. The last SQLite row clears that mark too, and
            // check then passes.
            QTest::newRow("history dropped")
                << "file"
                << "DROP TRIGGER kq_history_insert; DROP TRIGGER kq_history_update; DROP TRIGGER kq_history_delete;\n"
                   "DROP TRIGGER kq_history_unchanged; DROP TRIGGER kq_history_kept;\n"
                   "DROP TABLE kq_history; DROP TABLE kq_history_desk;"
                << "" << false << "The history of kq is not complete: the table kq_history is missing";
            // kaoqin's write after this adds no entry, as nothing records inserts any more. That
            // is why attacks() looks at the newest entry only when there are more than 3.
            QTest::newRow("recording triggers dropped")
                << "file" << "DROP TRIGGER kq_history_insert; DROP TRIGGER kq_history_update; DROP TRIGGER kq_history_delete;"
                << "" << true << "the trigger kq_history_insert is missing";
            QTest::newRow("entry changed") << "file" << "UPDATE kq_history SET action = 'edit' WHERE id = 2;"
                                           << "history entries are never changed" << false << "";
            QTest::newRow("entry removed") << "file" << "DELETE FROM kq_history WHERE id = 3;"
                                           << "history entries are never removed" << false << "";
            QTest::newRow("reverted entry's number given") << "file" << "UPDATE kq_history SET reverts = 1 WHERE id = 3;"
                                                           << "history entries are never changed" << false << "";
            // Three traces are removed together: the entry, the sequence value that would still
            // say 3, and the missing trigger, which is put back under its old name. Entries 1 and
            // 2 remain a whole chain. On PostgreSQL the same removal shows, because
            // kq_history_head keeps the newest number.
            QTest::newRow("limit: last entry and its number removed")
                << "file"
                << "DROP TRIGGER kq_history_kept; DELETE FROM kq_history WHERE id = 3;\n"
                   "UPDATE sqlite_sequence SET seq = 2 WHERE name = 'kq_history';\n"
                   "CREATE TRIGGER \"kq_history_kept\" BEFORE DELETE ON \"kq_history\" BEGIN SELECT RAISE(ABORT, "
                   "'history entries are never removed'); END;"
                << "" << false << "";
            QTest::newRow("limit: history and the header's mark removed")
                << "file"
                << "DROP TRIGGER kq_history_insert; DROP TRIGGER kq_history_update; DROP TRIGGER kq_history_delete;\n"
                   "DROP TRIGGER kq_history_unchanged; DROP TRIGGER kq_history_kept;\n"
                   "DROP TABLE kq_history; DROP TABLE kq_history_desk; PRAGMA application_id = 0;"
                << "" << false << "";
            return;
        }
        // An ordinary change that the desk may make, appended to scripts that first set
        // kaoqin.desk. SET LOCAL lasts only until the transaction ends, so those scripts open with
        // BEGIN; otherwise the setting would be gone before this statement fires the trigger.
        const QString update = "UPDATE kq SET \"专业\" = '文秘';\n";
        // Refused at CREATE TRIGGER already, which needs EXECUTE on the function.
        // functionRecordsKqOnly() covers a desk that does have that right.
        QTest::newRow("forged entries through a table of the desk's own")
            << "desk"
            << "CREATE TEMP TABLE fake (LIKE public.kq);\n"
               "CREATE TRIGGER f AFTER INSERT ON pg_temp.fake REFERENCING NEW TABLE AS kq_history_new FOR EACH STATEMENT "
               "EXECUTE FUNCTION public.kq_history_record();"
            << "permission denied for function" << false << "";
        // kaoqin.desk holds tab-separated words: the kind, the host and the user. The doubled
        // backslashes reach SQL as escapes in an E'' string, so the user here contains a real line
        // feed, and the rest would read as a history line of its own.
        QTest::newRow("forged desk with a line of its own")
            << "desk" << "BEGIN;\nSET LOCAL kaoqin.desk = E'register\\tdesk-2\\twang\\n2024-01-01 00:00:00  forged';\n" + update
            << "the history takes no such desk or kind of change" << false << "";
        // The shape is right, three words and no odd characters, so only the unknown kind can
        // cause the refusal.
        QTest::newRow("forged kind") << "desk" << "BEGIN;\nSET LOCAL kaoqin.desk = E'audit\\tdesk-2\\twang';\n" + update
                                     << "the history takes no such desk or kind of change" << false << "";
        // The fourth word, a reverted entry's number: digits, only with the kind revert, one line.
        for (const auto &[name, words] : {std::pair{"number with letters", "revert\\tdesk-2\\twang\\t2a"},
                                          std::pair{"number with another kind", "edit\\tdesk-2\\twang\\t2"},
                                          std::pair{"number with a line of its own", "revert\\tdesk-2\\twang\\t2\\n2024-01-01  forged"},
                                          std::pair{"number and a fifth word", "revert\\tdesk-2\\twang\\t2\\tregister"},
                                          std::pair{"number signed", "revert\\tdesk-2\\twang\\t+2"},
                                          std::pair{"number beyond bigint", "revert\\tdesk-2\\twang\\t99999999999999999999"}})
            QTest::newRow(name) << "desk" << QString("BEGIN;\nSET LOCAL kaoqin.desk = E'%1';\n").arg(words) + update
                                << "the history takes no such desk or kind of change" << false << "";
        // Three entries exist, so 4 is the number this very update would get. A revert must name
        // an entry that is already there.
        QTest::newRow("number of an entry not written yet")
            << "desk" << "BEGIN;\nSET LOCAL kaoqin.desk = E'revert\\tdesk-2\\twang\\t4';\n" + update
            << "the history has no such entry to revert" << false << "";
        // A desk may name any earlier entry as the one it reverts, as it may claim any kind:
        // the entry keeps it under the desk's role, and the chain covers it.
        QTest::newRow("limit: a desk's own revert of an earlier entry")
            << "desk" << "BEGIN;\nSET LOCAL kaoqin.desk = E'revert\\tdesk-2\\twang\\t2';\n" + update + "COMMIT;" << ""
            << false << "";
        // The owner's UPDATE succeeds, unlike the same change on SQLite, and is found afterwards
        // through the chain, which covers the reverts column too.
        QTest::newRow("reverted entry's number changed") << "owner" << "UPDATE kq_history SET reverts = 1 WHERE id = 2;" << ""
                                                         << false << "entry #2, or one just before it, was changed or removed afterwards";
        // U+202E turns the display order round, so the stored letters gnaw would be shown as wang,
        // the name of another user.
        QTest::newRow("direction override in the user")
            << "desk" << "BEGIN;\nSET LOCAL kaoqin.desk = E'edit\\tdesk-2\\t\\u202Egnaw';\n" + update
            << "the history takes no such desk or kind of change" << false << "";
        // FOR UPDATE needs a write privilege besides SELECT. A desk that could hold the head's row
        // would make the other writers wait, since each recorded change has to get it.
        QTest::newRow("head locked") << "desk" << "BEGIN;\nSELECT * FROM kq_history_head FOR UPDATE;"
                                     << "permission denied for table kq_history_head" << false << "";
        QTest::newRow("head table locked") << "desk" << "BEGIN;\nLOCK TABLE kq_history_head;"
                                           << "permission denied for table kq_history_head" << false << "";
        // SELECT on kq_history allows a desk the weakest mode, ACCESS SHARE, as
        // aDeskHoldingLocksDoesNotStopTheOthers() uses it; EXCLUSIVE, which blocks inserts, needs
        // more.
        QTest::newRow("history locked") << "desk" << "BEGIN;\nLOCK TABLE kq_history IN EXCLUSIVE MODE;"
                                        << "permission denied for table kq_history" << false << "";
        // A replica trigger does not fire in an ordinary session, so kaoqin's write after this
        // goes unrecorded although the trigger still exists.
        QTest::newRow("trigger for replication only") << "owner" << "ALTER TABLE kq ENABLE REPLICA TRIGGER kq_history_insert;"
                                                      << "" << true << "the trigger kq_history_insert is enabled for replication only";
        // Ordinary writes are still recorded in this state. check reports it all the same, as it
        // accepts just the plain enabled state.
        QTest::newRow("trigger enabled always") << "owner" << "ALTER TABLE kq ENABLE ALWAYS TRIGGER kq_history_update;"
                                                << "" << false << "the trigger kq_history_update is enabled always";
        QTest::newRow("trigger disabled") << "owner" << "ALTER TABLE kq DISABLE TRIGGER kq_history_delete;" << "" << false
                                          << "the trigger kq_history_delete is disabled";
        // Name, table and function all match, only the event differs. An insert would run the
        // function twice and an update not at all, so check has to compare the definition and not
        // just the name.
        QTest::newRow("update trigger made for inserts")
            << "owner"
            << "DROP TRIGGER kq_history_update ON kq;\n" + triggerSql("kq_history_update", "INSERT", "NEW TABLE AS kq_history_new")
            << "" << false << "the trigger kq_history_update is not the one kaoqin made";
        // This trigger exists, is enabled and has the right event, but its condition keeps it from
        // ever calling the function.
        QTest::newRow("trigger WHEN (false)")
            << "owner"
            << "DROP TRIGGER kq_history_insert ON kq;\n"
                   + triggerSql("kq_history_insert", "INSERT", "NEW TABLE AS kq_history_new", "WHEN (false)")
            << "" << false << "the trigger kq_history_insert is not the one kaoqin made";
        // The proper triggers are all still in place here; an extra one that calls the function is
        // a finding as well.
        QTest::newRow("row trigger of an earlier version")
            << "owner" << "CREATE TRIGGER kq_history_write AFTER INSERT ON kq FOR EACH ROW EXECUTE FUNCTION kq_history_record();"
            << "" << false << "the trigger kq_history_write is not one kaoqin makes";
        // The function runs with its owner's rights. Without a fixed search_path its unqualified
        // names would be looked up along the caller's path. Recording still works, so the write
        // that follows is entered normally and only check notices.
        QTest::newRow("search_path reset") << "owner" << "ALTER FUNCTION kq_history_record() RESET search_path;" << "" << true
                                           << "the function kq_history_record does not fix its search_path";
        // Having some search_path set is not enough: with pg_temp first, a caller's temporary
        // table would hide the real one of the same name.
        QTest::newRow("search_path with the desk's schema first")
            << "owner" << "ALTER FUNCTION kq_history_record() SET search_path = pg_temp, public;" << "" << false
            << "the function kq_history_record does not fix its search_path";
        // As the caller, a desk has only SELECT on kq_history, so the function could no longer
        // write entries for it.
        QTest::newRow("function runs as the caller") << "owner" << "ALTER FUNCTION kq_history_record() SECURITY INVOKER;"
                                                     << "" << false << "the function kq_history_record is not the one kaoqin made";
        // The function would then run with the group's rights, which are not those of the owner of
        // the history. The check is on who owns it, not just on SECURITY DEFINER.
        QTest::newRow("function given to another owner")
            << "owner" << "ALTER FUNCTION kq_history_record() OWNER TO " + deskGroup + ";" << "" << false
            << "the function kq_history_record does not run with the rights of the history's owner";
        QTest::newRow("function open to everyone") << "owner" << "GRANT EXECUTE ON FUNCTION kq_history_record() TO PUBLIC;"
                                                   << "" << false << "others may run the function kq_history_record (PUBLIC)";
        QTest::newRow("history open to the desks") << "owner" << "GRANT INSERT ON kq_history TO " + deskGroup + ";" << ""
                                                   << false << "others may change the table kq_history (" + deskGroup + ")";
        QTest::newRow("head open to the desks") << "owner" << "GRANT UPDATE ON kq_history_head TO " + deskGroup + ";" << ""
                                                << false << "others may change or lock the table kq_history_head (" + deskGroup + ")";
        // Entries 1 and 2 still form a whole chain, so only the head, which still names #3, shows
        // the loss.
        QTest::newRow("last entry removed") << "owner" << "DELETE FROM kq_history WHERE id = 3;" << "" << false
                                            << "entry #3 was removed from the end";
        // The new entry is written past the trigger, so the head stays at 3 while the table
        // reaches 4.
        QTest::newRow("entries past the head")
            << "owner"
            << "INSERT INTO kq_history (id, at, db_role, action, row_key, hash) "
               "SELECT 4, at, db_role, 'edit', 1, hash FROM kq_history WHERE id = 3;"
            << "" << false << "entries after #3, the newest one kaoqin wrote, were put in afterwards";
        // Unlike the removal above, the head is set to #2 with that entry's own hash, so table and
        // head agree again.
        QTest::newRow("limit: last entry and the head rewound")
            << "owner"
            << "DELETE FROM kq_history WHERE id = 3;\n"
               "UPDATE kq_history_head SET id = 2, hash = (SELECT hash FROM kq_history WHERE id = 2);"
            << "" << false << "";
    }
    // Runs one row of the table: set up, script, an optional write by kaoqin, then check. The
    // expectations for the shell and for check are tested separately, so a script that fails for
    // the wrong reason does not pass.
    void attacks()
    {
        QFETCH(QString, role);
        QFETCH(QString, script);
        QFETCH(QString, refusal);
        QFETCH(bool, kaoqinWrites);
        QFETCH(QString, finding);
        // upgrade(), openAttendanceTable() and admin() take no database argument, so this object
        // has to exist before them and outlive them.
        TestDatabase db;
        upgrade();
        if (TestDatabase::isPostgres())
            makeDeskRoles(db);
        writeThreeEntries();
        // The history must pass before the script runs; otherwise a finding afterwards could not
        // be put down to the script.
        QCOMPARE(admin({"check"}).exitCode, 0);

        // "owner" becomes postgres, the role that owns the history. "file" does too, but shell()
        // ignores the role on SQLite.
        const ShellRun attack = shell(db, role == u"desk" ? desk : QStringLiteral("postgres"), script);
        if (refusal.isEmpty())
            QVERIFY2(attack.exitCode == 0, qPrintable(attack.err));
        else
            QVERIFY2(attack.exitCode != 0 && attack.err.contains(refusal), qPrintable(attack.err));
        if (kaoqinWrites) {
            // kaoqin's own write is recorded as its own, whatever the attack left.
            auto table = openAttendanceTable();
            AttendanceCommands::registerEntry(*table, "李四", "会计", "王老师");
            const QString last = TestDatabase::isPostgres() ? " ORDER BY id DESC LIMIT 1" : " ORDER BY id DESC LIMIT 1";
            // More than the three entries from the setup means the registration was recorded. If a
            // script stopped the recording, the newest entry is still the old stamp, and comparing
            // it would fail for no reason.
            if (db.scalar("SELECT count(*) FROM kq_history").toInt() > 3) {
                QCOMPARE(db.scalar("SELECT action FROM kq_history" + last).toString(), "register");
                QCOMPARE(db.scalar("SELECT host FROM kq_history" + last).toString(), DeskIdentity::ofThisProcess().host);
            }
        }
        const AdminRun check = admin({"check"});
        if (finding.isEmpty()) {
            QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        } else {
            // Exit code 1 with the expected text is required, so a check that broke off with
            // another error does not count as a finding.
            QVERIFY2(check.exitCode == 1 && check.err.contains(finding), qPrintable(check.out + check.err));
        }
        qInfo("attack: %s; check: %s", qPrintable(attack.err.trimmed()), qPrintable((check.err + check.out).trimmed()));
    }

    // Even a desk that was given EXECUTE by mistake cannot record a table of its own.
    void functionRecordsKqOnly()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("PostgreSQL's trigger function");
        TestDatabase db;
        upgrade();
        makeDeskRoles(db);
        // Lets CREATE TRIGGER through, so that the refusal has to come from the function itself
        // when the insert fires it. The script even names its transition table kq_history_new, as
        // kaoqin's triggers do.
        db.exec("GRANT EXECUTE ON FUNCTION kq_history_record() TO " + deskGroup);
        const ShellRun forged = shell(db, desk,
                                      "CREATE TEMP TABLE fake (LIKE public.kq);\n"
                                      "CREATE TRIGGER f AFTER INSERT ON pg_temp.fake REFERENCING NEW TABLE AS "
                                      "kq_history_new FOR EACH STATEMENT EXECUTE FUNCTION public.kq_history_record();\n"
                                      "INSERT INTO fake (id, \"姓名\") VALUES (3, '王五');");
        QVERIFY2(forged.exitCode != 0 && forged.err.contains("kq_history_record() records the changes of"),
                 qPrintable(forged.err));
        // Nothing was registered in this test, so any entry at all would come from the temporary
        // table.
        QCOMPARE(db.scalar("SELECT count(*) FROM kq_history").toInt(), 0);
        // The failed script does not undo the grant, and check must still report it.
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 1 && check.err.contains("others may run the function kq_history_record (" + deskGroup + ")"),
                 qPrintable(check.err));
    }

    // A writer at REPEATABLE READ whose snapshot is older than the head fails instead of
    // forking the chain; kaoqin's own write at that level is run once more and goes in.
    void aRepeatableReadWriterCannotForkTheChain()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("PostgreSQL's isolation levels");
        TestDatabase db;
        upgrade();
        makeDeskRoles(db);
        writeThreeEntries();
        // The other writer takes its snapshot, kaoqin writes, then it writes too.
        QProcess other;
        other.start(QStandardPaths::findExecutable("psql"),
                    {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", qEnvironmentVariable("KAOQIN_TEST_PGHOST"), "-p",
                     qEnvironmentVariable("KAOQIN_TEST_PGPORT"), "-U", desk, "-d", db.pgDatabase(), "-f", "-"});
        QVERIFY(other.waitForStarted());
        // At REPEATABLE READ the snapshot is taken by the first query, not by BEGIN, hence the
        // SELECT before the sleep. The two seconds leave room for kaoqin to write in between.
        other.write("BEGIN ISOLATION LEVEL REPEATABLE READ;\nSELECT count(*) FROM kq;\nSELECT pg_sleep(2);\n"
                    "UPDATE kq SET \"专业\" = '文秘';\nCOMMIT;\n");
        other.closeWriteChannel();
        // Long enough for the other session to have its snapshot, short enough to fall within its
        // two-second sleep.
        QTest::qWait(800);
        auto table = openAttendanceTable();
        // Adds a row and leaves the existing one alone, so the other writer's UPDATE meets no
        // conflict in kq; what has changed since its snapshot is the head.
        AttendanceCommands::registerEntry(*table, "李四", "会计", "王老师");
        QVERIFY(other.waitForFinished(20000));
        QVERIFY2(other.exitCode() != 0 && other.readAllStandardError().contains("could not serialize access"),
                 "the stale writer was not refused");

        // kaoqin at REPEATABLE READ, behind a writer that holds the head: its statement's
        // snapshot is older than the head it then gets, and it goes in at the second try.
        db.exec("ALTER DATABASE " + db.pgDatabase() + " SET default_transaction_isolation = 'repeatable read'");
        other.start(QStandardPaths::findExecutable("psql"),
                    {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", qEnvironmentVariable("KAOQIN_TEST_PGHOST"), "-p",
                     qEnvironmentVariable("KAOQIN_TEST_PGPORT"), "-U", desk, "-d", db.pgDatabase(), "-f", "-"});
        QVERIFY(other.waitForStarted());
        // Changes the two rows now in kq, which makes two entries, and holds the head until
        // COMMIT. kaoqin's registration starts after about 0.8 s and has to wait for it.
        other.write("BEGIN;\nUPDATE kq SET \"授课老师\" = '陈老师';\nSELECT pg_sleep(1.5);\nCOMMIT;\n");
        other.closeWriteChannel();
        QTest::qWait(800);
        // A changed database default reaches only sessions that start after it, so the table is
        // opened anew.
        table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "王五", "会计", "王老师");
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(other.exitCode(), 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM kq").toInt(), 3);
        QCOMPARE(db.scalar("SELECT action FROM kq_history ORDER BY id DESC LIMIT 1").toString(), "register");
        // 7 is 3 from the setup, 1 for 李四, 2 for the update of two rows and 1 for 王五. The refused
        // writer left none, and the repeated registration counts once.
        const AdminRun check = admin({"check"});
        QVERIFY2(check.exitCode == 0 && check.out.contains("7 entries, the chain intact"), qPrintable(check.out + check.err));
    }

    // The lock that writers used to queue on was one any desk could take and hold.
    void aDeskHoldingLocksDoesNotStopTheOthers()
    {
        if (!TestDatabase::isPostgres())
            QSKIP("PostgreSQL's locks");
        TestDatabase db;
        upgrade();
        makeDeskRoles(db);
        QProcess holder;
        holder.start(QStandardPaths::findExecutable("psql"),
                     {"-X", "-q", "-h", qEnvironmentVariable("KAOQIN_TEST_PGHOST"), "-p",
                      qEnvironmentVariable("KAOQIN_TEST_PGPORT"), "-U", desk, "-d", db.pgDatabase(), "-f", "-"});
        QVERIFY(holder.waitForStarted());
        // Both locks are open to a desk: any role may take an advisory lock, and SELECT is enough
        // for ACCESS SHARE, which does not conflict with an insert. The sleep keeps them held
        // while kaoqin writes.
        holder.write("SELECT pg_advisory_lock('kq_history'::regclass::oid::bigint);\n"
                     "BEGIN;\nLOCK TABLE kq_history IN ACCESS SHARE MODE;\nSELECT pg_sleep(10);\n");
        holder.closeWriteChannel();
        QTest::qWait(1000);
        QElapsedTimer timer;
        timer.start();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        // About nine seconds of the holder's sleep remain when the timer starts, so a write that
        // waited for it would go well beyond three.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(db.scalar("SELECT count(*) FROM kq_history").toInt(), 1);
    }

    // The history's lines say what a value holds: a line feed or a direction override in
    // a desk or a value can neither break a line nor make one of its own.
    void historyShowsControlCharactersEscaped()
    {
        if (TestDatabase::isPostgres())
            QSKIP("the same lines; PostgreSQL refuses such desks (attacks)");
        TestDatabase db;
        upgrade();
        writeThreeEntries();
        // The row in kq_history_desk names the desk for the UPDATE that follows, and is deleted so
        // that it does not stay behind. char(10) is a line feed, char(9) a tab and char(8238) is
        // U+202E.
        const ShellRun forged = shell(db, {},
                                      "INSERT INTO kq_history_desk (host, os_user, action) VALUES ('evil' || char(10) || '2024-01-01 00:00:00  "
                                      "forged', 'x' || char(8238), 'edit');\n"
                                      "UPDATE kq SET \"专业\" = 'a' || char(10) || 'b' || char(9) || 'c';\n"
                                      "DELETE FROM kq_history_desk;");
        QVERIFY2(forged.exitCode == 0, qPrintable(forged.err));
        const AdminRun history = admin({"history"});
        QCOMPARE(history.exitCode, 0);
        const QStringList lines = history.out.split('\n', Qt::SkipEmptyParts);
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith("2024-01-01"), qPrintable(history.out));
        // Control characters appear as their visible symbols and the override as its code point,
        // so the whole desk stays on one line.
        QVERIFY2(history.out.contains("evil␊2024-01-01 00:00:00  forged/x<U+202E>"), qPrintable(history.out));
        QVERIFY2(history.out.contains("a␊b␉c"), qPrintable(history.out));
        // 2 header lines, 3 + 1 + 1 lines of kaoqin's entries and 1 of the forged desk's.
        QCOMPARE(lines.size(), 2 + 6);
    }

    // Continuation lines stay under their columns, also below a desk wider than its column.
    void continuationLinesStayUnderTheirColumns()
    {
        TestDatabase db;
        upgrade();
        auto table = openAttendanceTable();
        AttendanceCommands::registerEntry(*table, "张三", "会计", "王老师");
        const AdminRun history = admin({"history"});
        QCOMPARE(history.exitCode, 0);
        const QStringList lines = history.out.split('\n', Qt::SkipEmptyParts);
        // Two header lines, then one line for each field the registration filled in: name, major
        // and teacher.
        QVERIFY2(lines.size() == 2 + 3, qPrintable(history.out));
        // Where the field column starts on the entry's first line, in display columns.
        const auto fieldColumn = [](const QString &line, const QString &field) {
            // Chinese characters take two display columns, so each one before the field is counted
            // once more. With 张三 and two spaces ahead of the field, the index is 4 and the column
            // 4 + 2 = 6.
            const qsizetype at = line.indexOf(field);
            return at < 0 ? -1 : line.left(at).size() + line.left(at).count(QRegularExpression("[\\x{3000}-\\x{9fff}]"));
        };
        const int first = fieldColumn(lines.at(2), AttendanceTable::name);
        // Also rules out -1, the result for a field that is not found; otherwise missing fields
        // would compare equal below.
        QVERIFY2(first > 40, qPrintable(history.out));
        QCOMPARE(fieldColumn(lines.at(3), AttendanceTable::major), first);
        QCOMPARE(fieldColumn(lines.at(4), AttendanceTable::teacher), first);
        // A continuation line starts with blanks and does not repeat the entry's number or desk.
        QVERIFY(lines.at(3).startsWith("    "));
    }
};

// No window is used here, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(HistoryAttacksTest)
#include "tst_historyattacks.moc"
