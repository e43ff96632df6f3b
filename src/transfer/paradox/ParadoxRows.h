#pragma once

#include "FieldDef.h"

#include <QCoreApplication>
#include <QList>
#include <QVariant>

#include <functional>
#include <optional>

class ParadoxFile;
struct ParadoxField;
class TextDecoder;

// The records of a Paradox table as rows of declared fields: each field found by
// name and kind (extra fields ignored), text decoded and cut to the field's size in
// GBK bytes, dates and times to the millisecond, empty fields empty.
class ParadoxRows
{
    Q_DECLARE_TR_FUNCTIONS(ParadoxRows)

public:
    // Throws DatabaseError ("Table1: Field '%s' not found", ...) when a declared field
    // is missing or of another kind; the message lists the fields the file holds and,
    // when the header's code page or GBK finds the declared names, or the names are not
    // text in the decoder's encoding, says which encoding to give.
    ParadoxRows(ParadoxFile &file, TextDecoder &decoder, const QString &dataSetName, const FieldDefs &declared);

    // Reads the next record into values (QString, QDate, QTime or an invalid QVariant
    // for each declared field); false after the last one. Throws KaoqinError naming
    // the record and field when a value cannot be read.
    bool next(QList<QVariant> &values);

    // A field name as the decoder reads it; bytes it cannot read shown as \xNN.
    static QString shownName(const QByteArray &name, TextDecoder &decoder);

    // From now on a value that cannot be read is given to problem and read as empty,
    // instead of ending the reading.
    void reportProblemsTo(std::function<void(const QString &)> problem);

private:
    QVariant value(const FieldDef &declared, const ParadoxField &stored) const;
    QString missingFieldHint(const QStringList &names, bool allText) const;
    std::optional<QString> encodingThatFindsFields() const;
    [[noreturn]] void badValue(const FieldDef &declared, const QString &problem) const;

    ParadoxFile &m_file;
    TextDecoder &m_decoder;
    QString m_dataSetName;
    FieldDefs m_declared;
    QList<const ParadoxField *> m_stored;
    std::function<void(const QString &)> m_problem;
};
