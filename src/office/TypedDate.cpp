/*
 * Turns typed text into a day in three steps: the text is normalized and trimmed, matched against
 * two patterns, then checked against the calendar. Text that fits neither pattern gives NotADate;
 * the right shape with an impossible day gives NoSuchDay.
 */
#include "TypedDate.h"

#include <QRegularExpression>

TypedDate TypedDate::read(const QString &text)
{
    // Full-width digits and marks, as a Chinese input method types them, read as ASCII.
    const QString typed = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (typed.isEmpty())
        return {};
    static const QRegularExpression digits(QStringLiteral(R"(^([0-9]{4})([0-9]{2})([0-9]{2})$)"));
    // The \2 demands the same mark twice: 2024-3-1 gives 2024, 3 and 1, but 2024-3/1 matches
    // neither pattern and ends as NotADate.
    static const QRegularExpression separated(QStringLiteral(R"(^([0-9]{4})([-/.])([0-9]{1,2})\2([0-9]{1,2})$)"));
    int year = 0;
    int month = 0;
    int day = 0;
    if (const QRegularExpressionMatch match = digits.match(typed); match.hasMatch()) {
        year = match.captured(1).toInt();
        month = match.captured(2).toInt();
        day = match.captured(3).toInt();
    } else if (const QRegularExpressionMatch match = separated.match(typed); match.hasMatch()) {
        year = match.captured(1).toInt();
        month = match.captured(3).toInt();
        day = match.captured(4).toInt();
    } else {
        return {State::NotADate, {}};
    }
    const QDate date(year, month, day);
    if (year < 1 || !date.isValid())
        return {State::NoSuchDay, {}};
    return {State::Valid, date};
}
