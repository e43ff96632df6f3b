#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QString>

#include <optional>

class DateField;
class QLabel;

// The from and to fields of a report read as a range: each bound a date typed, or none
// when its field is empty. A field that holds no date is marked refused, and the reason
// names it by its label.
class DateRangeFields
{
    Q_DECLARE_TR_FUNCTIONS(DateRangeFields)

public:
    DateRangeFields(DateField *from, const QLabel *fromLabel, DateField *to, const QLabel *toLabel);

    // The range in from and to, or why the fields give none.
    std::optional<QString> read(std::optional<QDate> &from, std::optional<QDate> &to) const;

private:
    static std::optional<QString> readOne(DateField *field, const QLabel *label, std::optional<QDate> &date);

    DateField *m_from;
    const QLabel *m_fromLabel;
    DateField *m_to;
    const QLabel *m_toLabel;
};
