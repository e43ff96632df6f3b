/*
 * Holds what the stores have in common: empty values are settled here before the store's own
 * encode() or decode() is called, and CREATE TABLE is put together from the column types the store
 * names.
 */
#include "Engine.h"

QVariant Engine::toStorage(FieldKind kind, const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    return encode(kind, value);
}

std::optional<QVariant> Engine::fromStorage(FieldKind kind, const QVariant &stored) const
{
    // An empty QVariant means the field is empty; nullopt is kept for a value that decode() cannot
    // read.
    if (!stored.isValid() || stored.isNull())
        return QVariant();
    return decode(kind, stored);
}

QString Engine::createTableSql(const QString &table, const FieldDefs &fields) const
{
    QStringList columns;
    if (const QString key = keyColumnDefinition(); !key.isEmpty())
        columns << key;
    for (const FieldDef &field : fields)
        columns << quoteIdentifier(field.name) + u' ' + columnType(field);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")));
}

QString Engine::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    // A quote inside the name is doubled, so a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString Engine::quoteName(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}
