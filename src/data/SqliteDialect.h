/*
 * Supplies the SQLite answers behind the SqlDialect interface: how a table is described and
 * checked, which SQL it needs, and how each field kind is converted to and from storage.
 */
#pragma once

#include "SqlDialect.h"

class SqliteDialect : public SqlDialect
{
public:
    explicit SqliteDialect(QString databasePath);

    QString keyColumn() const override { return QStringLiteral("rowid"); }
    std::optional<QList<StoredColumn>> describeTable(QSqlDatabase &db, const QString &table) override;
    void checkTableUsable(QSqlDatabase &db, const QString &table) override;
    bool isReadOnly(QSqlDatabase &db, const QString &table) override;
    QVariant toStorage(FieldKind kind, const QVariant &value) const override;
    // Empty when the stored value does not fit the kind, which Table::decode turns into an error
    // naming the field.
    std::optional<QVariant> fromStorage(FieldKind kind, const QVariant &stored) const override;
    QString millisecondsSql(const QString &column) const override;
    QString columnType(const FieldDef &field) const override;
    bool isReadOnlyError(const QSqlError &error) const override;

    // The kind SQLite's type affinity rules give a declared column type.
    static StoredKind kindOfDeclaredType(const QString &declaredType);

private:
    QString m_path;
};
