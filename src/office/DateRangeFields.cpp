/*
 * Reads two date fields as a range with optional ends and words the reason when they give none.
 * read() passes each field through readOne(), marks the fields and then compares the two ends.
 */
#include "DateRangeFields.h"

#include "DateField.h"
#include "ScreenReaderNames.h"
#include "TypedDate.h"

#include <QLabel>

DateRangeFields::DateRangeFields(DateField *from, const QLabel *fromLabel, DateField *to, const QLabel *toLabel)
    : m_from(from)
    , m_fromLabel(fromLabel)
    , m_to(to)
    , m_toLabel(toLabel)
{
}

std::optional<QString> DateRangeFields::readOne(DateField *field, const QLabel *label, std::optional<QDate> &date)
{
    const TypedDate typed = field->typed();
    const QString name = ScreenReaderNames::withoutMnemonic(label->text());
    switch (typed.state) {
    case TypedDate::State::Empty: date.reset(); return std::nullopt;
    case TypedDate::State::Valid: date = typed.date; return std::nullopt;
    // A refused text leaves date as the caller had it, so the bounds count only when read()
    // returns no reason.
    case TypedDate::State::NoSuchDay:
        return tr("%1 %2: there is no such day; the report waits for a date that exists.").arg(name, field->text().trimmed());
    case TypedDate::State::NotADate:
        return tr("%1 %2: not a date; type it as 20240301 or 2024-03-01, or leave it empty.").arg(name, field->text().trimmed());
    }
    return std::nullopt;
}

std::optional<QString> DateRangeFields::read(std::optional<QDate> &from, std::optional<QDate> &to) const
{
    // Both fields are read before either problem is returned, so both marks are brought up to date
    // even though only the first reason is reported.
    const std::optional<QString> fromProblem = readOne(m_from, m_fromLabel, from);
    const std::optional<QString> toProblem = readOne(m_to, m_toLabel, to);
    m_from->setRefused(fromProblem.has_value());
    m_to->setRefused(toProblem.has_value());
    if (fromProblem)
        return fromProblem;
    if (toProblem)
        return toProblem;
    // Compared only when both ends are given. Equal dates pass as a range of one day, and a
    // reversed range marks neither field, since each date is valid by itself.
    if (from && to && *from > *to)
        return tr("The from date %1 is after the to date %2.").arg(from->toString(Qt::ISODate), to->toString(Qt::ISODate));
    return std::nullopt;
}
