#pragma once

#include "FieldDef.h"

#include <QList>
#include <QVariant>

class ParadoxFile;
struct ParadoxField;
class TextDecoder;

// The records of a Paradox table as rows of declared fields: each field found by
// name and kind (extra fields ignored), text decoded and cut to the field's size in
// GBK bytes, dates and times to the millisecond, empty fields empty.
class ParadoxRows
{
public:
    // Throws DatabaseError ("Table1: Field '%s' not found", ...) when a declared field
    // is missing or of another kind.
    ParadoxRows(ParadoxFile &file, TextDecoder &decoder, const QString &dataSetName, const FieldDefs &declared);

    // Reads the next record into values (QString, QDate, QTime or an invalid QVariant
    // for each declared field); false after the last one. Throws KaoqinError naming
    // the record and field when a value cannot be read.
    bool next(QList<QVariant> &values);

private:
    QVariant value(const FieldDef &declared, const ParadoxField &stored) const;
    [[noreturn]] void badValue(const FieldDef &declared, const QString &problem) const;

    ParadoxFile &m_file;
    TextDecoder &m_decoder;
    QString m_dataSetName;
    FieldDefs m_declared;
    QList<const ParadoxField *> m_stored;
};
