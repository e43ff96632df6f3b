/*
 * Turns the records of a Paradox table into lists of values in the order of the declared fields.
 * The constructor decodes the stored names, binds the declared fields to them and keeps a pointer
 * to each stored field; next() then steps the file and converts the record through value(). A
 * value that cannot be converted is thrown by badValue() and caught in next(), which passes it on
 * or reports it. When binding fails, other encodings are tried on the names for a hint. The file
 * and the decoder are held by reference and must outlive the object.
 */
#include "ParadoxRows.h"

#include "DeclaredFields.h"
#include "FieldCodec.h"
#include "Gbk.h"
#include "KaoqinError.h"
#include "ParadoxFile.h"
#include "TextDecoder.h"
#include "TimeOfDay.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Day 1 of Paradox dates, 1 January of year 1, is Julian day 1721426.
constexpr qint64 julianDayOfDayZero = 1721425;

StoredKind kindOf(ParadoxType type)
{
    switch (type) {
    case ParadoxType::Alpha: return StoredKind::String;
    case ParadoxType::Date: return StoredKind::Date;
    case ParadoxType::Time: return StoredKind::Time;
    case ParadoxType::Timestamp: return StoredKind::DateTime;
    case ParadoxType::Short:
    case ParadoxType::Long:
    case ParadoxType::AutoIncrement:
    case ParadoxType::Logical: return StoredKind::Integer;
    case ParadoxType::Number:
    case ParadoxType::Currency:
    case ParadoxType::Bcd: return StoredKind::Float;
    case ParadoxType::MemoBlob:
    case ParadoxType::Blob:
    case ParadoxType::FormattedMemoBlob:
    case ParadoxType::Ole:
    case ParadoxType::Graphic:
    case ParadoxType::Bytes: return StoredKind::Blob;
    }
    return StoredKind::Unknown;
}

} // namespace

QString ParadoxRows::shownName(const QByteArray &name, TextDecoder &decoder)
{
    if (const auto decoded = decoder.decode(name))
        return *decoded;
    QString shown;
    for (const char byte : name) {
        // The cast matters where char is signed: 0xC0 would otherwise be negative and print as a
        // long sign-extended number instead of \xc0.
        if (quint8(byte) >= 0x20 && quint8(byte) < 0x7f)
            shown += QLatin1Char(byte);
        else
            shown += QStringLiteral("\\x%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    }
    return shown;
}

ParadoxRows::ParadoxRows(ParadoxFile &file, TextDecoder &decoder, const QString &dataSetName,
                         const FieldDefs &declared)
    : m_file(file)
    , m_decoder(decoder)
    , m_dataSetName(dataSetName)
    , m_declared(declared)
{
    QList<StoredColumn> columns;
    QStringList names;
    bool allText = true;
    for (const ParadoxField &field : file.fields()) {
        const auto name = decoder.decode(field.name);
        allText = allText && name.has_value();
        // A name that does not decode is kept as an empty string, so that positions in columns
        // still match those in file.fields().
        columns.append({name.value_or(QString()), kindOf(field.type)});
        names << QStringLiteral("'%1'").arg(shownName(field.name, decoder));
    }
    QList<qsizetype> bound;
    try {
        bound = DeclaredFields::bind(dataSetName, declared, columns);
    } catch (const DatabaseError &error) {
        // The hint starts with a full stop and so continues the binding's message. It can be built
        // here because the members it reads were set in the initialiser list.
        throw DatabaseError(error.message() + missingFieldHint(names, allText));
    }
    for (qsizetype i = 0; i < bound.size(); ++i) {
        const ParadoxField &stored = file.fields().at(bound.at(i));
        // A date cannot come from a time of day, nor a time of day from a date.
        const bool wrongKind = (declared.at(i).kind == FieldKind::Date && stored.type == ParadoxType::Time)
                               || (declared.at(i).kind == FieldKind::Time && stored.type == ParadoxType::Date);
        // A timestamp passes for both kinds, because value() can take its date or its time of day.
        if (wrongKind)
            throw DatabaseError(dataSetName + QStringLiteral(": Type mismatch for field '%1', expecting: %2 actual: %3")
                                                  .arg(declared.at(i).name, kindName(declared.at(i).kind),
                                                       kindName(kindOf(stored.type))));
        // Kept in declared order, so that m_stored.at(i) belongs to m_declared.at(i); the pointers
        // lead into the file's own field list.
        m_stored.append(&stored);
    }
}

// The declared fields may be there in another encoding: one that decodes the names
// without an error can still be the wrong one (GBK names read as BIG5). The header's code
// page and GBK are tried; the first that finds every declared name is returned.
std::optional<QString> ParadoxRows::encodingThatFindsFields() const
{
    QStringList candidates;
    if (m_file.codePage() > 0)
        candidates << QStringLiteral("CP%1").arg(m_file.codePage());
    candidates << QStringLiteral("GBK");
    for (const QString &encoding : std::as_const(candidates)) {
        if (encoding.compare(m_decoder.encoding(), Qt::CaseInsensitive) == 0)
            continue;
        std::optional<TextDecoder> decoder;
        try {
            decoder.emplace(encoding);
        } catch (const KaoqinError &) {
            continue; // a code page iconv does not know
        }
        QStringList found;
        for (const ParadoxField &field : m_file.fields()) {
            if (const auto name = decoder->decode(field.name))
                found << *name;
        }
        const bool all = std::all_of(m_declared.begin(), m_declared.end(),
                                     [&](const FieldDef &declared) { return found.contains(declared.name); });
        if (all)
            return encoding;
    }
    return std::nullopt;
}

QString ParadoxRows::missingFieldHint(const QStringList &names, bool allText) const
{
    QString hint = tr(". The file %1 holds the fields %2").arg(m_file.path(), names.join(QStringLiteral(", ")));
    // An encoding that finds every declared name is the best advice and ends the hint; otherwise
    // an encoding is asked for only if some name did not decode.
    if (const auto encoding = encodingThatFindsFields())
        return hint + tr("; read as %1 text they are the declared fields: give --encoding %1").arg(*encoding) + u'.';
    if (allText)
        return hint + u'.';
    hint += tr("; their names are not %1 text: give --encoding with the code page the table was written in")
                .arg(m_decoder.encoding());
    if (m_file.codePage() > 0)
        hint += tr(" (its header names code page %1: --encoding CP%1)").arg(m_file.codePage());
    return hint + u'.';
}

void ParadoxRows::reportProblemsTo(std::function<void(const QString &)> problem)
{
    m_problem = std::move(problem);
}

bool ParadoxRows::next(QList<QVariant> &values)
{
    if (!m_file.next())
        return false;
    values.resize(m_declared.size());
    for (qsizetype i = 0; i < m_declared.size(); ++i) {
        // Each field is tried on its own, so with a problem handler one bad value costs only its
        // cell and the rest of the record is still read.
        try {
            values[i] = value(m_declared.at(i), *m_stored.at(i));
        } catch (const KaoqinError &error) {
            if (!m_problem)
                throw;
            m_problem(error.message());
            // The list may come back with the previous record in it, so the cell must be cleared
            // or it would keep that record's value.
            values[i] = QVariant();
        }
    }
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
            badValue(declared, tr("is not %1 text").arg(m_decoder.encoding()));
        // The cut comes after decoding because the size counts GBK bytes, whatever encoding the
        // file uses.
        return Gbk::cut(*text, declared.size);
    }
    case FieldKind::Date: {
        // A timestamp counts milliseconds and a date counts days from the same origin: a stamp of
        // 129600000 is day 1.5, floored to day 1, and 1 + 1721425 is the Julian day of 1 January
        // of year 1.
        const qint64 days = stored.type == ParadoxType::Timestamp
                                ? qint64(std::floor(m_file.number(stored) / TimeOfDay::msPerDay))
                                : qint64(m_file.integer(stored));
        const QDate date = QDate::fromJulianDay(days + julianDayOfDayZero);
        // fromJulianDay() would accept day 0 and earlier as real dates, so these are refused by
        // the count.
        if (days <= 0 || !date.isValid())
            badValue(declared, tr("holds no valid date"));
        return date;
    }
    case FieldKind::Time: {
        qint64 ms = 0;
        if (stored.type == ParadoxType::Timestamp) {
            const double stamp = std::round(m_file.number(stored));
            // The remainder drops the whole days: 129600000 leaves 43200000, which is 12:00. fmod
            // keeps the sign, so a negative remainder is refused below.
            ms = qint64(std::fmod(stamp, double(TimeOfDay::msPerDay)));
        } else {
            ms = m_file.integer(stored);
        }
        if (ms < 0 || ms >= TimeOfDay::msPerDay)
            badValue(declared, tr("holds no valid time of day"));
        return QTime::fromMSecsSinceStartOfDay(int(ms));
    }
    }
    return {};
}

void ParadoxRows::badValue(const FieldDef &declared, const QString &problem) const
{
    throw KaoqinError(tr("%1, record %2: the field '%3' %4")
                          .arg(m_file.path())
                          .arg(m_file.recordNumber())
                          .arg(declared.name, problem));
}
