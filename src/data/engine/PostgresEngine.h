#pragma once

#include "Engine.h"

struct pg_conn;
struct pg_result;

// PostgreSQL: the table's order and identity come from its key column id (bigint
// generated always as identity primary key); dates and times are the server's own
// date and time(3) types.
class PostgresEngine : public Engine
{
public:
    explicit PostgresEngine(QString description);

    ChangeWatchKind changeWatchKind() const override { return ChangeWatchKind::ServerNotices; }
    QString keyColumn() const override { return QStringLiteral("id"); }
    QString tableExistsSql(const QString &table) const override;
    std::optional<TableDescription> describe(Connection &connection, const QString &table) override;
    const HistoryDialect &history() const override;
    QString unusableKeyMessage(const QString &table) const override;
    QString millisecondsSql(const QString &column) const override;
    QString columnType(const FieldDef &field) const override;
    QString keyColumnDefinition() const override;
    QString givenKeyClause() const override { return QStringLiteral("OVERRIDING SYSTEM VALUE"); }
    bool writesInWith() const override { return true; }
    // A setting local to the write's transaction.
    QString deskSource() const override
    {
        return QStringLiteral("(SELECT set_config('kaoqin.desk', ?, true)) AS desk");
    }
    bool isReadOnlyError(const QSqlError &error) const override;
    bool isSerializationFailure(const QSqlError &error) const override;
    QString beginWrites() const override { return QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"); }
    bool isConnectionLost(const QSqlError &error) const override;
    bool isConnectionUsable(QSqlDatabase &db) const override;
    int socketOf(QSqlDatabase &db) const override;
    QString brokenConnectionCause(QSqlDatabase &db) const override;
    QString connectFailure(const QString &cause) const override;
    void connected(QSqlDatabase &db) const override;
    QString answeringServer(QSqlDatabase &db) const override;
    std::function<bool()> serverProbe(QSqlDatabase &db) const override;
    std::function<void()> interrupter(QSqlDatabase &db) const override;
    QString countPlaceSql() const override;
    QString releaseCountPlaceSql(int place) const override;
    // How many desks may count a whole table at the same moment on one server.
    static constexpr int countPlaces = 4;

    // libpq's handle of an open QPSQL connection; nullptr for any other.
    static pg_conn *handleOf(QSqlDatabase &db);
    // The SQLSTATE of a result of libpq's own (COPY), empty where there is none.
    static QString stateOf(const pg_result *result);

    // The kind of a column whose type format_type() names ("character varying", ...).
    static StoredKind kindOfType(const QString &typeName);

protected:
    QVariant encode(FieldKind kind, const QVariant &value) const override;
    std::optional<QVariant> decode(FieldKind kind, const QVariant &stored) const override;

private:
    QString m_description;
};
