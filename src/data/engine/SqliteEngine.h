#pragma once

#include "Engine.h"

struct sqlite3;

class SqliteEngine : public Engine
{
public:
    explicit SqliteEngine(QString databasePath);

    ChangeWatchKind changeWatchKind() const override { return ChangeWatchKind::DataVersion; }
    QString keyColumn() const override { return QStringLiteral("rowid"); }
    QString databaseFile() const override { return m_path; }
    QString tableExistsSql(const QString &table) const override;
    std::optional<TableDescription> describe(Connection &connection, const QString &table) override;
    const HistoryDialect &history() const override;
    QString unusableKeyMessage(const QString &table) const override;
    void prepareForWrites(Connection &connection) override;
    // Whether this program may write the database file.
    bool isFileWritable() const;
    QString millisecondsSql(const QString &column) const override;
    QString columnType(const FieldDef &field) const override;
    QString keyColumnDefinition() const override;
    bool hasStableKey(Connection &connection, const QString &table) override;
    void addStableKey(Connection &connection, const QString &table, const QString &keysNamedIn) override;
    bool isReadOnlyError(const QSqlError &error) const override;
    std::function<void()> interrupter(QSqlDatabase &db) const override;

    // SQLite's own handle of an open QSQLITE connection; nullptr for any other.
    static sqlite3 *handleOf(const QSqlDatabase &database);

    // The kind SQLite's type affinity rules give a declared column type.
    static StoredKind kindOfDeclaredType(const QString &declaredType);

protected:
    QVariant encode(FieldKind kind, const QVariant &value) const override;
    std::optional<QVariant> decode(FieldKind kind, const QVariant &stored) const override;

private:
    // The error of a statement naming a column the table lacks.
    static bool isNoSuchColumn(const QSqlError &error);

    QString m_path;
};
