#pragma once

#include <QList>
#include <QString>

// The kind a field is declared with.
enum class FieldKind { String, Date, Time };

// The kind a column is stored with, as the store reports it.
enum class StoredKind { String, Date, Time, DateTime, Integer, Float, Blob, Unknown };

// A declared kind's name is its codec's (FieldCodec.h).
QString kindName(StoredKind kind);

// Whether a stored column can serve a declared field. Date, time and date-and-time
// columns are not told apart: any of them serves any declared date or time field.
bool isCompatible(FieldKind declared, StoredKind stored);

struct FieldDef
{
    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0; // bytes in GBK, for String fields only
};

using FieldDefs = QList<FieldDef>;
