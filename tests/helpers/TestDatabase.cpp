/*
 * Builds a test's folder, environment, alias file and database, and offers helpers that run SQL on
 * it. Each helper opens its own short connection from the paths and names stored in the object, so
 * it reaches this database even while another one is active. isPostgres(), however, reads the
 * environment at each call, so helpers that choose their SQL by it need the driver variable as it
 * was at construction. Objects alive at once must be destroyed in reverse order, since each
 * restores the environment it found.
 */
#include "TestDatabase.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "PostgresEngine.h"
#include "SqliteEngine.h"
#include "Table.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace {

QString pgHost() { return qEnvironmentVariable("KAOQIN_TEST_PGHOST", QStringLiteral("127.0.0.1")); }
// Gives 0 when the variable is unset or no number; callers then leave the port out and the
// driver's default applies.
int pgPort() { return qEnvironmentVariableIntValue("KAOQIN_TEST_PGPORT"); }

// A connection of the test's own: a SQLite file, or a database on the test server as
// its superuser.
struct ScopedConnection
{
    // An empty pgDatabase chooses SQLite, any other value PostgreSQL.
    explicit ScopedConnection(const QString &sqlitePath, const QString &pgDatabase = {})
        : name(Connection::newConnectionName())
    {
        auto db = QSqlDatabase::addDatabase(pgDatabase.isEmpty() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
                                            name);
        if (pgDatabase.isEmpty()) {
            db.setDatabaseName(sqlitePath);
        } else {
            db.setHostName(pgHost());
            if (pgPort() > 0)
                db.setPort(pgPort());
            db.setUserName(QStringLiteral("postgres"));
            db.setDatabaseName(pgDatabase);
        }
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    ~ScopedConnection()
    {
        {
            // The handle has to be gone before removeDatabase(), which otherwise warns that the
            // connection is still in use; hence the inner block. The false keeps the lookup from
            // opening it.
            auto db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    QString name;
};

// The query returned still works on its connection, so callers read it before their
// ScopedConnection ends. A failure throws with the SQL in front of the driver's message.
QSqlQuery run(QSqlDatabase db, const QString &sql, const QVariantList &bound)
{
    QSqlQuery query(db);
    // PostgreSQL prepares only queries and row changes, never CREATE and the like.
    if (bound.isEmpty()) {
        if (!query.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
        return query;
    }
    if (!query.prepare(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    for (const auto &value : bound)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    return query;
}

QString uniqueDatabaseName()
{
    // The process number separates test programs that share a server, the counter the databases
    // within one: process 4711 makes kaoqin_test_4711_1, then kaoqin_test_4711_2.
    static QAtomicInteger<int> counter;
    return QStringLiteral("kaoqin_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// PostgreSQL hands over QDate and QTime where SQLite hands over text; this makes both text, 08:00
// becoming "08:00:00.000". Nulls pass unchanged.
QVariant asText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QTime && !value.isNull())
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    if (value.typeId() == QMetaType::QDate && !value.isNull())
        return value.toDate().toString(Qt::ISODate);
    return value;
}

} // namespace

TestDatabase::TestDatabase(Create what)
{
    // Saved before activate() overwrites them.
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_oldData = qgetenv("XDG_DATA_HOME");
    activate();
    QDir().mkpath(configFolder());
    if (isPostgres()) {
        m_pgDatabase = uniqueDatabaseName();
        // Connects to the database "postgres", because the test's own does not exist yet. A
        // database name cannot be a bound value, so it is put into the text.
        ScopedConnection server({}, QStringLiteral("postgres"));
        run(server.db(), QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase), {});
    }
    // Comes after m_pgDatabase is set, since the group names that database.
    writeAlias(aliasGroup());
    if (what == Create::AttendanceTable) {
        if (isPostgres())
            exec(PostgresEngine(m_pgDatabase).createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
        else
            exec(SqliteEngine(databasePath()).createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
    }
}

TestDatabase::~TestDatabase()
{
    // Asks for the stored name and not isPostgres(), because the driver variable may have changed
    // during the test.
    if (!m_pgDatabase.isEmpty()) {
        // An exception leaving a destructor would end the program, so a failed drop is only a
        // warning.
        try {
            ScopedConnection server({}, QStringLiteral("postgres"));
            // FORCE ends sessions still connected, which would otherwise make the drop fail.
            run(server.db(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase), {});
        } catch (const std::runtime_error &error) {
            qWarning("Cannot drop the test database %s: %s", qPrintable(m_pgDatabase), error.what());
        }
    }
    // A variable that was not set is removed again, not left as an empty one.
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (m_hadData)
        qputenv("XDG_DATA_HOME", m_oldData);
    else
        qunsetenv("XDG_DATA_HOME");
}

void TestDatabase::activate() const
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
}

bool TestDatabase::isPostgres()
{
    return qEnvironmentVariable("KAOQIN_TEST_DRIVER") == u"postgresql";
}

QString TestDatabase::folder() const { return m_dir.path(); }
QString TestDatabase::databasePath() const { return m_dir.path() + QStringLiteral("/kq.sqlite"); }
QString TestDatabase::configFolder() const { return m_dir.path() + QStringLiteral("/config/kaoqin"); }
QString TestDatabase::databasesIni() const { return configFolder() + QStringLiteral("/databases.ini"); }

QString TestDatabase::aliasGroup() const
{
    if (!isPostgres())
        return QStringLiteral("[kq]\ndriver=sqlite\ndatabase=%1\n").arg(databasePath());
    QString group = QStringLiteral("[kq]\ndriver=postgresql\nhost=%1\n").arg(pgHost());
    if (pgPort() > 0)
        group += QStringLiteral("port=%1\n").arg(pgPort());
    return group + QStringLiteral("dbname=%1\nuser=postgres\n").arg(m_pgDatabase);
}

QString TestDatabase::keyColumn() const
{
    return isPostgres() ? QStringLiteral("id") : QStringLiteral("rowid");
}

void TestDatabase::insertClasses(const QList<QStringList> &rows) const
{
    for (const QStringList &row : rows) {
        QVariantList bound;
        // A null of string type is stored as NULL, while an empty QString would be stored as ''.
        // Each row must have five values, one for each placeholder.
        for (const QString &value : row)
            bound << (value.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value));
        exec(QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\", \"日期\", \"本次上课共用时间\") "
                            "VALUES (?, ?, ?, ?, ?)"),
             bound);
    }
}

void TestDatabase::exec(const QString &sql, const QVariantList &bound) const
{
    ScopedConnection connection(databasePath(), m_pgDatabase);
    run(connection.db(), sql, bound);
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &bound) const
{
    ScopedConnection connection(databasePath(), m_pgDatabase);
    auto query = run(connection.db(), sql, bound);
    // With no row the result is an invalid QVariant, which toLongLong() turns into 0.
    return query.next() ? query.value(0) : QVariant();
}

void TestDatabase::createTable(const QString &columns) const
{
    // SQLite has its rowid without being asked, so only PostgreSQL gets a key column, placed in
    // front of the given ones.
    const QString key = isPostgres() ? PostgresEngine(m_pgDatabase).keyColumnDefinition() + QStringLiteral(", ")
                                     : QString();
    exec(QStringLiteral("CREATE TABLE kq (%1%2)").arg(key, columns));
}

QVariantList TestDatabase::column(const QString &field) const
{
    ScopedConnection connection(databasePath(), m_pgDatabase);
    auto query = run(connection.db(),
                     QStringLiteral("SELECT %1 FROM kq ORDER BY %2").arg(Engine::quoteIdentifier(field), keyColumn()),
                     {});
    QVariantList values;
    while (query.next())
        values << asText(query.value(0));
    return values;
}

qint64 TestDatabase::rowCount() const
{
    return scalar(QStringLiteral("SELECT count(*) FROM kq")).toLongLong();
}

void TestDatabase::fillRows(qint64 n) const
{
    if (isPostgres()) {
        // The cast tells the server the parameter's type. An n of 0 gives an empty series and so
        // no rows.
        exec(QStringLiteral("INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") "
                            "SELECT '学生' || i, '会计', '王老师' FROM generate_series(1, ?::bigint) AS i"),
             {n});
        return;
    }
    // n is bound twice: once to make no first row when it is 0, once to stop the recursion. For n
    // = 3 the sequence is 1, 2, 3.
    exec(QStringLiteral(
             "WITH RECURSIVE seq(i) AS (SELECT 1 WHERE ? > 0 UNION ALL SELECT i + 1 FROM seq WHERE i < ?) "
             "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") "
             "SELECT '学生' || i, '会计', '王老师' FROM seq"),
         {n, n});
}

void TestDatabase::writeAlias(const QString &iniBody) const
{
    // Truncates the whole file, so iniBody must hold every group the test needs. The file closes
    // on return, before another process reads it.
    QFile file(databasesIni());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write databases.ini");
    file.write(iniBody.toUtf8());
}

std::unique_ptr<Table> openAttendanceTable()
{
    // Owned before open(), so the table is freed if opening throws.
    std::unique_ptr<Table> table(AttendanceTable::create());
    table->open();
    return table;
}
