/*
 * Turns the records of a Paradox file into rows of declared fields. The constructor binds each
 * declared field to a stored one and keeps the pairs in two lists with matching indexes; next()
 * advances the file and converts the current record field by field. The declared kind chooses the
 * conversion, while the stored type decides how a date or time is taken from its number. A value
 * that does not convert ends the read with an exception naming the record.
 */
#include "ParadoxRows.h"

#include "DeclaredFields.h"
#include "Gbk.h"
#include "KaoqinError.h"
#include "ParadoxFile.h"
#include "TextDecoder.h"
#include "TimeOfDay.h"

#include "PxLib.h"

#include <cmath>

namespace {

// Day 1 of Paradox dates, 1 January of year 1, is Julian day 1721426.
constexpr qint64 julianDayOfDayZero = 1721425;

// Serves the binding and the error texts only; value() looks at the pxlib type itself, because a
// timestamp needs other arithmetic than a plain date or time.
StoredKind kindOf(int type)
{
    switch (type) {
    case pxfAlpha: return StoredKind::String;
    case pxfDate: return StoredKind::Date;
    case pxfTime: return StoredKind::Time;
    case pxfTimestamp: return StoredKind::DateTime;
    case pxfShort:
    case pxfLong:
    case pxfAutoInc:
    case pxfLogical: return StoredKind::Integer;
    case pxfNumber:
    case pxfCurrency:
    case pxfBCD: return StoredKind::Float;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic:
    case pxfBytes: return StoredKind::Blob;
    default: return StoredKind::Unknown;
    }
}

} // namespace

ParadoxRows::ParadoxRows(ParadoxFile &file, TextDecoder &decoder, const QString &dataSetName,
                         const FieldDefs &declared)
    : m_file(file)
    , m_decoder(decoder)
    , m_dataSetName(dataSetName)
    , m_declared(declared)
{
    QList<StoredColumn> columns;
    for (const ParadoxField &field : file.fields()) {
        // A field name that does not decode becomes an empty name instead of an error here, as the
        // field may be one that nobody asks for.
        const auto name = decoder.decode(field.name);
        columns.append({name.value_or(QString()), kindOf(field.type)});
    }
    const QList<qsizetype> bound = DeclaredFields::bind(dataSetName, declared, columns);
    // bound holds, for each declared field, the index of its stored field.
    for (qsizetype i = 0; i < bound.size(); ++i) {
        const ParadoxField &stored = file.fields().at(bound.at(i));
        // A date cannot come from a time of day, nor a time of day from a date.
        const bool wrongKind = (declared.at(i).kind == FieldKind::Date && stored.type == pxfTime)
                               || (declared.at(i).kind == FieldKind::Time && stored.type == pxfDate);
        if (wrongKind)
            throw DatabaseError(dataSetName + QStringLiteral(": Type mismatch for field '%1', expecting: %2 actual: %3")
                                                  .arg(declared.at(i).name, kindName(declared.at(i).kind),
                                                       kindName(kindOf(stored.type))));
        // The pointer leads into the file's own field list, so the ParadoxFile must outlive this
        // object.
        m_stored.append(&stored);
    }
}

bool ParadoxRows::next(QList<QVariant> &values)
{
    if (!m_file.next())
        return false;
    values.resize(m_declared.size());
    for (qsizetype i = 0; i < m_declared.size(); ++i)
        values[i] = value(m_declared.at(i), *m_stored.at(i));
    return true;
}

QVariant ParadoxRows::value(const FieldDef &declared, const ParadoxField &stored) const
{
    if (m_file.isNull(stored))
        return {};
    switch (declared.kind) {
    case FieldKind::String: {
        const auto text = m_decoder.decode(m_file.alpha(stored));
        if (!text)
            badValue(declared, QStringLiteral("is not %1 text").arg(m_decoder.encoding()));
        return Gbk::cut(*text, declared.size);
    }
    case FieldKind::Date: {
        // A timestamp counts milliseconds, so whole days come from dividing by the length of a
        // day: 176,400,000 / 86,400,000 is 2.04, which gives day 2, Julian day 1721427 or 2
        // January of year 1.
        const qint64 days = stored.type == pxfTimestamp
                                ? qint64(std::floor(m_file.number(stored) / TimeOfDay::msPerDay))
                                : qint64(m_file.integer(stored));
        const QDate date = QDate::fromJulianDay(days + julianDayOfDayZero);
        // QDate accepts days before year 1, so the day number needs its own check.
        if (days <= 0 || !date.isValid())
            badValue(declared, QStringLiteral("holds no valid date"));
        return date;
    }
    case FieldKind::Time: {
        qint64 ms = 0;
        if (stored.type == pxfTimestamp) {
            // Rounding must come before the remainder. A stamp of 86,399,999.6 rounds to
            // 86,400,000 and leaves 0, midnight; rounding the remainder instead would give
            // 86,400,000, which the range check below refuses.
            const double stamp = std::round(m_file.number(stored));
            ms = qint64(std::fmod(stamp, double(TimeOfDay::msPerDay)));
        } else {
            ms = m_file.integer(stored);
        }
        if (ms < 0 || ms >= TimeOfDay::msPerDay)
            badValue(declared, QStringLiteral("holds no valid time of day"));
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    }
    return {};
}

// Takes the record number from the file's position, so it names the right record only while that
// record is still the current one.
void ParadoxRows::badValue(const FieldDef &declared, const QString &problem) const
{
    throw KaoqinError(QStringLiteral("%1, record %2: the field '%3' %4")
                          .arg(m_file.path())
                          .arg(m_file.recordNumber())
                          .arg(declared.name, problem));
}
