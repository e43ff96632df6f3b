/*
 * Turns a field value into text by its run-time type, building dates and times in fixed arrays on
 * the stack and leaving other types to QVariant.
 */
#include "ValueText.h"

#include <QDate>
#include <QTime>

namespace {

// Exports format millions of values: digits are written by hand, not through a format string.
void putDigits(QChar *&out, int value, int digits)
{
    // Fills from the right, so leading zeros come by themselves: 7 in two digits writes '7', then
    // '0' before it.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    out += digits;
}

QString dateText(QDate date)
{
    // Four digits would cut a longer year, so years outside 1000 to 9999 go through Qt. An invalid
    // date has year 0 and comes here too.
    if (date.year() < 1000 || date.year() > 9999)
        return date.toString(Qt::ISODate);
    QChar text[10];
    QChar *out = text;
    putDigits(out, date.year(), 4);
    *out++ = u'-';
    putDigits(out, date.month(), 2);
    *out++ = u'-';
    putDigits(out, date.day(), 2);
    return QString(text, out - text);
}

QString timeText(QTime time)
{
    QChar text[12];
    QChar *out = text;
    putDigits(out, time.hour(), 2);
    *out++ = u':';
    putDigits(out, time.minute(), 2);
    *out++ = u':';
    putDigits(out, time.second(), 2);
    if (time.msec() != 0) {
        *out++ = u'.';
        putDigits(out, time.msec(), 3);
    }
    return QString(text, out - text);
}

} // namespace

namespace ValueText {

QString of(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate: return dateText(value.toDate());
    case QMetaType::QTime: return timeText(value.toTime());
    default: return value.toString();
    }
}

} // namespace ValueText
