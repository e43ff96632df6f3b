/*
 * Matches each declared field to a stored column by exact name, then checks that the kinds are
 * compatible. The first field that fails either test throws, so a returned list is complete.
 */
#include "DeclaredFields.h"

#include "FieldCodec.h"
#include "KaoqinError.h"

namespace DeclaredFields {

QList<qsizetype> bind(const QString &dataSetName, const FieldDefs &declared, const QList<StoredColumn> &stored)
{
    QList<qsizetype> indexes;
    for (const FieldDef &field : declared) {
        const auto column = std::find_if(stored.begin(), stored.end(),
                                         [&](const StoredColumn &c) { return c.name == field.name; });
        if (column == stored.end())
            throw DatabaseError(dataSetName + QStringLiteral(": Field '%1' not found").arg(field.name));
        if (!isCompatible(field.kind, column->kind))
            throw DatabaseError(dataSetName + QStringLiteral(": Type mismatch for field '%1', expecting: %2 actual: %3")
                                                  .arg(field.name, kindName(field.kind), kindName(column->kind)));
        // Positions follow the declared order: fields B, A over columns A, B, C give 1, 0.
        indexes << (column - stored.begin());
    }
    return indexes;
}

} // namespace DeclaredFields
