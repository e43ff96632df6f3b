#pragma once

#include "Engine.h"

// Binds declared fields to the columns a store reports, by name and kind, with the
// messages of opening a data set ("Table1: Field '%s' not found", "Table1: Type
// mismatch for field ..."). Columns that are not declared are ignored.
namespace DeclaredFields {

// For each declared field, the index of its column in stored. Throws DatabaseError
// whose message starts with dataSetName and ": ".
QList<qsizetype> bind(const QString &dataSetName, const FieldDefs &declared, const QList<StoredColumn> &stored);

} // namespace DeclaredFields
