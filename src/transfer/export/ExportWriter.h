#pragma once

#include "FieldDef.h"

#include <QList>
#include <QVariant>

// A file format that attendance rows are exported in: a header of field names, then
// rows of values (QString, QDate, QTime or an invalid QVariant for an empty field).
class ExportWriter
{
public:
    virtual ~ExportWriter() = default;

    virtual void writeHeader(const FieldDefs &fields) = 0;
    virtual void writeRow(const QList<QVariant> &values) = 0;
    // Completes the output; throws KaoqinError when it cannot be written.
    virtual void finish() = 0;
};
