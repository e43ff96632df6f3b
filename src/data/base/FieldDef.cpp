/*
 * Names the kinds a store reports for its columns and decides which of them can serve a declared
 * field.
 */
#include "FieldDef.h"

QString kindName(StoredKind kind)
{
    switch (kind) {
    case StoredKind::String: return QStringLiteral("String");
    case StoredKind::Date: return QStringLiteral("Date");
    case StoredKind::Time: return QStringLiteral("Time");
    case StoredKind::DateTime: return QStringLiteral("DateTime");
    case StoredKind::Integer: return QStringLiteral("Integer");
    case StoredKind::Float: return QStringLiteral("Float");
    case StoredKind::Blob: return QStringLiteral("Blob");
    case StoredKind::Unknown: return QStringLiteral("Unknown");
    }
    // Reached only by a value outside the enum, which gets an empty name.
    return {};
}

bool isCompatible(FieldKind declared, StoredKind stored)
{
    if (declared == FieldKind::String)
        return stored == StoredKind::String;
    // Integer, Float, Blob and Unknown columns serve no declared field.
    return stored == StoredKind::Date || stored == StoredKind::Time || stored == StoredKind::DateTime;
}
