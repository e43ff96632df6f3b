#pragma once

#include "FieldDef.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

// A throwaway configuration and database for one test: a temporary folder that becomes
// XDG_CONFIG_HOME and XDG_DATA_HOME, a databases.ini whose [kq] names the test's
// database, and (unless asked not to) the empty attendance table in it. The database is
// kq.sqlite in that folder, or, when KAOQIN_TEST_DRIVER=postgresql, a fresh database on
// the server that KAOQIN_TEST_PGHOST and KAOQIN_TEST_PGPORT name, dropped at the end.
// Restores the previous environment when destroyed.
class Table;

// The attendance data set "Table1", opened on the database the environment names.
std::unique_ptr<Table> openAttendanceTable();

class TestDatabase
{
public:
    enum class Create { AttendanceTable, NothingButConfig };
    explicit TestDatabase(Create what = Create::AttendanceTable);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Whether the tests run against PostgreSQL (KAOQIN_TEST_DRIVER=postgresql).
    static bool isPostgres();

    QString folder() const;
    QString databasePath() const;   // SQLite only
    QString pgDatabase() const { return m_pgDatabase; } // PostgreSQL only
    QString configFolder() const;   // $XDG_CONFIG_HOME/kaoqin
    QString databasesIni() const;
    // The body of the [kq] group that reaches this test's database.
    QString aliasGroup() const;
    // The column that orders the table's rows ("rowid" or "id").
    QString keyColumn() const;

    // Runs statements on a connection of its own; throws std::runtime_error on SQL errors.
    void exec(const QString &sql, const QVariantList &bound = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &bound = {}) const;
    // Rows of classes into table kq: name, major, teacher, date and class length, each
    // as its stored text; an empty text is an empty field.
    void insertClasses(const QList<QStringList> &rows) const;
    // Creates table kq with these column definitions and the key column the store needs.
    void createTable(const QString &columns) const;
    // All values of one column of table kq in key order, as stored; dates and times in
    // their text forms "YYYY-MM-DD" and "HH:MM:SS.zzz" whatever the store's types.
    QVariantList column(const QString &field) const;
    qint64 rowCount() const;

    // Adds n rows quickly: name "学生<i>", major "会计", teacher "王老师".
    void fillRows(qint64 n) const;

    // Points XDG_CONFIG_HOME and XDG_DATA_HOME at this database's folder again (when
    // several are alive at once).
    void activate() const;

    // Rewrites the [kq] group of databases.ini.
    void writeAlias(const QString &iniBody) const;

private:
    QTemporaryDir m_dir;
    QString m_pgDatabase;
    QByteArray m_oldConfig;
    QByteArray m_oldData;
    bool m_hadConfig = false;
    bool m_hadData = false;
};
