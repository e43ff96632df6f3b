/*
 * Assembles CREATE TABLE statements from the key definition and column types that the concrete
 * dialect supplies.
 */
#include "SqlDialect.h"

QString SqlDialect::createTableSql(const QString &table, const FieldDefs &fields) const
{
    QStringList columns;
    if (const QString key = keyColumnDefinition(); !key.isEmpty())
        columns << key;
    for (const FieldDef &field : fields)
        columns << quoteIdentifier(field.name) + u' ' + columnType(field);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")));
}

QString SqlDialect::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    // Doubling keeps an inner quote part of the name: a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}
