#include "TestDatabase.h"

#include "AttendanceTable.h"
#include "Connection.h"
#include "SqliteDialect.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace {

struct ScopedSqlite
{
    explicit ScopedSqlite(const QString &path)
        : name(Connection::newConnectionName())
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
    }
    ~ScopedSqlite()
    {
        {
            auto db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    QString name;
};

QSqlQuery run(QSqlDatabase db, const QString &sql, const QVariantList &bound)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    for (const auto &value : bound)
        query.addBindValue(value);
    if (!query.exec())
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    return query;
}

} // namespace

TestDatabase::TestDatabase(Create what)
{
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_oldData = qgetenv("XDG_DATA_HOME");
    activate();
    QDir().mkpath(configFolder());
    writeAlias(QStringLiteral("[kq]\ndriver=sqlite\ndatabase=%1\n").arg(databasePath()));
    if (what == Create::AttendanceTable) {
        SqliteDialect dialect(databasePath());
        exec(dialect.createTableSql(QStringLiteral("kq"), AttendanceTable::fields()));
    }
}

TestDatabase::~TestDatabase()
{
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

QString TestDatabase::folder() const { return m_dir.path(); }
QString TestDatabase::databasePath() const { return m_dir.path() + QStringLiteral("/kq.sqlite"); }
QString TestDatabase::configFolder() const { return m_dir.path() + QStringLiteral("/config/kaoqin"); }
QString TestDatabase::databasesIni() const { return configFolder() + QStringLiteral("/databases.ini"); }

void TestDatabase::exec(const QString &sql, const QVariantList &bound) const
{
    ScopedSqlite connection(databasePath());
    run(connection.db(), sql, bound);
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &bound) const
{
    ScopedSqlite connection(databasePath());
    auto query = run(connection.db(), sql, bound);
    return query.next() ? query.value(0) : QVariant();
}

QVariantList TestDatabase::column(const QString &field) const
{
    ScopedSqlite connection(databasePath());
    auto query = run(connection.db(),
                     QStringLiteral("SELECT %1 FROM kq ORDER BY rowid").arg(SqlDialect::quoteIdentifier(field)), {});
    QVariantList values;
    while (query.next())
        values << query.value(0);
    return values;
}

qint64 TestDatabase::rowCount() const
{
    return scalar(QStringLiteral("SELECT count(*) FROM kq")).toLongLong();
}

void TestDatabase::fillRows(qint64 n) const
{
    exec(QStringLiteral(
             "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < ?) "
             "INSERT INTO kq (\"姓名\", \"专业\", \"授课老师\") "
             "SELECT '学生' || i, '会计', '王老师' FROM seq"),
         {n});
}

void TestDatabase::writeAlias(const QString &iniBody) const
{
    QFile file(databasesIni());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write databases.ini");
    file.write(iniBody.toUtf8());
}
